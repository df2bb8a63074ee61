// The engine parts every scene uses: cameras, text labels, model views.

#include <cmath>
#include <limits>

#include "engine/world.h"
#include "platform/animator.h"
#include "platform/camera.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/model_view.h"
#include "platform/text_label.h"

namespace dh {

void Camera::describe(ComponentDef<Camera>& d) {
  d.doc("A camera; the active one with the highest depth draws the picture.");
  d.field("main", &Camera::main, "the main camera (screen rays, aiming)");
  d.field("depth", &Camera::depth, "higher draws on top");
  d.field("fov", &Camera::field_of_view, "vertical field of view, degrees");
  d.field("near", &Camera::near_plane, "world units");
  d.field("far", &Camera::far_plane, "world units");
}

static std::vector<Camera*> active_cameras() {
  std::vector<Camera*> out;
  for (Object* o : World::current()->objects())
    if (o->active())
      if (auto* c = o->find<Camera>()) out.push_back(c);
  return out;
}

Camera* Camera::main_camera() {
  for (Camera* c : active_cameras())
    if (c->main) return c;
  return nullptr;
}

Camera* Camera::drawing_camera() {
  Camera* best = nullptr;
  for (Camera* c : active_cameras())
    if (!best || c->depth > best->depth) best = c;
  return best;
}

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
  const Vec3 local{(2.0f * x / width - 1.0f) * t * (width / height) * distance, (2.0f * y / height - 1.0f) * t * distance, distance};
  return object().world_position() + object().world_rotation() * local;
}

Vec3 Camera::world_to_screen(Vec3 p) const {
  const World& w = *World::current();
  const float width = float(std::max(1, w.screen_width())), height = float(std::max(1, w.screen_height()));
  const Vec3 local = glm::inverse(object().world_rotation()) * (p - object().world_position());
  if (local.z <= 1e-6f) return {-1, -1, local.z};
  const float t = std::tan(glm::radians(field_of_view) * 0.5f);
  const float nx = local.x / (local.z * t * (width / height)), ny = local.y / (local.z * t);
  return {(nx + 1) * 0.5f * width, (ny + 1) * 0.5f * height, local.z};
}

void TextLabel::describe(ComponentDef<TextLabel>& d) {
  d.doc("A text in the world above its object, or anchored on the screen.");
  d.field("text", &TextLabel::text);
  d.field("size", &TextLabel::size, "pixels");
  d.field("color", &TextLabel::color);
  d.field("screen", &TextLabel::screen, "anchored on the screen");
  d.field("offset", &TextLabel::offset, "screen: fractions of the screen; world: offset in world units");
}

void ModelView::describe(ComponentDef<ModelView>& d) {
  d.doc("A low-poly shape the renderer draws for the object.");
  d.field("shape", &ModelView::shape, "cube, sphere, capsule, cylinder, plane, cone");
  d.field("color", &ModelView::color);
  d.field("size", &ModelView::size, "world units");
  d.field("offset", &ModelView::offset, "world units, in the object's axes");
  d.field("emissive", &ModelView::emissive, "drawn unlit");
  d.field("particles", &ModelView::particles, "a particle effect in the model's colour");
}

void Animator::describe(ComponentDef<Animator>& d) {
  d.doc("Integer animation parameters and the animation set that maps them to clips.");
  d.field("set", &Animator::animation_set, "assets/anim/<name>.json");
}

void register_engine_parts(Catalogue& c) {
  c.add<Camera>("Camera");
  c.add<RigidBody>("RigidBody");
  c.add<Collider>("Collider");
  c.add<Collider2D>("Collider2D");
  c.add<NavAgent>("NavAgent");
  c.add<Animator>("Animator");
  c.add<TextLabel>("TextLabel");
  c.add<ModelView>("ModelView");
}

}  // namespace dh
