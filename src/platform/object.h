#pragma once
/// Scene objects, their components and references between them.
///
/// An Object has a name, a tag, an active flag (its own, and effective through its parents), a
/// transform (local position, rotation and scale relative to its parent) and an ordered list of
/// components. The engine owns every object; game code holds Ref<> handles, which turn empty
/// when the object is removed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/problem.h"

namespace dh::engine {
class World;
}  // namespace dh::engine

namespace dh {

class Object;
struct ComponentInfo;

/// What a contact-begin event tells each side.
struct Contact {
  Object* other = nullptr;  ///< the other object (valid during the call only)
  std::string other_name;   ///< its name at the time of the contact
  Vec3 point{0};            ///< a world point where they touch
};

/// Base of every component: game components and engine parts alike. Entry points are called by
/// the engine in the frame order of the design; each has an empty default.
class Component {
 public:
  virtual ~Component() = default;

  /// When the object is made, even if inactive.
  virtual void created() {}
  /// Once, before the component's first physics step and first tick.
  virtual void started() {}
  virtual void tick() { idle_ |= kIdleTick; }
  /// Every fixed physics step, before the simulation advances.
  virtual void physics_step() { idle_ |= kIdlePhysicsStep; }
  virtual void late_tick() { idle_ |= kIdleLateTick; }
  /// The GUI pass; gui:: calls are valid here only.
  virtual void gui() { idle_ |= kIdleGui; }
  /// A collider of this object began touching another one.
  virtual void contact_began(const Contact&) {}
  /// The object is going away (removed, or its scene unloaded). Still fully usable here.
  virtual void removed() {}
  /// Checked when a scene or template is loaded, after the designer fields are set: nothing
  /// when fine, else what is wrong and the designer field it is about ({"mass", "must be above
  /// 0"}), or no field for the component as a whole. A problem refuses the load.
  virtual Problem validate() const { return {}; }

  /// The object this component is on. Never null once constructed by the engine.
  Object& object() const { return *object_; }
  /// Catalogue entry this component was made from (name, fields, operations); null for a
  /// component made directly in code.
  const ComponentInfo* info() const { return info_; }
  /// Catalogue name ("controlador", "Z17", "Camera"), or "" when made directly in code.
  std::string_view type_name() const;
  /// started() has run.
  bool has_started() const { return started_; }

 private:
  friend class Object;
  friend class engine::World;
  Object* object_ = nullptr;
  const ComponentInfo* info_ = nullptr;
  bool started_ = false;
  // The frame passes this component's type leaves as they are (empty): once one has run, the
  // engine calls it no more. A horde has thousands of components that only some passes need.
  static constexpr uint8_t kIdleTick = 1, kIdlePhysicsStep = 2, kIdleLateTick = 4, kIdleGui = 8;
  uint8_t idle_ = 0;
};

/// A handle to an object or to a component of type T on an object. Empty when unset or once the
/// object has been removed; test it before use.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* target);  // NOLINT: implicit from a pointer, as a plain pointer would be
  T* get() const;
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() {
    owner_.reset();
    ptr_ = nullptr;
  }

 private:
  std::weak_ptr<Object> owner_;
  T* ptr_ = nullptr;
};

/// A scene object. Made by the engine (scene load, spawn, or World::create in tests).
class Object : public std::enable_shared_from_this<Object> {
 public:
  explicit Object(std::string name);
  ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::string& name() const { return name_; }
  void set_name(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void set_tag(std::string t) { tag_ = std::move(t); }
  /// Unique id, increasing in creation order.
  uint64_t id() const { return id_; }
  /// False once removed (remove_now, or the end of the frame after remove).
  bool alive() const { return alive_; }

  // --- activation
  bool active_self() const { return active_; }
  /// Active and every parent active.
  bool active() const;
  /// Activates or deactivates this object (its children follow through active()).
  void set_active(bool on);

  // --- hierarchy
  Object* parent() const { return parent_; }
  const std::vector<Object*>& children() const { return children_; }
  /// Re-parents, keeping the world position and rotation. nullptr makes it top level.
  void set_parent(Object* p);
  /// A descendant by path relative to this object ("Rig/Camera"); nullptr when absent.
  Object* find_child(std::string_view path) const;
  /// Path from the scene root ("Rig/Camera").
  std::string path() const;

  // --- transform (world units, degrees where Euler angles are used)
  Vec3 local_position() const { return position_; }
  void set_local_position(Vec3 p);
  Quat local_rotation() const { return rotation_; }
  void set_local_rotation(Quat q);
  Vec3 local_scale() const { return scale_; }
  void set_local_scale(Vec3 s);
  Vec3 world_position() const;
  void set_world_position(Vec3 p);
  Quat world_rotation() const;
  void set_world_rotation(Quat q);
  /// Local-to-world matrix including scale.
  Mat4 world_matrix() const;
  /// Scale along the object's own axes in world space (the lengths of the world matrix's axes;
  /// a top-level object's own scale, without the matrix's rounding).
  Vec3 world_scale() const;
  /// The object's own +z, +y and +x axes in world space (unit vectors).
  Vec3 forward() const;
  Vec3 up() const;
  Vec3 right() const;
  /// Moves by a world-space offset.
  void move(Vec3 world_offset);
  /// Turns about the object's own axes by Euler degrees (x, then y, then z, as one rotation).
  void rotate(Vec3 degrees);
  /// Turns about the object's own y axis.
  void rotate_y(float degrees) { rotate({0, degrees, 0}); }
  /// Turns the object so its forward axis points at a world point.
  void look_at(Vec3 world_point, Vec3 world_up = {0, 1, 0});
  /// Bumped whenever this object's local transform changes (engine parts use it to sync).
  uint64_t transform_version() const { return transform_version_; }

  // --- components
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  /// The first component of type T (or derived), nullptr if none.
  template <class T>
  T* find() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  /// The first component with that catalogue name, nullptr if none.
  Component* find_component(std::string_view type_name) const;
  /// Adds a component made in code; the engine calls created() when the object is live.
  template <class T, class... A>
  T& add(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *c;
    attach(std::move(c), nullptr);
    return ref;
  }
  void attach(std::unique_ptr<Component> c, const ComponentInfo* info);

 private:
  friend class engine::World;
  void touch_transform();

  std::string name_;
  std::string tag_ = "Untagged";
  uint64_t id_ = 0;
  bool alive_ = true;
  bool active_ = true;
  bool in_world_ = false;
  Object* parent_ = nullptr;
  std::vector<Object*> children_;
  Vec3 position_{0};
  Quat rotation_{1, 0, 0, 0};
  Vec3 scale_{1};
  uint64_t transform_version_ = 0;
  std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
Ref<T>::Ref(T* target) : ptr_(target) {
  if (!target) return;
  if constexpr (std::is_same_v<T, Object>)
    owner_ = target->weak_from_this();
  else
    owner_ = target->object().weak_from_this();
}

template <class T>
T* Ref<T>::get() const {
  if (!ptr_) return nullptr;
  auto o = owner_.lock();
  return (o && o->alive()) ? ptr_ : nullptr;
}

}  // namespace dh
