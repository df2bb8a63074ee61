#include "engine/scene/scene_loader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <deque>
#include <optional>
#include <set>
#include <sstream>

#include "engine/scene/scene_instances.h"
#include "engine/scene/layers.h"
#include "engine/io/input_file.h"
#include "engine/io/strict_values.h"
#include "engine/render/textures.h"
#include "platform/catalogue.h"

namespace dh {

using nlohmann::json;

namespace {


std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "a bool";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "an integer";
    case json::value_t::number_float:
      return "a number";
    case json::value_t::string:
      return "a text";
    case json::value_t::array:
      return "a list";
    case json::value_t::object:
      return "an object";
    default:
      return "an unsupported value";
  }
}

// One reference to resolve once the whole tree exists.
struct PendingRef {
  Component* component;
  const FieldInfo* field;
  std::string target;
  std::string object_path;
  std::string field_label;
};

struct Builder {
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

  void run_checks() const {
    for (auto& c : checks) {
      const std::string problem = c.component->validate();
      if (problem.empty()) continue;
      // "field: message" names the field; anything else is about the component as a whole.
      const size_t colon = problem.find(": ");
      if (colon != std::string::npos && problem.find(' ') > colon)
        fail(c.path, c.type + "." + problem.substr(0, colon), problem.substr(colon + 2));
      fail(c.path, c.type, problem);
    }
  }

  [[noreturn]] void fail(const std::string& object, const std::string& field, const std::string& msg) const {
    throw LoadError(file, object + instance_note, field, msg);
  }

  // Every number of a field goes through here: one that is not finite as a float (1e39)
  // would turn into infinity on the way in.
  float number(const json& v, const std::string& obj, const std::string& field) const {
    if (!v.is_number()) fail(obj, field, "expected a number, got " + describe(v));
    const auto x = json_float(v);
    if (!x) fail(obj, field, "number must be finite and within a float's range (about 3.4e38)");
    return *x;
  }
  // A list of lo to hi numbers, each through number().
  std::vector<float> numbers(const json& v, size_t lo, size_t hi, const std::string& obj, const std::string& field,
                             const char* what) const {
    if (!v.is_array() || v.size() < lo || v.size() > hi ||
        !std::all_of(v.begin(), v.end(), [](const json& e) { return e.is_number(); }))
      fail(obj, field, std::string("expected ") + what + ", got " + describe(v));
    std::vector<float> out;
    for (const json& e : v) out.push_back(number(e, obj, field));
    return out;
  }

  Vec3 vec3(const json& v, const std::string& obj, const std::string& field) const {
    const auto n = numbers(v, 3, 3, obj, field, "a list of 3 numbers");
    return {n[0], n[1], n[2]};
  }

