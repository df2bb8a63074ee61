#pragma once
/// The component catalogue: every component a scene file may name, with its designer fields
/// (name, type, member) and its public operations (name, member function). One table per
/// component, next to its class. The scene loader, the validator, the JSON Schema, the
/// inspector and the scenario runner all read it.
///
///   static void describe(ComponentDef<inicio>& d) {
///     d.field("url1", &inicio::url1, "privacy-policy page address");
///   }
///
/// A field that takes one of a fixed set of names is an enum class member with its names:
///   d.field("shape", &Collider::shape, "...").choices({"box", "sphere", "capsule", "mesh"});
///   catalogue().add<inicio>("inicio");

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/layer_mask.h"
#include "platform/object.h"

namespace dh {

class Template;

enum class FieldType {
  Bool,
  Int,
  Float,
  Text,
  Vector2,  ///< Vec2
  Vector3,  ///< Vec3
  Color,
  Object,        ///< Ref<Object>: a scene object by path
  Component,     ///< Ref<T>: the component T on the object at a path
  Template,      ///< const Template*: an object template by name
  TemplateList,  ///< std::vector<const Template*>
  Layers,        ///< LayerMask: collision layer names of the scene
  Choice,        ///< an enum class, written in scene files as one of the field's choices
};

/// The name of a field type as scene files and messages spell it.
std::string_view field_type_name(FieldType t);

struct FieldInfo;
/// What a field holds, for people reading the catalogue: its type's name, or what a text names
/// ("texture").
std::string_view field_kind_name(const FieldInfo& f);

struct FieldInfo {
  std::string name;
  FieldType type = FieldType::Int;
  std::string doc;
  std::string ref_component;  ///< for Component fields: the catalogue name wanted ("" = any of T)
  /// For Text fields: the value names a texture, assets/textures/<value>.png. Scene loads refuse
  /// a missing or undecodable one; in play the renderer draws a placeholder for it.
  bool texture = false;
  /// Address of the member in a component of the owning type.
  std::function<void*(Component&)> address;
  /// For Object and Component fields: point the reference at an object (false: T not on it).
  std::function<bool(Component&, Object*)> bind;
  /// For Object and Component fields: the object referred to, or null.
  std::function<Object*(Component&)> target;
  /// For Choice fields: the names of the enum's values, in the order of the values (0, 1, ...).
  std::vector<std::string> choices;
  /// For Choice fields: the value as its place in choices, and setting it by that place.
  std::function<int(Component&)> choice;
  std::function<void(Component&, int)> set_choice;

  /// For Choice fields: the place of a name in choices, or -1 when it is none of them.
  int choice_index(std::string_view name) const;
  /// For Choice fields: the name of the value held now ("?" for a value with no name).
  std::string_view choice_name(Component& c) const;
  /// For Choice fields: every choice, quoted, for messages: "box", "sphere" or "mesh".
  std::string choice_words() const;
};

struct OperationInfo {
  std::string name;
  std::function<void(Component&)> call;
};

struct ComponentInfo {
  std::string name;
  std::string doc;
  std::function<std::unique_ptr<Component>()> factory;
  std::vector<FieldInfo> fields;
  std::vector<OperationInfo> operations;
  /// At most one object of a scene may carry it (a zombie slot's role); a second is a load error.
  bool one_per_scene = false;
  /// At most one may be on an object: the engine reads the part of an object by its kind, so a
  /// second would silently be ignored. A second is a load error.
  bool one_per_object = false;

  const FieldInfo* field(std::string_view n) const;
  const OperationInfo* operation(std::string_view n) const;
};

namespace detail {
template <class T>
struct is_ref : std::false_type {};
template <class T>
struct is_ref<Ref<T>> : std::true_type {
  using target = T;
};
}  // namespace detail

/// Builder for one component's table.
template <class C>
class ComponentDef {
 public:
  explicit ComponentDef(ComponentInfo& info) : info_(info) {}

