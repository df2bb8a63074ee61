#pragma once
// Scene files and templates: JSON in, validated object trees out. Everything is checked against
// the component catalogue before anything becomes live, so a broken file starts nothing.

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/scene.h"

namespace dh {

/// A load error naming the file, the object path and the field.
class LoadError : public std::runtime_error {
 public:
  LoadError(std::string file, std::string object, std::string field, const std::string& message);
  const std::string& file() const { return file_; }
  const std::string& object() const { return object_; }
  const std::string& field() const { return field_; }

 private:
  std::string file_, object_, field_;
};

/// An on-screen control: a rectangle with a caption that calls operations on press and release.
struct ScreenControl {
  std::string name;
  Rect rect;                        ///< pixels relative to the anchor corner
  std::string anchor = "top-left";  ///< top-left, top-right, bottom-left, bottom-right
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
  nlohmann::json settings = nlohmann::json::object();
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

/// Parses a JSON file (a regular file of at most kMaxTextFileBytes), throwing LoadError naming
/// the file when it can't be read, on a syntax error or on nesting too deep to be a scene.
nlohmann::json read_json_file(const std::string& path);
/// The same for text already in memory; file names it in errors.
nlohmann::json parse_json_text(const std::string& text, const std::string& file);

}  // namespace dh
