#pragma once
// Strict JSON reading for every file the game takes in: bounded size and depth, no key given
// twice, and every fault a LoadError naming the file.

#include <nlohmann/json.hpp>
#include <string>

namespace dh::engine {

/// Levels of objects under one root in a scene (a root is level 1). Real scenes use a handful.
inline constexpr int kMaxObjectDepth = 64;
/// Levels of JSON lists and objects in any file we read: the object levels (two each: the
/// object and its "children" list) with room for the fields inside.
inline constexpr int kMaxJsonDepth = 2 * kMaxObjectDepth + 16;

/// Parses a JSON file (a regular file of at most kMaxTextFileBytes), throwing LoadError naming
/// the file when it can't be read, on a syntax error or on nesting too deep to be a scene.
nlohmann::json read_json_file(const std::string& path);
/// The same for text already in memory; file names it in errors.
nlohmann::json parse_json_text(const std::string& text, const std::string& file);

}  // namespace dh::engine
