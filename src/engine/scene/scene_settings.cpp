/*
 * Reads a scene's settings object into typed values and describes the same object as a JSON
 * Schema, both driven by one static table. Each row pairs a key with a kind, and the kind picks
 * the check and, for simple values, the member the result is stored in. A new key of an existing
 * simple kind therefore needs just a row and a member, while a new kind needs a case in both
 * switches. Reading stops with a LoadError at the first bad key or value.
 */
#include "engine/scene/scene_settings.h"

#include <algorithm>

#include "engine/io/load_error.h"
#include "engine/io/strict_values.h"
#include "engine/scene/layers.h"

namespace dh::engine {

using nlohmann::json;
using Kind = SceneSettingInfo::Kind;

namespace {

constexpr double kColourLimit = 1000;   // colour components (1 is full; more only brightens)
constexpr double kGravityLimit = 1000;  // world units per second squared (Earth's is 9.81)
constexpr const char* kColourWords = "a colour [r, g, b] or [r, g, b, a]";

// lo to hi numbers, each finite and within limit, or a LoadError naming field f.
void check_numbers(const json& x, size_t lo, size_t hi, const std::string& file, const std::string& f, const char* what,
                   double limit) {
  // The array test comes first, so size and elements are examined only on a real list.
  if (!x.is_array() || x.size() < lo || x.size() > hi ||
      !std::all_of(x.begin(), x.end(), [](const json& e) { return e.is_number(); }))
    throw LoadError(file, "", f, std::string("expected ") + what);
  // The limit applies in both directions, so a colour component may be negative, down to -1000.
  for (const json& e : x)
    if (!json_real(e, -limit, limit))
      throw LoadError(file, "", f,
                      "each number must be finite, from " + std::to_string(-limit) + " to " + std::to_string(limit));
}

Color colour(const json& x, const std::string& file, const std::string& f) {
  check_numbers(x, 3, 4, file, f, kColourWords, kColourLimit);
  // A missing fourth number means full alpha: [1, 0.5, 0] becomes (1, 0.5, 0, 1).
  return {x[0].get<float>(), x[1].get<float>(), x[2].get<float>(), x.size() > 3 ? x[3].get<float>() : 1.0f};
}

// Built from the table, so the error message follows any change to the rows: "clear, sky, grid,
// ...".
std::string known_keys() {
  std::string out;
  for (const SceneSettingInfo& s : scene_setting_table()) out += (out.empty() ? "" : ", ") + std::string(s.name);
  return out;
}

}  // namespace

// A Colour, Vector3 or Flag row must set the member pointer of its kind, because
// read_scene_settings goes through it without a null test. The nullptr entries only skip earlier
// pointers to reach the right one.
const std::vector<SceneSettingInfo>& scene_setting_table() {
  static const std::vector<SceneSettingInfo> table = {
      {"clear", Kind::Colour, "", &SceneSettings::clear},
      {"sky", Kind::Sky, ""},
      {"grid", Kind::Flag, "", nullptr, nullptr, &SceneSettings::grid},
      {"gravity", Kind::Vector3, "", nullptr, &SceneSettings::gravity},
      {"navmesh", Kind::Object, ""},
      {"layers", Kind::Layers, "collision layers besides \"default\" (layer 0), at most 28 in all"},
  };
  return table;
}

// Settings that don't appear keep the initial values of SceneSettings, so an empty object is
// valid.
SceneSettings read_scene_settings(const json& v, const std::string& file) {
  if (!v.is_object()) throw LoadError(file, "", "settings", "expected an object");
  SceneSettings out;
  for (auto& item : v.items()) {
    // A plain name rather than a structured binding: the lambda below captures it.
    const std::string& key = item.key();
    const json& x = item.value();
    const std::string f = "settings." + key;
    const auto& table = scene_setting_table();
    const auto row = std::find_if(table.begin(), table.end(), [&](const SceneSettingInfo& s) { return key == s.name; });
    if (row == table.end()) throw LoadError(file, "", f, "unknown scene setting (known: " + known_keys() + ")");
    switch (row->kind) {
      case Kind::Colour:
        // `->` binds tighter than `.*`, so this picks the member of `out` that the row points to.
        out.*row->colour = colour(x, file, f);
        break;
      case Kind::Vector3:
        check_numbers(x, 3, 3, file, f, "a list of 3 numbers", kGravityLimit);
        out.*row->vec3 = Vec3{x[0].get<float>(), x[1].get<float>(), x[2].get<float>()};
        break;
      case Kind::Flag:
        if (!x.is_boolean()) throw LoadError(file, "", f, "expected a bool");
        out.*row->flag = x.get<bool>();
        break;
      case Kind::Sky:
        if (!x.is_object()) throw LoadError(file, "", f, "expected {\"top\": colour, \"bottom\": colour}");
        // Either colour may be left out, and then stays unset; {"top": [0, 0, 1]} fills only
        // sky_top.
        for (auto& [k, c] : x.items()) {
          if (k != "top" && k != "bottom")
            throw LoadError(file, "", f + "." + k, "unknown sky setting (known: top, bottom)");
          (k == "top" ? out.sky_top : out.sky_bottom) = colour(c, file, f + "." + k);
        }
        break;
      case Kind::Object:
        // Only the shape is tested and nothing is stored; the content stays in the JSON that the
        // loader keeps beside these values.
        if (!x.is_object()) throw LoadError(file, "", f, "expected an object");
        break;
      case Kind::Layers:
        // Takes the whole settings object rather than this key's value. The result is dropped, so
        // the call serves only as a check.
        CollisionLayers::read(v, file);
        break;
    }
  }
  return out;
}

// Looser than read_scene_settings: the number limits aren't included, so a gravity of 2000 fits
// the schema but is refused on loading.
json scene_settings_schema() {
  // Shared by the plain colour kind and both sky colours, with 3 or 4 items as colour() accepts.
  const json colour = {{"type", "array"}, {"items", {{"type", "number"}}}, {"minItems", 3}, {"maxItems", 4}};
  json properties = json::object();
  for (const SceneSettingInfo& s : scene_setting_table()) {
    json p;
    switch (s.kind) {
      case Kind::Colour:
        p = colour;
        break;
      case Kind::Vector3:
        p = {{"type", "array"}, {"items", {{"type", "number"}}}, {"minItems", 3}, {"maxItems", 3}};
        break;
      case Kind::Flag:
        p = {{"type", "boolean"}};
        break;
      case Kind::Sky:
        p = {
            {"type", "object"}, {"properties", {{"top", colour}, {"bottom", colour}}}, {"additionalProperties", false}};
        break;
      case Kind::Object:
        p = {{"type", "object"}};
        break;
      case Kind::Layers:
        p = {{"type", "array"}, {"items", {{"type", "string"}, {"minLength", 1}}}, {"uniqueItems", true}};
        break;
    }
    // Rows with an empty doc get no description entry.
    if (*s.doc) p["description"] = s.doc;
    properties[s.name] = p;
  }
  // Refusing additional properties matches the reader, which throws on a key that has no row.
  return {{"type", "object"}, {"additionalProperties", false}, {"properties", properties}};
}

}  // namespace dh::engine
