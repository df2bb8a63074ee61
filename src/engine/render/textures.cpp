#include "engine/render/textures.h"

#include <stb/stb_image.h>

#include <filesystem>

#include "engine/io/input_file.h"

namespace dh::engine {

std::string texture_name_problem(std::string_view name) {
  if (name.find_first_of("/\\") != std::string_view::npos || name.find("..") != std::string_view::npos)
    return "a texture is named by its file name in assets/textures/, without '/', '\\' or '..'";
  return {};
}

std::string texture_file(std::string_view name) { return "assets/textures/" + std::string(name) + ".png"; }

std::string check_texture(const std::string& root, std::string_view name) {
  if (std::string bad = texture_name_problem(name); !bad.empty()) return bad + ", got \"" + std::string(name) + "\"";
  const std::string file = texture_file(name);
  const std::string path = (std::filesystem::path(root) / file).string();
  // Regular and readable first: stb would open a FIFO and wait on it for ever.
  if (const std::string why = check_input_file(path); !why.empty())
    return why == "no such file" ? "no texture " + file : "texture " + file + " cannot be read: " + why;
  // The header is enough to tell an image from a misnamed or truncated-to-nothing file; the
  // renderer decodes the pixels when it first draws it.
  int w = 0, h = 0, channels = 0;
  if (!stbi_info(path.c_str(), &w, &h, &channels)) {
    const char* why = stbi_failure_reason();
    return "texture " + file + " is not an image (" + std::string(why ? why : "unknown format") + ")";
  }
  return {};
}

}  // namespace dh::engine
