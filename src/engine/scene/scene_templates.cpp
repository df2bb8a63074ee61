// The template library: every template of scenes/templates/ read, taken apart and validated once
// at start-up, then copied on each spawn.

#include <algorithm>
#include <filesystem>
#include <set>

#include "engine/scene/scene_builder.h"

namespace dh::engine {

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
  SceneBuilder b;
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
  StagedTree t = build_template(
      *e, this, [this, &e](std::string_view n) { return n == e->name_ || find(n) != nullptr; },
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
    StagedTree t = build_template(
        *e, nullptr, [&names](std::string_view n) { return names.count(n) > 0; }, textures_checked_here(*e, root_));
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

}  // namespace dh::engine
