#include "stage/cameras.h"

#include <algorithm>

#include "platform/camera.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/time.h"
#include "stage/placing.h"
#include "state/state.h"

namespace stage {

// ------------------------------------------------------------------------------ camara_poder

void camara_poder::describe(dh::ComponentDef<camara_poder>& d) {
  d.doc("Power camera: x follows the player fighter's x minus 3 units.");
}

void camara_poder::tick() { set_world_x(object(), state::player.x - 3); }

// ------------------------------------------------------------------------------ movecamara

void movecamara::describe(dh::ComponentDef<movecamara>& d) {
  d.doc("Duel camera: x at the midpoint of the two fighters.");
}

void movecamara::tick() {
  const float p = state::player.x;
  set_world_x(object(), p + (state::enemy.x - p) * 0.5f);
}

// ------------------------------------------------------------------------------ miracamara

void miracamara::describe(dh::ComponentDef<miracamara>& d) {
  d.doc("Turns its object to look the way the main camera looks.");
}

void miracamara::tick() {
  // Between scenes, or while the power camera has the picture, there may be no main camera.
  const dh::Camera* cam = dh::Camera::main_camera();
  if (!cam) return;
  dh::Object& o = object();
  o.look_at(o.world_position() + cam->object().forward());
}

// ------------------------------------------------------------------------------ camaraesquiva

void camaraesquiva::describe(dh::ComponentDef<camaraesquiva>& d) {
  d.doc("A camera under a pivot that slides in front of obstacles and glides back when clear.");
  d.field("referenceTransform", &camaraesquiva::referenceTransform,
          "where the obstacle test starts: the camera's pivot or look-at point");
  d.field("collisionOffset", &camaraesquiva::collisionOffset,
          "world units: radius of the tested sphere and gap kept to an obstacle (default 0.3)");
  d.field("cameraSpeed", &camaraesquiva::cameraSpeed, "per second: how fast the camera returns to rest (default 15)");
}

void camaraesquiva::started() {
  dh::Object& o = object();
  defaultPos = o.local_position();
  const float length = glm::length(defaultPos);
  directionNormalized = length > 0.00001f ? defaultPos / length : dh::Vec3{0};
  parentTransform = o.parent();
  defaultDistance = length;
  dh::input::set_cursor_locked(true);
}

void camaraesquiva::late_tick() {
  dh::Object& o = object();
  if (!referenceTransform) return warn_once(warned_, o, "camaraesquiva", "no referenceTransform; the camera stays put");
  if (!parentTransform) return warn_once(warned_, o, "camaraesquiva", "no parent to rest in; the camera stays put");

  const dh::Vec3 wanted = dh::Vec3(parentTransform->world_matrix() * dh::Vec4(defaultPos, 1));
  const dh::Vec3 from = referenceTransform->world_position();
  if (auto hit = dh::physics::spherecast(from, collisionOffset, wanted - from, defaultDistance)) {
    // A hit nearer than the offset gives a negative factor: the camera swings round to the
    // far side of the pivot rather than into the obstacle.
    o.set_local_position(directionNormalized * (hit->distance - collisionOffset));
    return;
  }
  const float t = std::clamp(dh::time::delta() * cameraSpeed, 0.0f, 1.0f);
  const dh::Vec3 old = o.local_position();
  o.set_local_position(old + (defaultPos - old) * t);
}

// ------------------------------------------------------------------------------ muevecamera

void muevecamera::describe(dh::ComponentDef<muevecamera>& d) {
  d.doc("Horde camera: x follows the survivor's published x.");
}

void muevecamera::tick() { set_world_x(object(), state::controlador.x); }

}  // namespace stage
