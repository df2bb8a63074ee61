// The files the renderer reads: the GUI fonts, checked before Dear ImGui bakes them, and the GUI
// box textures, loaded on first use and cached (a failed load too, so it is logged once).

#include <imgui.h>
#include <stb/stb_image.h>
#include <stb/stb_truetype.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/render/gl_api.h"
#include "engine/render/renderer.h"
#include "engine/render/textures.h"

namespace dh::engine {

std::string check_font_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot be read";
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < 12) return "is not a TrueType font (" + std::to_string(data.size()) + " bytes)";
  const int offset = stbtt_GetFontOffsetForIndex(data.data(), 0);
  stbtt_fontinfo info;
  if (offset < 0 || !stbtt_InitFont(&info, data.data(), offset)) return "is not a TrueType font";
  if (stbtt_FindGlyphIndex(&info, 'A') == 0) return "has no Latin letters";
  return {};
}

void Renderer::add_fonts(ImFontAtlas& atlas) {
  namespace fs = std::filesystem;
  // The game's own copy first, then the system's (the fonts-dejavu-core package).
  const std::string candidates[] = {asset_root_ + "/fonts/DejaVuSans.ttf",
                                    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
  std::string path;
  std::error_code ec;
  for (const std::string& c : candidates) {
    if (!fs::exists(c, ec)) continue;
    // A broken font file would stop Dear ImGui when it builds its atlas: check it first.
    if (const std::string why = check_font_file(c); !why.empty()) {
      report("font " + c + " " + why + "; skipping it");
      continue;
    }
    path = c;
    break;
  }
  fonts_.clear();
  if (path.empty()) {
    report("no usable DejaVuSans.ttf (looked for " + candidates[0] + " and " + candidates[1] +
           "); using Dear ImGui's built-in font");
    fonts_.push_back({13.0f, atlas.AddFontDefault()});
    return;
  }
  // A few baked sizes; text is drawn at the exact size asked for, scaled down from the nearest
  // larger bake so it stays sharp. The largest covers full-screen headlines (up to 110 pixels).
  for (float size : {16.0f, 24.0f, 36.0f, 60.0f, 112.0f}) {
    ImFontConfig config;
    config.OversampleH = size > 60 ? 1 : 2;
    if (ImFont* font = atlas.AddFontFromFileTTF(path.c_str(), size, &config)) fonts_.push_back({size, font});
  }
  if (fonts_.empty()) fonts_.push_back({13.0f, atlas.AddFontDefault()});
}

ImFont* Renderer::font_for(float pixels) const {
  if (fonts_.empty()) return nullptr;
  for (const auto& [size, font] : fonts_)
    if (size >= pixels - 0.01f) return font;
  return fonts_.back().second;
}

const Renderer::Texture& Renderer::texture(const std::string& name) {
  auto it = textures_.find(name);
  if (it != textures_.end()) return it->second;
  Texture& tex = textures_[name];
  // Scene loads refuse such a name; one set in play is drawn as the placeholder, never read
  // from outside the textures folder.
  if (const std::string bad = texture_name_problem(name); !bad.empty()) {
    report("texture \"" + name + "\" not loaded (" + bad + "); drawing a placeholder");
    return tex;
  }
  const std::string path = asset_root_ + "/textures/" + name + ".png";
  int w = 0, h = 0, channels = 0;
  unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
  if (!pixels) {
    // Logged once: the failed load is cached like a good one.
    report("texture " + path + " not loaded (" +
           std::string(stbi_failure_reason() ? stbi_failure_reason() : "unknown") + "); drawing a placeholder");
    return tex;
  }
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGenTextures(1, &tex.id);
  glBindTexture(GL_TEXTURE_2D, tex.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  stbi_image_free(pixels);
  return tex;
}

}  // namespace dh::engine
