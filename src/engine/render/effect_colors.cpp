#include "engine/render/effect_colors.h"

#include <cctype>
#include <string>

namespace dh::engine {

std::optional<Color> color_from_name(std::string_view name) {
  if (const size_t clone = name.find("(Clone)"); clone != std::string_view::npos) name = name.substr(0, clone);
  const size_t cut = name.rfind('_');
  std::string part(cut == std::string_view::npos ? name : name.substr(cut + 1));
  for (char& c : part) c = char(std::tolower(static_cast<unsigned char>(c)));
  // Longer words first, so "darkorange" is not read as "orange" and "purpleblue" as purple.
  static const std::pair<const char*, Color> words[] = {
      {"darkorange", {0.85f, 0.35f, 0.05f, 1}}, {"orange", {1.0f, 0.55f, 0.1f, 1}}, {"purple", {0.7f, 0.3f, 1.0f, 1}},
      {"yellow", {1.0f, 0.9f, 0.2f, 1}},        {"green", {0.3f, 1.0f, 0.35f, 1}},  {"white", {1, 1, 1, 1}},
      {"blue", {0.2f, 0.55f, 1.0f, 1}},         {"cyan", {0.2f, 0.95f, 1.0f, 1}},   {"pink", {1.0f, 0.45f, 0.75f, 1}},
      {"red", {1.0f, 0.15f, 0.1f, 1}},
  };
  size_t best = std::string::npos;
  std::optional<Color> found;
  for (const auto& [word, color] : words) {
    const size_t at = part.find(word);
    // The first colour in the name wins; at one place the longer word (listed first) does.
    if (at != std::string::npos && (best == std::string::npos || at < best)) {
      best = at;
      found = color;
    }
  }
  return found;
}

}  // namespace dh::engine
