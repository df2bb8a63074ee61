#pragma once
// The survivor's controller, `controlador`: walks by the on-screen stick in one of four
// directions unless that way is blocked, shows the current weapon's model, runs the jump
// timer, fires a requested shot, adds the extra gravity that makes jumps snappy, and one
// second after the level is won or lost loads the next scene. The level's on-screen buttons
// call its eight handlers.
//
// It is the survivor's copy of the effect spawner (effects::EffectSpawner, Survivor variant):
// the spawner's fields come first in the scene file, then these.

#include <string>

#include "effects/spawner.h"
#include "flow/scene_index.h"
#include "platform/catalogue.h"
#include "platform/joystick.h"
#include "platform/object.h"
#include "platform/physics.h"

namespace horde {

/// The survivor's animation codes (assets/anim/survivor.json gives their clips), sent through
/// playercontroller.estado.
namespace survivor_code {
inline constexpr int kIdle = 0;
inline constexpr int kStrafeRight = 1;
inline constexpr int kStrafeLeft = 2;
inline constexpr int kJump = 3;
inline constexpr int kWalk = 10;
inline constexpr int kWalkBack = 11;
inline constexpr int kFall = 500;
}  // namespace survivor_code

class controlador : public effects::EffectSpawner {
 public:
  controlador() : EffectSpawner(Variant::Survivor) {}

  // In the game's order. Besides rb, designer fields, documented once, in describe().
  dh::Ref<dh::Joystick> Joystick;
  dh::Ref<dh::RigidBody> rb;  ///< the survivor's own body, taken at scene start
  dh::Ref<dh::Object> weapon0, weapon1, weapon2, weapon3, weapon4, weapon5;
  float tiempoperdio = 0;
  float speed = 10;
  float gravityScale = 5;
  bool poder = false;
  float tiemposaltando = 0;
  float v = 0, h = 0;

  // The on-screen buttons: each "down" on press, each "up" on release.
  void Movederechadown();
  void Movederechaup();
  void Moveizquierdadown();
  void Moveizquierdaup();
  void Moveadelantedown();
  void Moveadelanteup();
  void Moveatrasdown();
  void Moveatrasup();
  void shoot();
  void shootup();
  void jump();
  void jumpUp();

  void started() override;
  void tick() override;
  void physics_step() override;
  dh::Problem validate() const override;
  static void describe(dh::ComponentDef<controlador>& d);

  /// Seconds a jump lasts before jump and shoot answer again.
  static constexpr float kJumpSeconds = 1.5f;
  /// Seconds between the win or the loss and the next scene.
  static constexpr float kEndSeconds = 1.0f;
  /// Newtons of the jump's one-step push along the survivor's up.
  static constexpr float kJumpForce = 1000.0f;
  /// Scenes opened after a won and after a lost level.
  static constexpr int kWonScene = flow::scenes::kLoadN2, kLostScene = flow::scenes::kGameOver;

 private:
  /// Weapon model k (0..5).
  dh::Ref<dh::Object>& weapon(int k);
  const dh::Ref<dh::Object>& weapon(int k) const { return const_cast<controlador*>(this)->weapon(k); }
  void show_weapon(int k);
  void walk();
  bool warned_no_stick_ = false;
};

}  // namespace horde
