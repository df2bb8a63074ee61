#pragma once
// The effect spawner that the player fighter (`player`), the AI fighter (`enemy`) and the
// survivor (`controlador`) each carry. One implementation: an owner derives from
// EffectSpawner with its Variant, calls setup() in its own started(), and registers the
// spawner's fields and operations with describe_spawner().
//
//   class enemy : public effects::EffectSpawner {
//    public:
//     enemy() : EffectSpawner(Variant::Enemy) {}
//     void started() override { setup(); }
//     static void describe(dh::ComponentDef<enemy>& d) { effects::describe_spawner(d, Variant::Enemy); ... }
//   };

#include <string>
#include <type_traits>
#include <vector>

#include "platform/camera.h"
#include "platform/catalogue.h"
#include "platform/effects.h"
#include "platform/object.h"
#include "platform/scene.h"
#include "platform/text_label.h"

namespace effects {

class EffectSpawner : public dh::Component {
 public:
  /// Which owner this spawner serves: they differ in the template they pick, in whether the
  /// set-up switches the camera objects, and in where the survivor's copies appear.
  enum class Variant { Player, Enemy, Survivor };

  explicit EffectSpawner(Variant v) : variant_(v) {}
  Variant variant() const { return variant_; }

  // The spawner's fields, in the game's order. The designer fields are documented once, in
  // describe_spawner(); only the others say here what they hold.
  bool useTarget = false;
  bool use2D = false;
  bool cameraShake = false;
  dh::Ref<dh::TextLabel> effectName;
  dh::Ref<dh::AimHelper> rotateToMouse;
  dh::Ref<dh::Object> firePoint;
  dh::Ref<dh::Object> cameras;
  dh::Ref<dh::Object> target;
  std::vector<const dh::Template*> VFXs;
  bool camcombo = false;
  float camcombot = 0;
  int count = 0;
  float timeToFire = 0;
  const dh::Template* effectToSpawn = nullptr;   ///< chosen by the set-up (and the survivor's tick)
  std::vector<dh::Ref<dh::Camera>> camerasList;  ///< the cameras on or under `cameras`
  dh::Ref<dh::Camera> singleCamera;              ///< the camera on `cameras` itself when it has no children
  dh::Ref<dh::Object> main_camara;
  dh::Ref<dh::Object> camara_poder;
  dh::Ref<dh::Object> bala;
  dh::Ref<dh::Object> direccion;

  /// The spawner's set-up: camera list, template, label, aim helper, camera objects. The owner
  /// calls it inside its started().
  void setup();
  /// Spawns one copy of effectToSpawn.
  void SpawnVFX();
  /// Flips cameraShake.
  void CameraShake();
  /// The survivor's pick: entry controlador.Arma (0 to 5) of VFXs becomes effectToSpawn; any
  /// other weapon number, or an empty list, keeps the current choice. The set-up and the
  /// survivor's every tick call it.
  void choose_weapon_effect();

 protected:
  /// Whether the owner holds its fire now: SpawnVFX then does nothing at all.
  virtual bool holding_fire() const { return false; }

 private:
  void shake_if_wanted();
  Variant variant_;
};

/// Registers the spawner's designer fields (the game's names, in its order) and its two public
/// operations for an owner component. Call it first in the owner's describe().
template <class Owner>
requires std::is_base_of_v<EffectSpawner, Owner>
void describe_spawner(dh::ComponentDef<Owner>& d, EffectSpawner::Variant v) {
  using S = EffectSpawner;
  d.field("useTarget", &S::useTarget, "send each copy at target");
  d.field("use2D", &S::use2D, "the set-up puts the aim helper in 2D mode (aim in the x-y plane); false leaves it be");
  d.field("cameraShake", &S::cameraShake, "each spawn shakes the camera");
  d.field("effectName", &S::effectName, "text label that shows the chosen template's name");
  d.field("rotateToMouse", &S::rotateToMouse, "the aim helper on the fire point");
  d.field("firePoint", &S::firePoint, "where a fighter's copies appear; none: where the template stands");
  d.field("cameras", &S::cameras, "a camera object, or the parent of camera objects; carries the shaker");
  d.field("target", &S::target, "what copies are sent at while useTarget is on");
  d.field("VFXs", &S::VFXs, "effect templates to choose from");
  if (v != S::Variant::Enemy) {
    d.field("camcombo", &S::camcombo, "unused");
    d.field("camcombot", &S::camcombot, "unused");
  }
  d.field("count", &S::count, "unused");
  d.field("timeToFire", &S::timeToFire, "unused");
  d.field("main_camara", &S::main_camara, "the normal camera object");
  d.field("camara_poder", &S::camara_poder, "the power camera object");
  if (v == S::Variant::Survivor) {
    d.field("bala", &S::bala, "the survivor's muzzle: copies appear one unit ahead of it");
    d.field("direccion", &S::direccion, "the survivor's copies take its rotation");
  }
  d.op("SpawnVFX", &S::SpawnVFX);
  d.op("CameraShake", &S::CameraShake);
}

}  // namespace effects
