// Scene files: the document's own fields and settings; the objects go through the builder
// (scene_builder.cpp), templates through the library (scene_templates.cpp), the on-screen controls
// through screen_controls.cpp and the scene table through scene_index.cpp.

#include "engine/scene/scene_loader.h"

#include <algorithm>
#include <string>

#include "engine/io/strict_values.h"
#include "engine/scene/layers.h"
#include "engine/scene/scene_builder.h"
#include "engine/scene/scene_settings.h"

namespace dh::engine {

// Top-level fields are checked first, then every object is built, and only then are references
// resolved, so an object may refer to one that stands later in the list.
LoadedScene load_scene_json(const json& doc, const std::string& file, const TemplateLibrary& templates) {
  if (!doc.is_object()) throw LoadError(file, "", "", "a scene file is a JSON object");
  LoadedScene out;
  SceneBuilder b;
  b.file = file;
  b.templates = &templates;
  b.texture_root = templates.root();
  for (auto& [key, v] : doc.items()) {
    if (key == "name") {
      if (!v.is_string()) throw LoadError(file, "", key, "expected a text");
      out.name = v.get<std::string>();
    } else if (key == "settings") {
      out.values = read_scene_settings(v, file);
      out.settings = v;
    } else if (key != "objects" && key != "controls" && key != "$schema") {
      throw LoadError(file, "", key, "unknown scene field (known: name, settings, objects, controls)");
    }
  }
  if (doc.contains("objects")) {
    const json& objs = doc["objects"];
    if (!objs.is_array()) throw LoadError(file, "", "objects", "expected a list");
    // The index is the entry's place in the file, not among the roots: one entry may add several
    // roots, and later entries still keep their written number in messages.
    for (size_t i = 0; i < objs.size(); ++i)
      for (auto& o : b.build_top(objs[i], "objects[" + std::to_string(i) + "]")) b.tree.roots.push_back(std::move(o));
  }
  auto lookup = [&](const std::string& p) -> Object* { return b.from_roots(p); };
  b.resolve(lookup);
  b.run_checks();
  // The temporary scene copies the tree's shared pointers, not its objects, and leaves b.tree
  // filled for the controls below.
  check_collision_layers(LoadedScene{out.name, out.settings, out.values, b.tree, {}}, file, templates);
  if (doc.contains("controls")) out.controls = read_screen_controls(doc["controls"], file, b, lookup);
  // Moved last, since reading the controls still uses the builder and its lookup.
  out.tree = std::move(b.tree);
  return out;
}

LoadedScene load_scene_file(const std::string& path, const TemplateLibrary& templates) {
  return load_scene_json(read_json_file(path), path, templates);
}

}  // namespace dh::engine