  void set_field(Component& c, const FieldInfo& f, const json& v, const std::string& obj, const std::string& label) {
    void* at = f.address(c);
    auto want = [&](bool ok, const char* what) {
      if (!ok) fail(obj, label, std::string("expected ") + what + ", got " + describe(v));
    };
    switch (f.type) {
      case FieldType::Bool:
        want(v.is_boolean(), "a bool");
        *static_cast<bool*>(at) = v.get<bool>();
        break;
      case FieldType::Int: {
        want(v.is_number_integer(), "an integer");
        constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
        const auto n = json_whole(v, lo, hi);
        if (!n) fail(obj, label, "integer out of range: must be " + whole_range_words(lo, hi));
        *static_cast<int*>(at) = static_cast<int>(*n);
        break;
      }
      case FieldType::Float:
        *static_cast<float*>(at) = number(v, obj, label);
        break;
      case FieldType::Text:
        want(v.is_string(), "a text");
        *static_cast<std::string*>(at) = v.get<std::string>();
        if (f.texture && texture_root && !v.get_ref<const std::string&>().empty())
          if (const std::string problem = check_texture(*texture_root, v.get_ref<const std::string&>());
              !problem.empty())
            fail(obj, label, problem);
        break;
      case FieldType::Vec3:
        *static_cast<Vec3*>(at) = vec3(v, obj, label);
        break;
      case FieldType::Vec2: {
        const auto n = numbers(v, 2, 2, obj, label, "a list of 2 numbers");
        *static_cast<Vec2*>(at) = {n[0], n[1]};
        break;
      }
      case FieldType::Color: {
        const auto n = numbers(v, 3, 4, obj, label, "a colour [r, g, b] or [r, g, b, a]");
        *static_cast<Color*>(at) = {n[0], n[1], n[2], n.size() == 4 ? n[3] : 1.0f};
        break;
      }
      case FieldType::Object:
      case FieldType::Component:
        if (v.is_null()) break;
        want(v.is_string(), "an object path");
        refs.push_back({&c, &f, v.get<std::string>(), obj + instance_note, label});
        break;
      case FieldType::Template:
        if (v.is_null()) break;
        want(v.is_string(), "a template name");
        *static_cast<const Template**>(at) = find_template(v.get<std::string>(), obj, label);
        break;
      case FieldType::TemplateList: {
        want(v.is_array(), "a list of template names");
        auto& list = *static_cast<std::vector<const Template*>*>(at);
        list.clear();
        for (size_t i = 0; i < v.size(); ++i) {
          const std::string l = label + "[" + std::to_string(i) + "]";
          if (v[i].is_null()) {
            list.push_back(nullptr);
            continue;
          }
          if (!v[i].is_string()) fail(obj, l, "expected a template name, got " + describe(v[i]));
          list.push_back(find_template(v[i].get<std::string>(), obj, l));
        }
        break;
      }
      case FieldType::Layers: {
        // Names are checked against the scene's layers once the whole scene is read.
        want(v.is_array(), "a list of layer names");
        auto& list = static_cast<LayerMask*>(at)->names;
        list.clear();
        for (size_t i = 0; i < v.size(); ++i) {
          if (!v[i].is_string())
            fail(obj, label + "[" + std::to_string(i) + "]", "expected a text, got " + describe(v[i]));
          list.push_back(v[i].get<std::string>());
        }
        break;
      }
    }
  }

  const Template* find_template(const std::string& name, const std::string& obj, const std::string& label) const {
    if (templates) {
      if (const Template* t = templates->find(name)) return t;
    } else if (template_exists && template_exists(name)) {
      return nullptr;  // validating the library itself: only the name matters
    }
    fail(obj, label, "no template named '" + name + "'");
  }

  // One object with its fields and components; its children are the caller's. parent_path is
  // the parent's path ("" for a root).
  std::shared_ptr<Object> build_one(const json& j, Object* parent, const std::string& parent_path,
                                    const std::string& where) {
    if (!j.is_object()) fail(where, "", "expected an object description, got " + describe(j));
    if (!j.contains("name") || !j["name"].is_string()) fail(where, "name", "every object needs a text name");
    const std::string name = j["name"].get<std::string>();
    if (name.empty() || name.find('/') != std::string::npos)
      fail(where, "name", "a name must be non-empty and have no '/'");
    const std::string path = parent ? parent_path + "/" + name : name;
    auto o = std::make_shared<Object>(name);
    tree.all.push_back(o);
    if (parent) o->set_parent(parent);
    for (auto& [key, v] : j.items()) {
      if (key == "name" || key == "components" || key == "children") continue;
      if (key == "tag") {
        if (!v.is_string()) fail(path, key, "expected a text, got " + describe(v));
        o->set_tag(v.get<std::string>());
      } else if (key == "active") {
        if (!v.is_boolean()) fail(path, key, "expected a bool, got " + describe(v));
        o->set_active(v.get<bool>());
      } else if (key == "position") {
        o->set_local_position(vec3(v, path, key));
      } else if (key == "rotation") {
        o->set_local_rotation(euler_degrees(vec3(v, path, key)));
      } else if (key == "scale") {
        o->set_local_scale(vec3(v, path, key));
      } else {
        fail(path, key,
             "unknown object field (known: name, tag, active, position, rotation, scale, components, children)");
      }
    }
    if (j.contains("components")) {
      const json& cs = j["components"];
      if (!cs.is_array()) fail(path, "components", "expected a list, got " + describe(cs));
      for (size_t i = 0; i < cs.size(); ++i) {
        const json& cj = cs[i];
        const std::string at = "components[" + std::to_string(i) + "]";
        if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
          fail(path, at + ".type", "each component needs a text \"type\"");
        const std::string type = cj["type"].get<std::string>();
        const ComponentInfo* info = catalogue().find(type);
        if (!info) fail(path, at + ".type", "unknown component '" + type + "'");
        if (info->one_per_scene) claim_single(type, path, at + ".type");
        auto c = info->factory();
        Component& ref = *c;
        o->attach(std::move(c), info);
        for (auto& [key, v] : cj.items()) {
          if (key == "type") continue;
          const FieldInfo* f = info->field(key);
          if (!f) fail(path, type + "." + key, "unknown field of " + type);
          set_field(ref, *f, v, path, type + "." + key);
        }
        checks.push_back({&ref, path + instance_note, type});
      }
    }
    if (j.contains("children") && !j["children"].is_array())
      fail(path, "children", "expected a list, got " + describe(j["children"]));
    return o;
  }

