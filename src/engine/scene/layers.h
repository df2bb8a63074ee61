#pragma once
// Collision layers as scene data. A scene names its layers in settings.layers; "default"
// (layer 0) is always there. A Collider says which layer it is on ("layer") and which layers it
// meets ("mask", "all" for every layer); two colliders meet when each one's mask holds the
// other's layer. Names are checked when the scene loads, for the scene's own colliders and for
// those of every template the scene can spawn.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/scene_loader.h"

namespace dh::engine {

class CollisionLayers {
 public:
  /// Only "default".
  CollisionLayers();
  /// Reads settings.layers (a list of names); throws LoadError naming the file and the field
  /// for a name that is not a text, a duplicate, a reserved one ("all") or one layer too many.
  static CollisionLayers read(const nlohmann::json& settings, const std::string& file);

  /// The layer's number, -1 when the scene has no such layer.
  int index(std::string_view name) const;
  /// One bit per layer named ("all": every layer). False, with the first unknown name in
  /// *unknown, when a name is not a layer of the scene.
  bool mask(const std::vector<std::string>& names, uint32_t* bits, std::string* unknown) const;
  const std::vector<std::string>& names() const { return names_; }
  /// "default, floor, zombie": for messages.
  std::string known() const;

 private:
  std::vector<std::string> names_;
};

/// Checks the layer of every Collider and every layer-mask field (a Collider's mask, a query's
/// mask on a game component) of the scene, and of the templates its components can spawn
/// (template fields, followed through templates that name templates).
/// Throws LoadError naming the file, the object (for a template's: "template NAME/...") and
/// the field.
void check_collision_layers(const LoadedScene& scene, const std::string& file, const TemplateLibrary& templates);

}  // namespace dh::engine
