/*
 * Turns a scene's list of layer names into numbered layers and checks the scene against them.
 * CollisionLayers::read() builds the table, where a name's position is both its layer number and
 * its bit in a mask. check_collision_layers() then walks the scene's components and, through a
 * queue, those of the templates they refer to, and stops at the first bad name with a LoadError.
 */
#include "engine/scene/layers.h"

#include <set>

#include "platform/catalogue.h"
#include "platform/layer_mask.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace dh::engine {

using nlohmann::json;

namespace {

constexpr const char* kEvery = "all";

void check_mask(const LayerMask& mask, const CollisionLayers& layers, const std::string& file,
                const std::string& object, const std::string& field) {
  uint32_t bits = 0;
  std::string unknown;
  if (layers.mask(mask.names, &bits, &unknown)) return;
  // mask() reports the first unknown name by its text, so its position is searched for again to
  // name the entry, as in "mask[1]".
  size_t at = 0;
  while (at < mask.names.size() && mask.names[at] != unknown) ++at;
  throw LoadError(file, object, field + "[" + std::to_string(at) + "]",
                  "no layer '" + unknown + "' in the scene's settings.layers (known: " + layers.known() + ", or all)");
}

}  // namespace

CollisionLayers::CollisionLayers() : names_{"default"} {}

CollisionLayers CollisionLayers::read(const json& settings, const std::string& file) {
  CollisionLayers out;
  // A scene without the list gets the table with "default" alone.
  if (!settings.is_object() || !settings.contains("layers")) return out;
  const json& list = settings["layers"];
  if (!list.is_array()) throw LoadError(file, "", "settings.layers", "expected a list of layer names");
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string field = "settings.layers[" + std::to_string(i) + "]";
    if (!list[i].is_string() || list[i].get<std::string>().empty())
      throw LoadError(file, "", field, "expected a layer name (a non-empty text)");
    const std::string name = list[i].get<std::string>();
    if (name == kEvery) throw LoadError(file, "", field, "'all' stands for every layer in a mask; name it otherwise");
    if (name == "default" && i == 0) continue;  // may be listed first, where it is anyway
    // The table already holds "default", so this also catches it anywhere but first in the list.
    if (out.index(name) >= 0)
      throw LoadError(file, "", field, "layer '" + name + "' is named twice (\"default\" is always layer 0)");
    if (int(out.names_.size()) == kMaxLayers)
      throw LoadError(
          file, "", field,
          "more layers than the physics keeps: at most " + std::to_string(kMaxLayers) + ", \"default\" included");
    out.names_.push_back(name);
  }
  return out;
}

int CollisionLayers::index(std::string_view name) const {
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return int(i);
  return -1;
}

// *bits is written only on success; an empty list gives 0, no layer at all.
bool CollisionLayers::mask(const std::vector<std::string>& names, uint32_t* bits, std::string* unknown) const {
  uint32_t out = 0;
  for (const std::string& n : names) {
    if (n == kEvery) {
      // No early return: names after "all" are still checked, so a misspelt one is reported.
      out = kAllLayers;
      continue;
    }
    const int i = index(n);
    if (i < 0) {
      if (unknown) *unknown = n;
      return false;
    }
    // With layers default, floor, zombie, the names default and zombie give 1 | 4 = 5.
    out |= uint32_t(1) << i;
  }
  *bits = out;
  return true;
}

std::string CollisionLayers::known() const {
  std::string s;
  for (const std::string& n : names_) s += (s.empty() ? "" : ", ") + n;
  return s;
}

void check_collision_layers(const LoadedScene& scene, const std::string& file, const TemplateLibrary& templates) {
  const CollisionLayers layers = CollisionLayers::read(scene.settings, file);
  std::vector<const Template*> queue;
  std::set<const Template*> seen;
  auto walk = [&](const StagedTree& tree, const std::string& prefix) {
    for (const auto& o : tree.all) {
      for (const auto& owned : o->components()) {
        Component* c = owned.get();
        const auto* col = dynamic_cast<const Collider*>(c);
        if (col && layers.index(col->layer) < 0)
          throw LoadError(
              file, prefix + o->path(), "Collider.layer",
              "no layer '" + col->layer + "' in the scene's settings.layers (known: " + layers.known() + ")");
        const ComponentInfo* info = c->info();
        // A component without a description has no fields to read; if it is a collider, its layer
        // was checked above.
        if (!info) continue;
        for (const FieldInfo& f : info->fields) {
          if (f.type == FieldType::Layers) {
            check_mask(*static_cast<const LayerMask*>(f.address(*c)), layers, file, prefix + o->path(),
                       info->name + "." + f.name);
          } else if (f.type == FieldType::Template) {
            // The set takes each template once, so templates that name each other in a circle
            // still let the walk end.
            if (const Template* t = *static_cast<const Template**>(f.address(*c)); t && seen.insert(t).second)
              queue.push_back(t);
          } else if (f.type == FieldType::TemplateList) {
            for (const Template* t : *static_cast<std::vector<const Template*>*>(f.address(*c)))
              if (t && seen.insert(t).second) queue.push_back(t);
          }
        }
      }
    }
  };
  walk(scene.tree, "");
  // walk() adds to the queue while it is being drained, so templates named by templates are
  // reached as well.
  while (!queue.empty()) {
    const Template* t = queue.back();
    queue.pop_back();
    walk(templates.instantiate(*t), "template " + t->name() + ": ");
  }
}

}  // namespace dh::engine
