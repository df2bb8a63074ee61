#pragma once
// The scene loader's inside: the builder that turns object descriptions into a staged tree,
// checking every field against the catalogue, and the parsed form of a template. Engine-internal
// to scene/; scene_loader.h is its face.

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/scene_instances.h"
#include "engine/scene/scene_loader.h"
#include "platform/catalogue.h"

namespace dh::engine {

using nlohmann::json;

/// How a JSON value is named in messages: "a bool", "a list of 2", ...
std::string describe(const nlohmann::json& v);

// One reference to resolve once the whole tree exists.
struct PendingRef {
  Component* component;
  const FieldInfo* field;
  std::string target;
  std::string object_path;
  std::string field_label;
};

struct SceneBuilder {
  std::string file;
  const TemplateLibrary* templates = nullptr;  // null while validating the library's own names
  std::function<bool(std::string_view)> template_exists;
  // The project root whose assets/textures/ texture fields are checked against; none for a
  // copy spawned in play, where the renderer's placeholder stands in for a bad one.
  std::optional<std::string> texture_root;
  StagedTree tree;
  std::vector<PendingRef> refs;
  struct Check {
    Component* component;
    std::string path, type;
  };
  std::vector<Check> checks;  // run once the whole tree exists (shapes read their object's scale)

  void run_checks() const;

  [[noreturn]] void fail(const std::string& object, const std::string& field, const std::string& msg) const {
    throw LoadError(file, object + instance_note, field, msg);
  }

  // Every number of a field goes through here: one that is not finite as a float (1e39)
  // would turn into infinity on the way in.
  float number(const json& v, const std::string& obj, const std::string& field) const;
  // A list of lo to hi numbers, each through number().
  std::vector<float> numbers(const json& v, size_t lo, size_t hi, const std::string& obj, const std::string& field,
                             const char* what) const;

  Vec3 vec3(const json& v, const std::string& obj, const std::string& field) const;

  void set_field(Component& c, const FieldInfo& f, const json& v, const std::string& obj, const std::string& label);

  const Template* find_template(const std::string& name, const std::string& obj, const std::string& label) const;

  // One object with its fields and components; its children are the caller's. parent_path is
  // the parent's path ("" for a root).
  std::shared_ptr<Object> build_one(const json& j, Object* parent, const std::string& parent_path,
                                    const std::string& where);

  // Components that stand for one thing of the level (a zombie slot's role): the first object
  // to carry one, by component name.
  std::map<std::string, std::string, std::less<>> singles;
  std::string instance_note;  // " (instance ... at ...)" while building an instance

  void claim_single(const std::string& type, const std::string& label, const std::string& field);

  // An instance among the objects: its template's document with the instance's values, and
  // instance_note set to say where it came from.
  json expand_child_instance(const json& j, const std::string& where);
  // One entry of a scene's objects list: the object it describes, or every object of a group.
  std::vector<std::shared_ptr<Object>> build_top(const json& j, const std::string& where);

  // An object by path from the roots built so far (the first root of that name holding the
  // rest of the path), else by a name only one object has.
  Object* from_roots(const std::string& p) const;

  // An object and everything under it, in tree order. Walked with a stack of our own rather
  // than by recursion, so no file decides how deep the call stack goes; and the depth is
  // bounded, since every later pass over the tree (paths, world transforms) walks parents.
  std::shared_ptr<Object> build(const json& j, Object* parent, const std::string& where);

  // Resolves every pending reference with the given lookup.
  void resolve(const std::function<Object*(const std::string&)>& lookup);

  Object* unique_name(const std::string& name) const;
};

class TemplateEntry : public Template {
 public:
  std::string name_, file_;
  json doc_;  // without its "params" block
  bool parametric_ = false;
  bool group_ = false;  // several objects in an "objects" list: placed by scenes, never spawned
  TemplateParams params_;
  Vec3 pos_{0};
  Quat rot_{1, 0, 0, 0};
  const std::string& name() const override { return name_; }
  Vec3 position() const override { return pos_; }
  Quat rotation() const override { return rot_; }
  bool has_component(std::string_view type_name) const override {
    if (!doc_.contains("components") || !doc_["components"].is_array()) return false;
    for (const json& c : doc_["components"])
      if (c.is_object() && c.contains("type") && c["type"].is_string() && c["type"].get<std::string>() == type_name)
        return true;
    return false;
  }
};

/// The on-screen controls of a scene's "controls" list; lookup finds the objects they call.
std::vector<ScreenControl> read_screen_controls(const nlohmann::json& cs, const std::string& file,
                                                const SceneBuilder& b,
                                                const std::function<Object*(const std::string&)>& lookup);

}  // namespace dh::engine