  // Components that stand for one thing of the level (a zombie slot's role): the first object
  // to carry one, by component name.
  std::map<std::string, std::string, std::less<>> singles;
  std::string instance_note;  // " (instance ... at ...)" while building an instance

  void claim_single(const std::string& type, const std::string& label, const std::string& field) {
    auto [it, fresh] = singles.emplace(type, label + instance_note);
    if (!fresh) fail(label, field, type + " may be on one object of a scene only, and '" + it->second + "' has it");
  }

  // An instance among the objects: its template's document with the instance's values, and
  // instance_note set to say where it came from.
  json expand_child_instance(const json& j, const std::string& where);
  // One entry of a scene's objects list: the object it describes, or every object of a group.
  std::vector<std::shared_ptr<Object>> build_top(const json& j, const std::string& where);

  // An object by path from the roots built so far (the first root of that name holding the
  // rest of the path), else by a name only one object has.
  Object* from_roots(const std::string& p) const {
    const size_t slash = p.find('/');
    const std::string head = p.substr(0, slash);
    for (auto& r : tree.roots)
      if (r->name() == head) {
        if (slash == std::string::npos) return r.get();
        if (Object* o = r->find_child(p.substr(slash + 1))) return o;
      }
    return unique_name(p);
  }

  // An object and everything under it, in tree order. Walked with a stack of our own rather
  // than by recursion, so no file decides how deep the call stack goes; and the depth is
  // bounded, since every later pass over the tree (paths, world transforms) walks parents.
  std::shared_ptr<Object> build(const json& j, Object* parent, const std::string& where) {
    struct Pending {
      const json* j;
      Object* parent;
      std::string parent_path, where;
      int depth;
      std::string note;  // the instance the entry came from, for messages
    };
    // Instance documents, kept while their objects are built (a deque keeps them in place).
    std::deque<json> expanded;
    const std::string outer_note = instance_note;
    std::shared_ptr<Object> top;
    std::vector<Pending> stack{{&j, parent, parent ? parent->path() : std::string(), where, 1, instance_note}};
    while (!stack.empty()) {
      Pending p = std::move(stack.back());
      stack.pop_back();
      if (p.depth > kMaxObjectDepth)
        fail(p.where, "children",
             "objects nest more than " + std::to_string(kMaxObjectDepth) + " deep (a child of a child of ...)");
      instance_note = p.note;
      const json* doc = p.j;
      if (is_instance(*doc)) {
        expanded.push_back(expand_child_instance(*doc, p.where));
        doc = &expanded.back();
        p.note = instance_note;
      }
      auto o = build_one(*doc, p.parent, p.parent_path, p.where);
      if (!top) top = o;
      if (!doc->contains("children")) continue;
      const json& ch = (*doc)["children"];
      const std::string path = p.parent ? p.parent_path + "/" + o->name() : o->name();
      // Pushed last to first, so the first child is built first, as the file lists them.
      for (size_t i = ch.size(); i-- > 0;)
        stack.push_back({&ch[i], o.get(), path, path + "/children[" + std::to_string(i) + "]", p.depth + 1, p.note});
    }
    instance_note = outer_note;
    return top;
  }

  // Resolves every pending reference with the given lookup.
  void resolve(const std::function<Object*(const std::string&)>& lookup) {
    for (auto& r : refs) {
      Object* target = lookup(r.target);
      if (!target) fail(r.object_path, r.field_label, "no object at '" + r.target + "'");
      if (!r.field->ref_component.empty() && !target->find_component(r.field->ref_component))
        fail(r.object_path, r.field_label, "object '" + r.target + "' has no " + r.field->ref_component + " component");
      if (!r.field->bind(*r.component, target))
        fail(r.object_path, r.field_label, "object '" + r.target + "' lacks the component this field needs");
    }
    refs.clear();
  }

