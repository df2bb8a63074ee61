#pragma once
// Scene files and templates: JSON in, validated object trees out. Everything is checked against
// the component catalogue before anything becomes live, so a broken file starts nothing.

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/io/json_file.h"
#include "engine/io/load_error.h"
#include "engine/scene/scene_settings.h"
#include "platform/object.h"
#include "platform/scene.h"

namespace dh::engine {

/// An on-screen control: a rectangle with a caption that calls operations on press and release.
struct ScreenControl {
  std::string name;
  Rect rect;  ///< pixels relative to the anchor corner
  Anchor anchor = Anchor::TopLeft;
  std::string caption;
  std::string key;  ///< desktop key that presses it ("" for none)
  struct Target {
    Ref<Object> object;
    Component* component = nullptr;
    std::string operation;
    std::string text;  ///< "path/Component.op" as written
  };
  std::vector<Target> on_press, on_release;
  bool pressed = false;
  int touch_id = -1;  ///< the touch holding it, -1 for none (or the key)
  /// The rectangle on a screen of w x h pixels (top-left origin).
  Rect placed(int w, int h) const;
};

/// A staged object tree: not yet live. roots in file order; all lists every object in tree order.
struct StagedTree {
  std::vector<std::shared_ptr<Object>> roots;
  std::vector<std::shared_ptr<Object>> all;
};

class TemplateEntry;

/// Every template of scenes/templates/, parsed and validated once.
class TemplateLibrary {
 public:
  /// root: the project folder; scenes and templates name textures under its assets/textures/.
  explicit TemplateLibrary(std::string root = ".");
  ~TemplateLibrary();
  const std::string& root() const { return root_; }
  /// Loads and validates every *.json in the folder (throws LoadError).
  void load_folder(const std::string& folder);
  /// Adds one template from JSON (tests build templates in code).
  const Template& add(const nlohmann::json& object_json, const std::string& file);
  /// A template to spawn or to name in a Template field; nullptr for one with parameters.
  const Template* find(std::string_view name) const;
  /// Any template by name, with parameters or without (scene instances name these).
  const TemplateEntry* find_entry(std::string_view name) const;
  /// How many templates there are, with parameters or without.
  size_t size() const;
  /// A staged copy of the template.
  StagedTree instantiate(const Template& t) const;
  /// Every template without parameters (the spawnable ones), by name.
  std::vector<const Template*> all() const;

 private:
  std::string root_;
  std::map<std::string, std::unique_ptr<TemplateEntry>, std::less<>> entries_;
};

struct LoadedScene {
  std::string name;
  nlohmann::json settings = nlohmann::json::object();  ///< as written; navigation and layers read their parts
  SceneSettings values;                                ///< the engine's settings, read once at load
  StagedTree tree;
  std::vector<ScreenControl> controls;
};

/// Reads and validates a scene file; nothing becomes live (throws LoadError). Textures its
/// fields name are looked for under templates.root().
LoadedScene load_scene_file(const std::string& path, const TemplateLibrary& templates);
LoadedScene load_scene_json(const nlohmann::json& doc, const std::string& file, const TemplateLibrary& templates);

/// Reads scenes/index.json: scene index -> file (relative to the scenes folder), and the first
/// scene.
std::map<int, std::string> load_scene_index(const std::string& path, int* first);

}  // namespace dh::engine
