#include "stage/cameras.h"

#include <algorithm>
#include <cmath>

#include "platform/camera.h"
#include "platform/gui.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/time.h"
#include "stage/placing.h"
#include "state/state.h"

namespace stage {

// ------------------------------------------------------------------------------ duel framing

float pullback_to_frame(dh::Vec3 eye, dh::Vec3 forward, dh::Vec3 right, dh::Vec3 up, float tan_v, float tan_h,
                        float margin, std::initializer_list<dh::Vec3> points) {
  // Backing away along the view leaves a point's offsets across the picture as they are and
  // adds to its depth; the point is in when each offset, plus the margin, fits the half-view at
  // that depth.
  float back = 0;
  for (const dh::Vec3& q : points) {
    const dh::Vec3 v = q - eye;
    const float depth = glm::dot(v, forward);
    back = std::max(back, (std::abs(glm::dot(v, right)) + margin) / tan_h - depth);
    back = std::max(back, (std::abs(glm::dot(v, up)) + margin) / tan_v - depth);
  }
  return back;
}

void DuelCamera::started() { rest_ = object().local_position(); }

dh::Problem DuelCamera::validate() const {
  if (!(max_pullback >= 0 && max_pullback <= 1000)) return {"max_pullback", "must be 0 to 1000 (world units)"};
  if (!(margin >= 0 && margin <= 100)) return {"margin", "must be 0 to 100 (world units)"};
  if (max_pullback > 0 && !object().find<dh::Camera>())
    return {"max_pullback", "backing away to frame the fighters needs a Camera on the same object"};
  return {};
}

void DuelCamera::place(float x) {
  dh::Object& o = object();
  const dh::Camera* cam = o.find<dh::Camera>();
  if (max_pullback <= 0 || !cam) {
    set_world_x(o, x);
    return;
  }
  // From where the scene put it, every tick: the backing away never adds up.
  o.set_local_position(rest_);
  set_world_x(o, x);
  const float w = float(std::max(1, dh::gui::screen_width())), h = float(std::max(1, dh::gui::screen_height()));
  const float tan_v = std::tan(glm::radians(cam->field_of_view) * 0.5f);
  const dh::Vec3 eye = o.world_position(), forward = o.forward();
  const float back =
      pullback_to_frame(eye, forward, o.right(), o.up(), tan_v, tan_v * w / h, margin,
                        {{state::player.x, fighters_y, fighters_z}, {state::enemy.x, fighters_y, fighters_z}});
  if (back > 0) o.set_world_position(eye - forward * std::min(back, max_pullback));
}

// ------------------------------------------------------------------------------ camara_poder

void camara_poder::describe(dh::ComponentDef<camara_poder>& d) {
  d.doc("Power camera: x follows the player fighter's x minus 3 units; backs away to keep both fighters in view.");
  describe_framing(d);
}

void camara_poder::tick() { place(state::player.x - 3); }

// ------------------------------------------------------------------------------ movecamara

void movecamara::describe(dh::ComponentDef<movecamara>& d) {
  d.doc("Duel camera: x at the midpoint of the two fighters; backs away to keep both in view.");
  describe_framing(d);
}

void movecamara::tick() {
  const float p = state::player.x;
  place(p + (state::enemy.x - p) * 0.5f);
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
