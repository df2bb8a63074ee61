#pragma once
// A scene's own settings ("settings" in a scene file): one table of the keys, read once when the
// scene loads into plain values. The loader checks them through it, the schema describes them
// from it, and the renderer and physics read the values, never the JSON.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/math.h"

namespace dh::engine {

/// The settings the engine uses, as read from a scene file; unset ones keep the engine's defaults.
struct SceneSettings {
  std::optional<Color> clear;       ///< the picture's colour where there is no camera
  std::optional<Color> sky_top;     ///< the sky straight up
  std::optional<Color> sky_bottom;  ///< the sky at the horizon (and the fog's colour)
  bool grid = false;                ///< a ground grid at y = 0
  std::optional<Vec3> gravity;      ///< world units per second squared
};

/// One key of the table.
struct SceneSettingInfo {
  enum class Kind { Colour, Vector3, Flag, Sky, Object, Layers };
  const char* name;
  Kind kind;
  const char* doc;  ///< "" for none
  /// Where the value goes, by kind (Sky fills both sky colours; Object and Layers are read by
  /// their own systems).
  std::optional<Color> SceneSettings::*colour = nullptr;
  std::optional<Vec3> SceneSettings::*vec3 = nullptr;
  bool SceneSettings::*flag = nullptr;
};

/// Every key a scene's settings may hold, in the order messages list them.
const std::vector<SceneSettingInfo>& scene_setting_table();

/// Checks a scene's "settings" object against the table and reads it; throws LoadError naming
/// the file and the key. The navmesh's and layers' own keys are checked by navigation and by the
/// collision layers.
SceneSettings read_scene_settings(const nlohmann::json& v, const std::string& file);

/// The JSON Schema of a scene's "settings" object.
nlohmann::json scene_settings_schema();

}  // namespace dh::engine