  /// A designer field. The member's C++ type picks the field type. The member may belong to a
  /// base class of C (components that share a set of fields, like the effect spawner's).
  template <class M, class B>
  requires std::is_base_of_v<B, C> ComponentDef& field(std::string name, M B::*member, std::string doc = {}) {
    FieldInfo f;
    f.name = std::move(name);
    f.doc = std::move(doc);
    f.address = [member](Component& c) -> void* { return &(static_cast<C&>(c).*member); };
    if constexpr (std::is_same_v<M, bool>)
      f.type = FieldType::Bool;
    else if constexpr (std::is_same_v<M, int>)
      f.type = FieldType::Int;
    else if constexpr (std::is_same_v<M, float>)
      f.type = FieldType::Float;
    else if constexpr (std::is_same_v<M, std::string>)
      f.type = FieldType::Text;
    else if constexpr (std::is_same_v<M, Vec2>)
      f.type = FieldType::Vector2;
    else if constexpr (std::is_same_v<M, Vec3>)
      f.type = FieldType::Vector3;
    else if constexpr (std::is_same_v<M, Color>)
      f.type = FieldType::Color;
    else if constexpr (std::is_same_v<M, const Template*>)
      f.type = FieldType::Template;
    else if constexpr (std::is_same_v<M, std::vector<const Template*>>)
      f.type = FieldType::TemplateList;
    else if constexpr (std::is_same_v<M, LayerMask>)
      f.type = FieldType::Layers;
    else if constexpr (std::is_enum_v<M>) {
      f.type = FieldType::Choice;
      f.choice = [member](Component& c) { return static_cast<int>(static_cast<C&>(c).*member); };
      f.set_choice = [member](Component& c, int i) { static_cast<C&>(c).*member = static_cast<M>(i); };
    } else if constexpr (detail::is_ref<M>::value) {
      using T = typename detail::is_ref<M>::target;
      f.type = std::is_same_v<T, Object> ? FieldType::Object : FieldType::Component;
      f.bind = [member](Component& c, Object* o) -> bool {
        auto& ref = static_cast<C&>(c).*member;
        if (!o) {
          ref.reset();
          return true;
        }
        if constexpr (std::is_same_v<T, Object>) {
          ref = Ref<Object>(o);
          return true;
        } else {
          T* t = o->find<T>();
          ref = Ref<T>(t);
          return t != nullptr;
        }
      };
      f.target = [member](Component& c) -> Object* {
        auto& ref = static_cast<C&>(c).*member;
        if constexpr (std::is_same_v<T, Object>)
          return ref.get();
        else
          return ref ? &ref->object() : nullptr;
      };
    } else {
      static_assert(sizeof(M) == 0, "unsupported designer field type");
    }
    info_.fields.push_back(std::move(f));
    return *this;
  }

  /// For Component fields: the catalogue name of the component the scene must put there.
  ComponentDef& wants(std::string component_name) {
    info_.fields.back().ref_component = std::move(component_name);
    return *this;
  }

  /// For Text fields: the value names a texture (assets/textures/<value>.png), so scene loads
  /// check that the file is there and is an image.
  ComponentDef& texture() {
    if (info_.fields.empty() || info_.fields.back().type != FieldType::Text)
      throw std::logic_error(info_.name + ": only a text field can name a texture");
    info_.fields.back().texture = true;
    return *this;
  }

  /// For Choice fields: the names scene files give the enum's values, in the order of the values.
  ComponentDef& choices(std::vector<std::string> names) {
    if (info_.fields.empty() || info_.fields.back().type != FieldType::Choice)
      throw std::logic_error(info_.name + ": only an enum field has choices");
    for (size_t i = 0; i < names.size(); ++i)
      for (size_t j = 0; j < i; ++j)
        if (names[i] == names[j]) throw std::logic_error(info_.name + ": choice named twice: " + names[i]);
    info_.fields.back().choices = std::move(names);
    return *this;
  }

  /// A public operation callable by name (on-screen controls, scenarios, scene bindings).
  template <class B>
  requires std::is_base_of_v<B, C> ComponentDef& op(std::string name, void (B::*fn)()) {
    info_.operations.push_back({std::move(name), [fn](Component& c) { (static_cast<C&>(c).*fn)(); }});
    return *this;
  }

  ComponentDef& doc(std::string text) {
    info_.doc = std::move(text);
    return *this;
  }

 private:
  ComponentInfo& info_;
};

class Catalogue {
 public:
  /// Registers C under a name; C must have `static void describe(ComponentDef<C>&)` unless a
  /// describe function is given. The factory makes C with the extra constructor arguments
  /// (families register one class under many names: "Z2" ... "Z45" with the slot number).
  template <class C, class... A>
  ComponentInfo& add(std::string name, A... args) {
    ComponentInfo info;
    info.name = std::move(name);
    info.factory = [args...]() -> std::unique_ptr<Component> { return std::make_unique<C>(args...); };
    ComponentDef<C> def(info);
    C::describe(def);
    for (const FieldInfo& f : info.fields)
      if (f.type == FieldType::Choice && f.choices.empty())
        throw std::logic_error(info.name + "." + f.name + ": an enum field needs its names (choices)");
    return insert(std::move(info));
  }
  ComponentInfo& insert(ComponentInfo info);
  const ComponentInfo* find(std::string_view name) const;
  /// Every entry in registration order.
  const std::vector<std::unique_ptr<ComponentInfo>>& entries() const { return entries_; }

 private:
  std::vector<std::unique_ptr<ComponentInfo>> entries_;
};

/// The one catalogue of this run, filled once at start-up (engine parts and game components).
Catalogue& catalogue();

/// Registers the engine's own parts (Camera, TextLabel, ModelView, RigidBody, ...).
void register_engine_parts(Catalogue& c);

}  // namespace dh
