#pragma once
// The player fighter of a duel. It does not move and picks no attack by itself: scene controls
// call its SpawnVFX (the fireball) and CameraShake. It resets the duel bars when it is made,
// publishes its x for the AI fighter and the duel cameras, reads vertical swipes of touch 0, and
// ends a round it has won: the mirror of the AI fighter's round end.

#include "effects/spawner.h"
#include "platform/catalogue.h"
#include "platform/math.h"
#include "platform/scene.h"

namespace duel {

class player : public effects::EffectSpawner {
 public:
  player() : EffectSpawner(Variant::Player) {}

  dh::Vec3 fp{0};          ///< pixels (y up): where touch 0 began
  dh::Vec3 lp{0};          ///< pixels (y up): where touch 0 was last
  float dragDistance = 0;  ///< pixels: shortest swipe along either axis; 15 % of the screen height
  // Template slots the level designer may fill, documented in describe().
  const dh::Template* scaido = nullptr;
  const dh::Template* pas = nullptr;
  const dh::Template* pas1 = nullptr;
  const dh::Template* pasim = nullptr;
  const dh::Template* phit = nullptr;
  bool ganado = false;    ///< this scene's won round is counted already
  float tiempoganar = 0;  ///< seconds since the AI fighter lost the round

  void created() override;
  void started() override;
  void tick() override;
  dh::Problem validate() const override;
  static void describe(dh::ComponentDef<player>& d);

 protected:
  bool holding_fire() const override;

 private:
  /// The round end in this fighter's favour; true while it lasts (the tick does nothing else).
  bool round_won(float dt);
  void read_swipe();
};

/// Seconds the last level's "YOU WIN" stays on screen before the title.
constexpr float kFinalWinSeconds = 3.0f;

/// What a finished touch from `from` to `to` (pixels, y up) is, with a shortest swipe of
/// `drag` pixels: "Up Swipe", "Down Swipe", or "" for a tap or a horizontal swipe.
const char* swipe_kind(dh::Vec2 from, dh::Vec2 to, float drag);

/// Refuses spawner templates that cannot fly: every entry of VFXs needs a ProjectileMover.
/// "" when fine, else "field: reason".
dh::Problem check_projectiles(const effects::EffectSpawner& s);
/// "" when t is unset or carries a ProjectileMover, else "field: reason".
dh::Problem check_projectile(const char* field, const dh::Template* t);

}  // namespace duel
