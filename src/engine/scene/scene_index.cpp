// The scene table, scenes/index.json: which file each scene index loads, and the first scene.

#include <cstdint>
#include <limits>

#include "engine/io/json_file.h"
#include "engine/io/strict_values.h"
#include "engine/scene/scene_loader.h"

namespace dh::engine {

using nlohmann::json;

std::map<int, std::string> load_scene_index(const std::string& path, int* first) {
  json j = read_json_file(path);
  if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_object())
    throw LoadError(path, "", "scenes", "expected {\"first\": N, \"scenes\": {\"N\": \"file.json\"}}");
  for (auto& [k, v] : j.items())
    if (k != "first" && k != "scenes")
      throw LoadError(path, "", k, "unknown field of the scene table (known: first, scenes)");
  std::map<int, std::string> out;
  std::map<int, std::string> written;  // each index as its key was written, to name a repeat
  for (auto& [k, v] : j["scenes"].items()) {
    const auto index = parse_whole(k, 0, std::numeric_limits<int32_t>::max());
    if (!index)
      throw LoadError(path, "", "scenes." + k,
                      "scene indices are " + whole_range_words(0, std::numeric_limits<int32_t>::max()));
    const int n = int(*index);
    // "7" and "007" are the same index: one would replace the other unseen.
    if (const auto [it, fresh] = written.emplace(n, k); !fresh)
      throw LoadError(path, "", "scenes." + k,
                      "scene " + std::to_string(n) + " is given twice (also as \"" + it->second + "\")");
    if (!v.is_string()) throw LoadError(path, "", "scenes." + k, "expected a file name");
    const std::string f = v.get<std::string>();
    if (f.find("..") != std::string::npos || (!f.empty() && f[0] == '/'))
      throw LoadError(path, "", "scenes." + k, "scene files must stay inside the scenes folder");
    out[n] = f;
  }
  const auto f = json_whole(j.value("first", json(0)), 0, std::numeric_limits<int32_t>::max());
  if (!f || !out.count(int(*f))) throw LoadError(path, "", "first", "the first scene must be an index of the table");
  if (first) *first = int(*f);
  return out;
}

}  // namespace dh::engine