  Object* unique_name(const std::string& name) const {
    Object* found = nullptr;
    for (auto& o : tree.all)
      if (o->name() == name) {
        if (found) return nullptr;
        found = o.get();
      }
    return found;
  }
};

}  // namespace

Rect ScreenControl::placed(int w, int h) const {
  Rect r = rect;
  if (anchor == "top-right" || anchor == "bottom-right") r.x = float(w) - rect.x - rect.w;
  if (anchor == "bottom-left" || anchor == "bottom-right") r.y = float(h) - rect.y - rect.h;
  return r;
}

// ---------------------------------------------------------------------------------- templates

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

namespace {

json Builder::expand_child_instance(const json& j, const std::string& where) {
  if (!j["instance"].is_string()) fail(where, "instance", "expected a template name, got " + describe(j["instance"]));
  const std::string name = j["instance"].get<std::string>();
  if (!templates) fail(where, "instance", "instances belong in scene files, not in templates");
  const TemplateEntry* t = templates->find_entry(name);
  if (!t) fail(where, "instance", "no template named '" + name + "'");
  if (t->group_)
    fail(where, "instance",
         "template '" + name + "' places several objects, so it goes in a scene's objects list, not among children");
  if (!instance_note.empty()) fail(where, "instance", "an instance's template may not hold instances");
  json doc = expand_instance(j, t->doc_, t->params_, file, where);
  std::string note = " (instance of '" + name + "' at " + where;
  if (j.contains("params")) note += ", params " + j["params"].dump();
  instance_note = note + ")";
  return doc;
}

std::vector<std::shared_ptr<Object>> Builder::build_top(const json& j, const std::string& where) {
  const TemplateEntry* t = nullptr;
  if (is_instance(j) && j["instance"].is_string() && templates)
    t = templates->find_entry(j["instance"].get<std::string>());
  if (!t || !t->group_) return {build(j, nullptr, where)};
  const std::string name = t->name_;
  const json doc = expand_instance(j, t->doc_, t->params_, file, where);
  std::string note = " (instance of '" + name + "' at " + where;
  if (j.contains("params")) note += ", params " + j["params"].dump();
  instance_note = note + ")";
  std::vector<std::shared_ptr<Object>> out;
  const json& objs = doc["objects"];
  for (size_t i = 0; i < objs.size(); ++i)
    out.push_back(build(objs[i], nullptr, where + "/objects[" + std::to_string(i) + "]"));
  instance_note.clear();
  return out;
}

}  // namespace

// A template only ever placed by scenes (with parameters, or a group) has its textures checked
// by each scene that places it, so the message names that scene and the instance. One that can
// be spawned is checked when the library reads it: its copies may appear with no scene naming it.
static const std::string* textures_checked_here(const TemplateEntry& e, const std::string& root) {
  return e.parametric_ || e.group_ ? nullptr : &root;
}

TemplateLibrary::TemplateLibrary(std::string root) : root_(std::move(root)) {}
TemplateLibrary::~TemplateLibrary() = default;

static StagedTree build_template(const TemplateEntry& e, const TemplateLibrary* lib,
                                 std::function<bool(std::string_view)> exists,
                                 const std::string* texture_root = nullptr) {
  Builder b;
  b.file = e.file_;
  b.templates = lib;
  b.template_exists = std::move(exists);
  if (texture_root) b.texture_root = *texture_root;
  // A template with parameters is checked once with sample values; its instances are checked
  // again, with their own values, by the scene that holds them.
  const json doc = e.parametric_ ? substitute(e.doc_, sample_values(e.params_)) : e.doc_;
  if (e.group_) {
    // Built as the top of a scene would hold them, so references resolve as they will there.
    const json& objs = doc["objects"];
    for (size_t i = 0; i < objs.size(); ++i)
      b.tree.roots.push_back(b.build(objs[i], nullptr, e.name_ + "/objects[" + std::to_string(i) + "]"));
    b.resolve([&](const std::string& p) { return b.from_roots(p); });
    if (b.template_exists) b.run_checks();
    return std::move(b.tree);
  }
  auto root = b.build(doc, nullptr, e.name_);
  Object* r = root.get();
  b.resolve([&](const std::string& p) -> Object* {
    if (p.empty() || p == ".") return r;
    if (Object* o = r->find_child(p)) return o;
    return b.unique_name(p);
  });
  // Checked when the library is read (exists given), not again at every spawn of a good copy.
  if (b.template_exists) b.run_checks();
  b.tree.roots.push_back(root);
  return std::move(b.tree);
}

