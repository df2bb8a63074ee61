// Cameras: which one draws, and rays and points between the screen and the world.

#include "platform/camera.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/scene/world.h"

namespace dh {

using namespace engine;

void Camera::describe(ComponentDef<Camera>& d) {
  d.doc("A camera; the active one with the highest depth draws the picture.");
  d.field("main", &Camera::main, "the main camera (screen rays, aiming)");
  d.field("depth", &Camera::depth, "higher draws on top");
  d.field("fov", &Camera::field_of_view, "vertical field of view, degrees");
  d.field("near", &Camera::near_plane, "world units");
  d.field("far", &Camera::far_plane, "world units");
}

// The ranges are tested as negated comparisons, so a NaN, which fails every comparison, is refused
// too.
Problem Camera::validate() const {
  if (!(field_of_view > 0 && field_of_view < 180)) return {"fov", "must be above 0 and below 180 (degrees)"};
  if (!(near_plane > 0)) return {"near", "must be above 0 (world units)"};
  if (!(far_plane > near_plane)) return {"far", "must be beyond near (world units)"};
  return {};
}

namespace {
std::atomic<int> g_cameras{0};
}  // namespace

Camera::Census::Census() { g_cameras.fetch_add(1, std::memory_order_relaxed); }
// The copy constructor counts too, because the copy's destructor will subtract one; without it the
// total would sink below the number alive.
Camera::Census::Census(const Census&) { g_cameras.fetch_add(1, std::memory_order_relaxed); }
Camera::Census::~Census() { g_cameras.fetch_sub(1, std::memory_order_relaxed); }
// Cameras on inactive objects count too, so true does not promise that main_camera() finds one.
bool Camera::any() { return g_cameras.load(std::memory_order_relaxed) > 0; }

// Each active object's first camera, in creation order. Asked every frame (the crowd's level
// of detail looks from the main camera), so it walks the objects in place rather than
// gathering them in a new list.
template <class F>
static void each_active_camera(F&& f) {
  World::current()->first_object([&](Object& o) {
    if (o.active())
      if (auto* c = o.find<Camera>()) return f(c);
    return false;
  });
}

Camera* Camera::main_camera() {
  if (!any()) return nullptr;
  Camera* found = nullptr;
  each_active_camera([&](Camera* c) {
    // Returning false passes on to the next camera; true ends the walk, so with several main
    // cameras the first created wins.
    if (!c->main) return false;
    found = c;
    return true;
  });
  return found;
}

Camera* Camera::drawing_camera() {
  if (!any()) return nullptr;
  Camera* best = nullptr;
  each_active_camera([&](Camera* c) {
    // Only a strictly greater depth replaces the choice, so on a tie the earlier created camera
    // stays: depths 0, 2, 2 give the second.
    if (!best || c->depth > best->depth) best = c;
    return false;
  });
  return best;
}

// Maps the point to -1..1 on both axes, scales by the tangent of half the field of view and turns
// the result into world space. At 800 by 600 and 90 degrees, (800, 300) gives nx 1.333 and ny 0,
// so the local direction before normalizing is (1.333, 0, 1).
Ray Camera::screen_ray(float x, float y) const {
  const World& w = *World::current();
  const float width = float(std::max(1, w.screen_width())), height = float(std::max(1, w.screen_height()));
  const float t = std::tan(glm::radians(field_of_view) * 0.5f);
  const float nx = (2.0f * x / width - 1.0f) * t * (width / height);
  const float ny = (2.0f * y / height - 1.0f) * t;
  const Quat r = object().world_rotation();
  const Vec3 dir = glm::normalize(r * Vec3{nx, ny, 1.0f});
  return {object().world_position(), dir};
}

Vec3 Camera::screen_to_world(float x, float y, float distance) const {
  // The distance is measured along the camera's forward axis, as engines do.
  const World& w = *World::current();
  const float width = float(std::max(1, w.screen_width())), height = float(std::max(1, w.screen_height()));
  const float t = std::tan(glm::radians(field_of_view) * 0.5f);
  // Left unnormalized, unlike in screen_ray(), so local z is the distance itself and
  // world_to_screen() gives x, y and a positive distance back, up to rounding.
  const Vec3 local{(2.0f * x / width - 1.0f) * t * (width / height) * distance,
                   (2.0f * y / height - 1.0f) * t * distance, distance};
  return object().world_position() + object().world_rotation() * local;
}

Vec3 Camera::world_to_screen(Vec3 p) const {
  const World& w = *World::current();
  const float width = float(std::max(1, w.screen_width())), height = float(std::max(1, w.screen_height()));
  const Vec3 local = glm::inverse(object().world_rotation()) * (p - object().world_position());
  // At or behind the camera's plane the division by z would blow up or mirror the point, so
  // callers must look at z before they use x and y.
  if (local.z <= 1e-6f) return {-1, -1, local.z};
  const float t = std::tan(glm::radians(field_of_view) * 0.5f);
  const float nx = local.x / (local.z * t * (width / height)), ny = local.y / (local.z * t);
  return {(nx + 1) * 0.5f * width, (ny + 1) * 0.5f * height, local.z};
}

}  // namespace dh
