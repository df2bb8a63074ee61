/*
 * Links named objects into a tree and works out world positions, rotations and scales on demand by
 * walking up the parents. Only local values are stored: the world setters convert into the
 * parent's space and end in the local setters, which raise a version number on the object and
 * everything below it. Parent and child links are plain pointers and do not own, while attached
 * components belong to their object.
 */
#include "platform/object.h"

#include <algorithm>

#include "engine/scene/world.h"
#include "platform/catalogue.h"

namespace dh {

using namespace engine;

std::string_view Component::type_name() const { return info_ ? std::string_view(info_->name) : std::string_view(); }

Object::Object(std::string name) : name_(std::move(name)) {}
Object::~Object() = default;

bool Object::active() const {
  for (const Object* o = this; o; o = o->parent_)
    if (!o->active_) return false;
  return true;
}

void Object::set_active(bool on) { active_ = on; }

void Object::set_parent(Object* p) {
  if (p == parent_ || p == this) return;
  // Read while the old links still hold, since both walk parent_, then put back at the end. The
  // object stays in place while its local values change: world (5,0,0) under an unturned, unscaled
  // parent at (2,0,0) becomes local (3,0,0). The local scale is left alone.
  const Vec3 wp = world_position();
  const Quat wr = world_rotation();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  parent_ = p;
  if (p) p->children_.push_back(this);
  set_world_position(wp);
  set_world_rotation(wr);
}

Object* Object::find_child(std::string_view path) const {
  const Object* at = this;
  // An empty path skips the loop and gives this object itself.
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const Object* next = nullptr;
    // The first living child of that name wins, and there is no going back to a later one of the
    // same name if the rest of the path fails.
    for (Object* c : at->children_)
      if (c->alive_ && c->name_ == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    at = next;
    if (slash == std::string_view::npos) break;
    path = path.substr(slash + 1);
    if (path.empty()) return nullptr;  // "A/": a trailing slash names no object
  }
  return const_cast<Object*>(at);
}

std::string Object::path() const {
  std::string p = name_;
  for (const Object* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
  return p;
}

void Object::touch_transform() {
  ++transform_version_;
  // Children get a new version too, because their world values depend on this object.
  for (Object* c : children_) c->touch_transform();
}

void Object::set_local_position(Vec3 p) {
  position_ = p;
  touch_transform();
}
void Object::set_local_rotation(Quat q) {
  rotation_ = glm::normalize(q);
  touch_transform();
}
void Object::set_local_scale(Vec3 s) {
  scale_ = s;
  touch_transform();
}

Mat4 Object::world_matrix() const {
  // Applied right to left: scale 2 and position (1,0,0) take the point (1,0,0) to (2,0,0), then to
  // (3,0,0).
  Mat4 local = glm::translate(Mat4(1.0f), position_) * glm::mat4_cast(rotation_) * glm::scale(Mat4(1.0f), scale_);
  return parent_ ? parent_->world_matrix() * local : local;
}

Vec3 Object::world_scale() const {
  // A turned crate's matrix columns are a hair off unit length: use the scale as given where
  // nothing above it can change it.
  if (!parent_) return glm::abs(scale_);
  const Mat4 m = world_matrix();
  return {glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))};
}

Vec3 Object::world_position() const {
  if (!parent_) return position_;
  return Vec3(parent_->world_matrix() * Vec4(position_, 1.0f));
}

void Object::set_world_position(Vec3 p) {
  if (!parent_) return set_local_position(p);
  set_local_position(Vec3(glm::inverse(parent_->world_matrix()) * Vec4(p, 1.0f)));
}

Quat Object::world_rotation() const { return parent_ ? parent_->world_rotation() * rotation_ : rotation_; }

void Object::set_world_rotation(Quat q) {
  set_local_rotation(parent_ ? glm::inverse(parent_->world_rotation()) * q : q);
}

Vec3 Object::forward() const { return glm::normalize(world_rotation() * Vec3{0, 0, 1}); }
Vec3 Object::up() const { return glm::normalize(world_rotation() * Vec3{0, 1, 0}); }
Vec3 Object::right() const { return glm::normalize(world_rotation() * Vec3{1, 0, 0}); }

void Object::move(Vec3 world_offset) { set_world_position(world_position() + world_offset); }

// Multiplying on the right turns the object about its own axes, not its parent's.
void Object::rotate(Vec3 degrees) { set_local_rotation(rotation_ * euler_degrees(degrees)); }

void Object::look_at(Vec3 world_point, Vec3 world_up) {
  const Vec3 dir = world_point - world_position();
  if (glm::length(dir) < 1e-6f) return;
  const Vec3 f = glm::normalize(dir);
  Vec3 r = glm::cross(world_up, f);
  // Looking along world_up leaves no sideways direction, so +z stands in for it.
  if (glm::length(r) < 1e-6f) r = glm::cross(Vec3{0, 0, 1}, f);
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  // Columns are the images of +x, +y, +z.
  set_world_rotation(glm::quat_cast(glm::mat3(r, u, f)));
}

Component* Object::find_component(std::string_view type_name) const {
  for (auto& c : components_)
    if (c->type_name() == type_name) return c.get();
  return nullptr;
}

void Object::attach(std::unique_ptr<Component> c, const ComponentInfo* info) {
  c->object_ = this;
  c->info_ = info;
  components_.push_back(std::move(c));
  // Told last, when the component already has its object and info.
  if (in_world_ && alive_) World::current()->component_attached(*components_.back());
}

}  // namespace dh
