// Building a staged object tree from its descriptions: fields set through the catalogue,
// references resolved once the tree exists, components validated last, instances expanded.

#include "engine/scene/scene_builder.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "engine/io/strict_values.h"
#include "engine/render/textures.h"

namespace dh::engine {

// Whole and fractional numbers are named apart, so an integer field given 2.5 says it got "a
// number" rather than "an integer".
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

// fail() throws, so the first problem ends the run, and no component is validated until each
// object has passed the world bounds.
void SceneBuilder::run_checks() const {
  // Every object stays well inside what floats hold: local values that are each fine can still
  // multiply past it down a chain of children, and physics and drawing then see infinities.
  constexpr float kMaxWorld = 1e6f;  // world units, and times for a scale
  for (const auto& o : tree.all) {
    const auto within = [&](Vec3 v) {
      return std::abs(v.x) <= kMaxWorld && std::abs(v.y) <= kMaxWorld && std::abs(v.z) <= kMaxWorld;  // NaN fails
    };
    if (!within(o->world_position()))
      fail(o->path(), "position",
           "its world position is beyond 1000000 world units (through its parents' positions and scales)");
    if (!within(o->world_scale()))
      fail(o->path(), "scale", "its world scale is beyond 1000000 (through its parents' scales)");
  }
  for (auto& c : checks) {
    const Problem problem = c.component->validate();
    if (problem.ok()) continue;
    // A problem names one of the component's designer fields, or none for the component as a
    // whole; a field the catalogue does not know is the component's own mistake, and is not
    // passed off as the designer's.
    const ComponentInfo* info = c.component->info();
    if (!problem.field.empty() && info && info->field(problem.field))
      fail(c.path, c.type + "." + problem.field, problem.message);
    if (!problem.field.empty())
      fail(c.path, c.type,
           problem.message + " (reported as field '" + problem.field + "', which " + c.type + " does not have)");
    fail(c.path, c.type, problem.message);
  }
}

float SceneBuilder::number(const json& v, const std::string& obj, const std::string& field) const {
  if (!v.is_number()) fail(obj, field, "expected a number, got " + describe(v));
  const auto x = json_float(v);
  if (!x) fail(obj, field, "number must be finite and within a float's range (about 3.4e38)");
  return *x;
}

std::vector<float> SceneBuilder::numbers(const json& v, size_t lo, size_t hi, const std::string& obj,
                                         const std::string& field, const char* what) const {
  // Both bounds are inclusive. Length and element types are settled before any conversion, so
  // number() below can only object to a value's size.
  if (!v.is_array() || v.size() < lo || v.size() > hi ||
      !std::all_of(v.begin(), v.end(), [](const json& e) { return e.is_number(); }))
    fail(obj, field, std::string("expected ") + what + ", got " + describe(v));
  std::vector<float> out;
  for (const json& e : v) out.push_back(number(e, obj, field));
  return out;
}

Vec3 SceneBuilder::vec3(const json& v, const std::string& obj, const std::string& field) const {
  const auto n = numbers(v, 3, 3, obj, field, "a list of 3 numbers");
  return {n[0], n[1], n[2]};
}

void SceneBuilder::set_field(Component& c, const FieldInfo& f, const json& v, const std::string& obj,
                             const std::string& label) {
  // An untyped pointer into the component. Each case casts it to the type that goes with f.type,
  // so a new field type needs its own case and a matching cast.
  void* at = f.address(c);
  // Returns only when ok holds, since fail() throws; the reads after each call rely on that for
  // the JSON type.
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
      constexpr int64_t kLo = std::numeric_limits<int32_t>::min(), kHi = std::numeric_limits<int32_t>::max();
      // A JSON integer can be wider than the field: 3000000000 passes the type test but is refused
      // here instead of wrapping to a negative int.
      const auto n = json_whole(v, kLo, kHi);
      if (!n) fail(obj, label, "integer out of range: must be " + whole_range_words(kLo, kHi));
      *static_cast<int*>(at) = static_cast<int>(*n);
      break;
    }
    case FieldType::Float:
      *static_cast<float*>(at) = number(v, obj, label);
      break;
    case FieldType::Text:
      want(v.is_string(), "a text");
      *static_cast<std::string*>(at) = v.get<std::string>();
      // Skipped for an empty text and for builders without a texture_root. The text is already
      // stored by now, but a problem throws and ends the load.
      if (f.texture && texture_root && !v.get_ref<const std::string&>().empty())
        if (const std::string problem = check_texture(*texture_root, v.get_ref<const std::string&>()); !problem.empty())
          fail(obj, label, problem);
      break;
    case FieldType::Vector3:
      *static_cast<Vec3*>(at) = vec3(v, obj, label);
      break;
    case FieldType::Vector2: {
      const auto n = numbers(v, 2, 2, obj, label, "a list of 2 numbers");
      *static_cast<Vec2*>(at) = {n[0], n[1]};
      break;
    }
    case FieldType::Color: {
      // Alpha may be left out and is then 1: [1, 0.5, 0] is stored as 1, 0.5, 0, 1.
      const auto n = numbers(v, 3, 4, obj, label, "a colour [r, g, b] or [r, g, b, a]");
      *static_cast<Color*>(at) = {n[0], n[1], n[2], n.size() == 4 ? n[3] : 1.0f};
      break;
    }
    case FieldType::Object:
    case FieldType::Component:
      // Null leaves the field as the component was made, with nothing to resolve.
      if (v.is_null()) break;
      want(v.is_string(), "an object path");
      // The target may not be built yet, so only its path is kept for resolve(). The instance note
      // is joined on now because instance_note will have changed by then. The component's address
      // stays good, as its object holds it through a unique_ptr.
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
      // The file's list replaces the component's default entries rather than adding to them.
      list.clear();
      for (size_t i = 0; i < v.size(); ++i) {
        const std::string l = label + "[" + std::to_string(i) + "]";
        if (v[i].is_null()) {
          // A null keeps its slot, so positions match the file: ["A", null, "B"] gives three
          // entries with the middle one empty.
          list.push_back(nullptr);
          continue;
        }
        if (!v[i].is_string()) fail(obj, l, "expected a template name, got " + describe(v[i]));
        list.push_back(find_template(v[i].get<std::string>(), obj, l));
      }
      break;
    }
    case FieldType::Choice: {
      // A value that is not a text shares -1 with an unknown word, so both end in the one message
      // that lists the choices.
      const int i = v.is_string() ? f.choice_index(v.get_ref<const std::string&>()) : -1;
      if (i < 0)
        fail(obj, label,
             "expected one of " + f.choice_words() + ", got " +
                 (v.is_string() ? "\"" + v.get<std::string>() + "\"" : describe(v)));
      f.set_choice(c, i);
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

const Template* SceneBuilder::find_template(const std::string& name, const std::string& obj,
                                            const std::string& label) const {
  // With a library, the name must be in it. Without one, template_exists decides, and a known name
  // still returns null, so callers must not take null for a failure: a missing template throws.
  if (templates) {
    if (const Template* t = templates->find(name)) return t;
  } else if (template_exists && template_exists(name)) {
    return nullptr;  // validating the library itself: only the name matters
  }
  fail(obj, label, "no template named '" + name + "'");
}

std::shared_ptr<Object> SceneBuilder::build_one(const json& j, Object* parent, const std::string& parent_path,
                                                const std::string& where) {
  if (!j.is_object()) fail(where, "", "expected an object description, got " + describe(j));
  if (!j.contains("name") || !j["name"].is_string()) fail(where, "name", "every object needs a text name");
  const std::string name = j["name"].get<std::string>();
  if (name.empty() || name.find('/') != std::string::npos)
    fail(where, "name", "a name must be non-empty and have no '/'");
  const std::string path = parent ? parent_path + "/" + name : name;
  auto o = std::make_shared<Object>(name);
  // Listed at once, because tree.all is what unique_name() and run_checks() go through, and the
  // parent's own link to the child does not own it.
  tree.all.push_back(o);
  // Linked before the fields are read, because set_parent() rewrites the local position and
  // rotation to hold the world pose. Linked afterwards, a given position of (1,0,0) under a plain
  // parent at (5,0,0) would turn into (-4,0,0).
  if (parent) o->set_parent(parent);
  // Keys are matched strictly, so a misspelt one stops the load instead of being ignored. The
  // three skipped here are handled outside this loop.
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
      // Only earlier entries are compared, so the later one gets the blame: with the same type at
      // 0 and 2, the error is at components[2] and names components[0].
      if (info->one_per_object)
        for (size_t k = 0; k < i; ++k)
          if (cs[k].is_object() && cs[k].value("type", json()) == type)
            fail(path, at + ".type",
                 type + " may be on an object once, and components[" + std::to_string(k) + "] is one already");
      auto c = info->factory();
      // Taken before the move, which empties c. The component itself stays where it is, so the
      // reference also serves set_field() and the later check.
      Component& ref = *c;
      o->attach(std::move(c), info);
      for (auto& [key, v] : cj.items()) {
        if (key == "type") continue;
        const FieldInfo* f = info->field(key);
        if (!f) fail(path, type + "." + key, "unknown field of " + type);
        set_field(ref, *f, v, path, type + "." + key);
      }
      // Validation waits until the tree is complete, and the path takes its instance note along,
      // as instance_note will have moved on.
      checks.push_back({&ref, path + instance_note, type});
    }
  }
  // Only the shape is checked here; build() counts on it when it walks the list.
  if (j.contains("children") && !j["children"].is_array())
    fail(path, "children", "expected a list, got " + describe(j["children"]));
  return o;
}

