#include "effects/spawner.h"

#include "platform/log.h"
#include "state/state.h"

namespace effects {

namespace {
constexpr const char* kNoCameras = "Please assign one or more Cameras in inspector";
constexpr const char* kNoVFXs = "Please assign one or more VFXs in inspector";
}  // namespace

void EffectSpawner::setup() {
  // The camera list. An unassigned `cameras` is treated like one without any camera: the
  // designer gets the same two lines.
  dh::Object* rig = cameras.get();
  if (!rig || rig->children().empty()) {
    singleCamera = rig ? dh::Ref<dh::Camera>(rig->find<dh::Camera>()) : dh::Ref<dh::Camera>();
    if (singleCamera)
      camerasList.push_back(singleCamera);
    else
      dh::log::debug(kNoCameras);
  } else {
    // One entry per child, in child order; a child without a camera leaves an empty entry.
    for (size_t i = 0; i < rig->children().size(); ++i)
      camerasList.emplace_back(rig->children()[i]->find<dh::Camera>());
  }

  // The effect template.
  if (VFXs.empty()) {
    dh::log::debug(kNoVFXs);
  } else if (variant_ == Variant::Survivor) {
    choose_weapon_effect();
  } else {
    effectToSpawn = VFXs[0];
  }

  // The label. With no template chosen there is no name to show; the label keeps its text.
  if (effectName && effectToSpawn) effectName->text = effectToSpawn->name();

  // The aim helper.
  if (camerasList.empty()) {
    dh::log::debug(kNoCameras);
  } else if (dh::AimHelper* aim = rotateToMouse.get()) {
    aim->set_camera(camerasList.back().get());
    if (use2D) aim->set_2d(true);  // a false use2D leaves the helper's own setting alone
    aim->start_updating_ray();
  }

  // The camera objects: the fighters' power move is over at every scene start.
  if (variant_ != Variant::Enemy) {
    if (main_camara) main_camara->set_active(true);
    if (camara_poder) camara_poder->set_active(false);
  }
}

void EffectSpawner::choose_weapon_effect() {
  if (VFXs.empty()) return;
  // The weapon number may be anything a pickup wrote; only 0 to 5 name a template. A number
  // past the end of the list has no template either: the choice stays as it was.
  for (int n = 0; n <= 5; ++n)
    if (state::controlador.Arma == n && size_t(n) < VFXs.size()) effectToSpawn = VFXs[size_t(n)];
}

void EffectSpawner::CameraShake() { cameraShake = !cameraShake; }

void EffectSpawner::shake_if_wanted() {
  dh::CameraShaker* shaker = cameras ? cameras->find<dh::CameraShaker>() : nullptr;
  if (cameraShake && shaker) shaker->shake();
}

void EffectSpawner::SpawnVFX() {
  if (holding_fire()) return;
  shake_if_wanted();
  if (!effectToSpawn) {
    // Reported at set-up already ("Please assign ..."), or a null entry in VFXs.
    dh::log::debug("No effect to spawn: effectToSpawn is empty.");
    return;
  }

  if (variant_ == Variant::Survivor) {
    // One unit ahead of the muzzle along the way the survivor faces. Without a muzzle or a
    // direction object the survivor itself stands in for them.
    dh::Object& me = object();
    const dh::Vec3 at = (bala ? bala->world_position() : me.world_position()) + me.forward();
    const dh::Quat turn = direccion ? direccion->world_rotation() : me.world_rotation();
    dh::spawn(*effectToSpawn, at, turn);
    return;
  }

  if (!firePoint) {
    dh::spawn(*effectToSpawn);  // where the template stands, as it stands
    return;
  }
  dh::Object* copy = dh::spawn(*effectToSpawn, firePoint->world_position(), dh::Quat{1, 0, 0, 0});
  if (!copy) return;

  if (useTarget) {
    if (!target) {
      dh::remove_now(copy);
      dh::log::debug("No target assigned.");
      return;
    }
    const dh::Vec3 goal = target->world_position();
    if (auto* mover = copy->find<dh::ProjectileMover>()) mover->set_target(target.get(), rotateToMouse.get());
    if (rotateToMouse)
      rotateToMouse->rotate_to_destination(*copy, goal);
    else
      copy->look_at(goal);  // no aim helper: face the target all the same
    return;
  }

  if (!rotateToMouse) {
    dh::log::debug("No AimHelper found on firePoint.");
    return;
  }
  copy->set_world_rotation(rotateToMouse->rotation());
}

}  // namespace effects