// Fills an entry from a template document, taking its "params" block apart.
static void read_entry(TemplateEntry& e, const json& j, const std::string& file) {
  e.name_ = j["name"].get<std::string>();
  e.file_ = file;
  e.doc_ = j;
  if (j.contains("params")) {
    e.params_ = read_template_params(j["params"], file, e.name_);
    e.doc_.erase("params");
    e.parametric_ = true;
    check_param_uses(e.doc_, e.params_, file, e.name_);
  }
  if (is_group_template(e.doc_)) {
    check_group_template(e.doc_, file, e.name_);
    e.group_ = true;
  }
}

const Template& TemplateLibrary::add(const json& j, const std::string& file) {
  auto e = std::make_unique<TemplateEntry>();
  if (!j.is_object() || !j.contains("name") || !j["name"].is_string())
    throw LoadError(file, "", "name", "a template is one object description with a text name");
  read_entry(*e, j, file);
  if (entries_.count(e->name_)) throw LoadError(file, e->name_, "name", "a template of that name already exists");
  // Validate now, so a broken template fails at start-up rather than at its first spawn.
  StagedTree t =
      build_template(*e, this, [this, &e](std::string_view n) { return n == e->name_ || find(n) != nullptr; },
                     textures_checked_here(*e, root_));
  e->pos_ = t.roots[0]->local_position();
  e->rot_ = t.roots[0]->local_rotation();
  auto& ref = *e;
  entries_.emplace(ref.name_, std::move(e));
  return ref;
}

void TemplateLibrary::load_folder(const std::string& folder) {
  namespace fs = std::filesystem;
  if (!fs::is_directory(folder)) return;
  std::vector<fs::path> files;
  for (auto& de : fs::directory_iterator(folder))
    if (de.path().extension() == ".json") files.push_back(de.path());
  std::sort(files.begin(), files.end());
  // Names first, so templates may name each other in any order; then validate each.
  std::vector<std::pair<std::string, json>> docs;
  for (auto& f : files) {
    json j = read_json_file(f.string());
    if (!j.is_object() || !j.contains("name") || !j["name"].is_string())
      throw LoadError(f.string(), "", "name", "a template is one object description with a text name");
    if (j["name"].get<std::string>() != f.stem().string())
      throw LoadError(f.string(), j["name"].get<std::string>(), "name", "a template's name must match its file name");
    docs.emplace_back(f.string(), std::move(j));
  }
  std::set<std::string, std::less<>> names;
  for (auto& [file, j] : docs)
    if (!j.contains("params") && !is_group_template(j)) names.insert(j["name"].get<std::string>());
  for (auto& [file, j] : docs) {
    auto e = std::make_unique<TemplateEntry>();
    read_entry(*e, j, file);
    StagedTree t = build_template(*e, nullptr, [&names](std::string_view n) { return names.count(n) > 0; },
                                  textures_checked_here(*e, root_));
    e->pos_ = t.roots[0]->local_position();
    e->rot_ = t.roots[0]->local_rotation();
    entries_.emplace(e->name_, std::move(e));
  }
}

const Template* TemplateLibrary::find(std::string_view name) const {
  auto it = entries_.find(name);
  // A template with parameters has no values to spawn with, and a group no one object to be;
  // scenes place them as instances.
  return it == entries_.end() || it->second->parametric_ || it->second->group_ ? nullptr : it->second.get();
}

const TemplateEntry* TemplateLibrary::find_entry(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : it->second.get();
}

size_t TemplateLibrary::size() const { return entries_.size(); }

StagedTree TemplateLibrary::instantiate(const Template& t) const {
  return build_template(static_cast<const TemplateEntry&>(t), this, nullptr);
}

std::vector<const Template*> TemplateLibrary::all() const {
  std::vector<const Template*> v;
  for (auto& [n, e] : entries_)
    if (!e->parametric_ && !e->group_) v.push_back(e.get());
  return v;
}

// ---------------------------------------------------------------------------------- scenes