void SceneBuilder::claim_single(const std::string& type, const std::string& label, const std::string& field) {
  // emplace() leaves an existing entry untouched, so on a repeat the iterator still gives the
  // first holder for the message.
  auto [it, fresh] = singles.emplace(type, label + instance_note);
  if (!fresh) fail(label, field, type + " may be on one object of a scene only, and '" + it->second + "' has it");
}

Object* SceneBuilder::from_roots(const std::string& p) const {
  const size_t slash = p.find('/');
  const std::string head = p.substr(0, slash);
  // Without a slash, npos + 1 wraps to 0, so this also turns away an empty path. For "Cam/" the
  // slash is at 3, and 4 equals the size.
  if (slash + 1 == p.size()) return nullptr;  // "Cam/": a trailing slash names no object
  for (auto& r : tree.roots)
    if (r->name() == head) {
      if (slash == std::string::npos) return r.get();
      // A root that lacks the rest of the path does not end the search, since a later root of the
      // same name may have it.
      if (Object* o = r->find_child(p.substr(slash + 1))) return o;
    }
  // Object names cannot contain '/', so this fallback only helps a bare name; a longer path finds
  // nothing here.
  return unique_name(p);
}

std::shared_ptr<Object> SceneBuilder::build(const json& j, Object* parent, const std::string& where) {
  // One description still to be built. It points into its JSON document rather than copying it, so
  // that document must outlive the stack.
  struct Pending {
    const json* j;
    Object* parent;
    std::string parent_path, where;
    int depth;
    std::string note;  // the instance the entry came from, for messages
  };
  // Instance documents, kept while their objects are built (a deque keeps them in place).
  std::deque<json> expanded;
  // The loop overwrites instance_note with each entry's own. The caller's is put back at the end,
  // which build_top() needs between the objects of a group.
  const std::string outer_note = instance_note;
  std::shared_ptr<Object> top;
  std::vector<Pending> stack{{&j, parent, parent ? parent->path() : std::string(), where, 1, instance_note}};
  while (!stack.empty()) {
    Pending p = std::move(stack.back());
    stack.pop_back();
    // The starting object counts as depth 1, and the test comes before anything is built for the
    // entry.
    if (p.depth > kMaxObjectDepth)
      fail(p.where, "children",
           "objects nest more than " + std::to_string(kMaxObjectDepth) + " deep (a child of a child of ...)");
    // The entry popped before may have come from another instance, or from none, so the note is
    // set afresh each time.
    instance_note = p.note;
    const json* doc = p.j;
    if (is_instance(*doc)) {
      expanded.push_back(expand_child_instance(*doc, p.where));
      doc = &expanded.back();
      // Handed on to the children pushed below, so their messages name the instance too and an
      // instance among them is refused.
      p.note = instance_note;
    }
    auto o = build_one(*doc, p.parent, p.parent_path, p.where);
    // The first entry popped is the one asked for; the rest are its descendants.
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

// Run once the possible targets exist. The first reference that fails throws, so reaching the end
// means all were bound, and clearing the list keeps a later call from binding them again.
void SceneBuilder::resolve(const std::function<Object*(const std::string&)>& lookup) {
  for (auto& r : refs) {
    Object* target = lookup(r.target);
    if (!target) fail(r.object_path, r.field_label, "no object at '" + r.target + "'");
    if (!r.field->ref_component.empty() && !target->find_component(r.field->ref_component))
      fail(r.object_path, r.field_label, "object '" + r.target + "' has no " + r.field->ref_component + " component");
    // bind() has the last word: a false result means the object was found but does not suit the
    // field.
    if (!r.field->bind(*r.component, target))
      fail(r.object_path, r.field_label, "object '" + r.target + "' lacks the component this field needs");
  }
  refs.clear();
}

Object* SceneBuilder::unique_name(const std::string& name) const {
  Object* found = nullptr;
  for (auto& o : tree.all)
    if (o->name() == name) {
      // A second match makes the name ambiguous, which callers see the same way as a name not
      // found.
      if (found) return nullptr;
      found = o.get();
    }
  return found;
}

// Expects j to have passed is_instance(), as build() ensures.
json SceneBuilder::expand_child_instance(const json& j, const std::string& where) {
  if (!j["instance"].is_string()) fail(where, "instance", "expected a template name, got " + describe(j["instance"]));
  const std::string name = j["instance"].get<std::string>();
  if (!templates) fail(where, "instance", "instances belong in scene files, not in templates");
  const TemplateEntry* t = templates->find_entry(name);
  if (!t) fail(where, "instance", "no template named '" + name + "'");
  if (t->group_)
    fail(where, "instance",
         "template '" + name + "' places several objects, so it goes in a scene's objects list, not among children");
  // A note already set means this entry lies inside an instance, so expansion goes one level deep
  // and templates cannot expand each other without end.
  if (!instance_note.empty()) fail(where, "instance", "an instance's template may not hold instances");
  json doc = expand_instance(j, t->doc_, t->params_, file, where);
  std::string note = " (instance of '" + name + "' at " + where;
  // The replace handler swaps invalid UTF-8 for a substitute character; the default one would
  // throw while the message text is being made.
  if (j.contains("params")) note += ", params " + j["params"].dump(-1, ' ', false, json::error_handler_t::replace);
  // Set last, since the test above needs the old value and fail() adds the note to whatever it
  // reports.
  instance_note = note + ")";
  return doc;
}

std::vector<std::shared_ptr<Object>> SceneBuilder::build_top(const json& j, const std::string& where) {
  const TemplateEntry* t = nullptr;
  if (is_instance(j) && j["instance"].is_string() && templates)
    t = templates->find_entry(j["instance"].get<std::string>());
  // Only a known group is handled below. Plain objects, single-object instances and faulty
  // instance entries go to build(), which reports what is wrong with them.
  if (!t || !t->group_) return {build(j, nullptr, where)};
  const std::string name = t->name_;
  const json doc = expand_instance(j, t->doc_, t->params_, file, where);
  std::string note = " (instance of '" + name + "' at " + where;
  if (j.contains("params")) note += ", params " + j["params"].dump(-1, ' ', false, json::error_handler_t::replace);
  // Set before the objects are built, so each one carries the group's note, and an instance inside
  // the group is refused by the check in expand_child_instance().
  instance_note = note + ")";
  std::vector<std::shared_ptr<Object>> out;
  // A reference into doc, which stays alive until the last object is built; build() keeps pointers
  // into it while it works.
  const json& objs = doc["objects"];
  for (size_t i = 0; i < objs.size(); ++i)
    out.push_back(build(objs[i], nullptr, where + "/objects[" + std::to_string(i) + "]"));
  // Otherwise errors in the scene's next entries would be put down to this group.
  instance_note.clear();
  return out;
}

}  // namespace dh::engine
