// Scene files: the document's own fields and settings; the objects go through the builder
// (scene_builder.cpp), templates through the library (scene_templates.cpp), the on-screen controls
// through screen_controls.cpp and the scene table through scene_index.cpp.

#include "engine/scene/scene_loader.h"

#include <algorithm>
#include <string>

#include "engine/io/strict_values.h"
#include "engine/scene/layers.h"
#include "engine/scene/scene_builder.h"

namespace dh {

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
  SceneBuilder b;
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
  if (doc.contains("controls")) out.controls = read_screen_controls(doc["controls"], file, b, lookup);
  out.tree = std::move(b.tree);
  return out;
}

LoadedScene load_scene_file(const std::string& path, const TemplateLibrary& templates) {
  return load_scene_json(read_json_file(path), path, templates);
}

}  // namespace dh