static std::vector<ScreenControl::Target> parse_targets(const json& v, const std::string& file,
                                                        const std::string& where,
                                                        const std::function<Object*(const std::string&)>& lookup) {
  std::vector<ScreenControl::Target> out;
  if (v.is_null()) return out;
  if (!v.is_array()) throw LoadError(file, "", where, "expected a list of \"path/Component.operation\"");
  for (size_t i = 0; i < v.size(); ++i) {
    const std::string at = where + "[" + std::to_string(i) + "]";
    if (!v[i].is_string()) throw LoadError(file, "", at, "expected \"path/Component.operation\"");
    const std::string s = v[i].get<std::string>();
    const size_t slash = s.rfind('/');
    const size_t dot = s.rfind('.');
    if (slash == std::string::npos || dot == std::string::npos || dot < slash)
      throw LoadError(file, "", at, "expected \"path/Component.operation\", got \"" + s + "\"");
    const std::string path = s.substr(0, slash), comp = s.substr(slash + 1, dot - slash - 1), op = s.substr(dot + 1);
    Object* o = lookup(path);
    if (!o) throw LoadError(file, path, at, "no object at '" + path + "'");
    Component* c = o->find_component(comp);
    if (!c) throw LoadError(file, path, at, "object has no " + comp + " component");
    if (!c->info()->operation(op)) throw LoadError(file, path, at, comp + " has no operation '" + op + "'");
    out.push_back({Ref<Object>(o), c, op, s});
  }
  return out;
}

// The scene-wide settings the engine reads; navmesh parameters are checked by navigation.
static void check_settings(const json& v, const std::string& file) {
  if (!v.is_object()) throw LoadError(file, "", "settings", "expected an object");
  // limit: the largest magnitude each number may have.
  auto numbers = [&](const json& x, size_t lo, size_t hi, const std::string& f, const char* what, double limit) {
    if (!x.is_array() || x.size() < lo || x.size() > hi ||
        !std::all_of(x.begin(), x.end(), [](const json& e) { return e.is_number(); }))
      throw LoadError(file, "", f, std::string("expected ") + what);
    for (const json& e : x)
      if (!json_real(e, -limit, limit))
        throw LoadError(file, "", f, "each number must be finite, from " + std::to_string(-limit) + " to " + std::to_string(limit));
  };
  constexpr double kColourLimit = 1000;   // colour components (1 is full; more only brightens)
  constexpr double kGravityLimit = 1000;  // world units per second squared (Earth's is 9.81)
  for (auto& [key, x] : v.items()) {
    const std::string f = "settings." + key;
    if (key == "clear") {
      numbers(x, 3, 4, f, "a colour [r, g, b] or [r, g, b, a]", kColourLimit);
    } else if (key == "gravity") {
      numbers(x, 3, 3, f, "a list of 3 numbers", kGravityLimit);
    } else if (key == "grid") {
      if (!x.is_boolean()) throw LoadError(file, "", f, "expected a bool");
    } else if (key == "sky") {
      if (!x.is_object()) throw LoadError(file, "", f, "expected {\"top\": colour, \"bottom\": colour}");
      for (auto& [k, c] : x.items()) {
        if (k != "top" && k != "bottom")
          throw LoadError(file, "", f + "." + k, "unknown sky setting (known: top, bottom)");
        numbers(c, 3, 4, f + "." + k, "a colour [r, g, b] or [r, g, b, a]", kColourLimit);
      }
    } else if (key == "navmesh") {
      if (!x.is_object()) throw LoadError(file, "", f, "expected an object");
    } else if (key == "layers") {
      CollisionLayers::read(v, file);
    } else {
      throw LoadError(file, "", f, "unknown scene setting (known: clear, sky, grid, gravity, navmesh, layers)");
    }
  }
}

LoadedScene load_scene_json(const json& doc, const std::string& file, const TemplateLibrary& templates) {
  if (!doc.is_object()) throw LoadError(file, "", "", "a scene file is a JSON object");
  LoadedScene out;
  Builder b;
  b.file = file;
  b.templates = &templates;
  b.texture_root = templates.root();
  for (auto& [key, v] : doc.items()) {
    if (key == "name") {
      if (!v.is_string()) throw LoadError(file, "", key, "expected a text");
      out.name = v.get<std::string>();
    } else if (key == "settings") {
      check_settings(v, file);
      out.settings = v;
    } else if (key != "objects" && key != "controls" && key != "$schema") {
      throw LoadError(file, "", key, "unknown scene field (known: name, settings, objects, controls)");
    }
  }
  if (doc.contains("objects")) {
    const json& objs = doc["objects"];
    if (!objs.is_array()) throw LoadError(file, "", "objects", "expected a list");
    for (size_t i = 0; i < objs.size(); ++i)
      for (auto& o : b.build_top(objs[i], "objects[" + std::to_string(i) + "]")) b.tree.roots.push_back(std::move(o));
  }
  auto lookup = [&](const std::string& p) -> Object* { return b.from_roots(p); };
  b.resolve(lookup);
  b.run_checks();
  check_collision_layers(LoadedScene{out.name, out.settings, b.tree, {}}, file, templates);
  if (doc.contains("controls")) {
    const json& cs = doc["controls"];
    if (!cs.is_array()) throw LoadError(file, "", "controls", "expected a list");
    for (size_t i = 0; i < cs.size(); ++i) {
      const json& c = cs[i];
      const std::string at = "controls[" + std::to_string(i) + "]";
      if (!c.is_object()) throw LoadError(file, "", at, "expected an object");
      ScreenControl sc;
      for (auto& [key, v] : c.items()) {
        const std::string f = at + "." + key;
        if (key == "name" || key == "caption" || key == "key" || key == "anchor") {
          if (!v.is_string()) throw LoadError(file, "", f, "expected a text");
        }
        if (key == "name")
          sc.name = v.get<std::string>();
        else if (key == "caption")
          sc.caption = v.get<std::string>();
        else if (key == "key")
          sc.key = v.get<std::string>();
        else if (key == "anchor") {
          sc.anchor = v.get<std::string>();
          if (sc.anchor != "top-left" && sc.anchor != "top-right" && sc.anchor != "bottom-left" &&
              sc.anchor != "bottom-right")
            throw LoadError(file, "", f, "anchor is one of top-left, top-right, bottom-left, bottom-right");
        } else if (key == "rect") {
          const auto n = b.numbers(v, 4, 4, "", f, "[x, y, width, height] in pixels");
          sc.rect = {n[0], n[1], n[2], n[3]};
          constexpr float kMaxPixels = 100000;  // far beyond any screen
          if (!(sc.rect.w > 0) || !(sc.rect.h > 0)) throw LoadError(file, "", f, "width and height must be positive");
          for (float x : n)
            if (std::abs(x) > kMaxPixels)
              throw LoadError(file, "", f, "pixels must be from -100000 to 100000");
        } else if (key == "press") {
          sc.on_press = parse_targets(v, file, f, lookup);
        } else if (key == "release") {
          sc.on_release = parse_targets(v, file, f, lookup);
        } else {
          throw LoadError(file, "", f,
                          "unknown control field (known: name, rect, anchor, caption, key, press, release)");
        }
      }
      if (sc.name.empty()) throw LoadError(file, "", at + ".name", "every control needs a name");
      out.controls.push_back(std::move(sc));
    }
  }
  out.tree = std::move(b.tree);
  return out;
}

LoadedScene load_scene_file(const std::string& path, const TemplateLibrary& templates) {
  return load_scene_json(read_json_file(path), path, templates);
}

std::map<int, std::string> load_scene_index(const std::string& path, int* first) {
  json j = read_json_file(path);
  if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_object())
    throw LoadError(path, "", "scenes", "expected {\"first\": N, \"scenes\": {\"N\": \"file.json\"}}");
  std::map<int, std::string> out;
  for (auto& [k, v] : j["scenes"].items()) {
    const auto index = parse_whole(k, 0, std::numeric_limits<int32_t>::max());
    if (!index)
      throw LoadError(path, "", "scenes." + k,
                      "scene indices are " + whole_range_words(0, std::numeric_limits<int32_t>::max()));
    const int n = int(*index);
    if (!v.is_string()) throw LoadError(path, "", "scenes." + k, "expected a file name");
    const std::string f = v.get<std::string>();
    if (f.find("..") != std::string::npos || (!f.empty() && f[0] == '/'))
      throw LoadError(path, "", "scenes." + k, "scene files must stay inside the scenes folder");
    out[n] = f;
  }
  const auto f = json_whole(j.value("first", json(0)), 0, std::numeric_limits<int32_t>::max());
  if (!f || !out.count(int(*f))) throw LoadError(path, "", "first", "the first scene must be an index of the table");
  if (first) *first = int(*f);
  return out;
}

}  // namespace dh
