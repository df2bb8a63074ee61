// The surfaces laid on built-in shapes: asphalt, an arena's stone tiles and a brick wall, made
// in code (no image files to ship) as one texture array with mipmaps, so the grain stays calm
// in the distance instead of shimmering.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/render/gl_api.h"
#include "engine/render/renderer.h"

namespace dh::engine {

namespace {

constexpr int kSize = 256;  // pixels a side; the shader repeats a tile every 3 to 4 world units

uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

float random01(uint32_t x, uint32_t y, uint32_t seed) { return float(hash(x, y, seed) & 0xffffff) / float(0xffffff); }

// Smooth value noise that tiles across the texture's edges, with `cells` cells a side.
float noise(float x, float y, int cells, uint32_t seed) {
  const float fx = x * float(cells) / kSize, fy = y * float(cells) / kSize;
  const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
  const float tx = fx - float(x0), ty = fy - float(y0);
  auto at = [&](int cx, int cy) {
    return random01(uint32_t((cx % cells + cells) % cells), uint32_t((cy % cells + cells) % cells), seed);
  };
  const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return a + (b - a) * sy;
}

void put(std::vector<unsigned char>& px, int x, int y, float r, float g, float b) {
  unsigned char* p = &px[size_t(y * kSize + x) * 4];
  p[0] = static_cast<unsigned char>(std::clamp(r, 0.0f, 1.0f) * 255.0f + 0.5f);
  p[1] = static_cast<unsigned char>(std::clamp(g, 0.0f, 1.0f) * 255.0f + 0.5f);
  p[2] = static_cast<unsigned char>(std::clamp(b, 0.0f, 1.0f) * 255.0f + 0.5f);
  p[3] = 255;
}

void asphalt(std::vector<unsigned char>& px) {
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Fine grit over broad worn patches, with a light stone here and there.
      const float patches = noise(float(x), float(y), 4, 1) * 0.14f + noise(float(x), float(y), 16, 2) * 0.08f;
      const float grit = random01(uint32_t(x), uint32_t(y), 3) * 0.12f;
      const float stone = random01(uint32_t(x), uint32_t(y), 4) > 0.985f ? 0.12f : 0.0f;
      const float v = 0.66f + patches + grit + stone;
      put(px, x, y, v, v, v * 1.02f);
    }
}

void arena(std::vector<unsigned char>& px) {
  const int tile = kSize / 4;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const int tx = x / tile, ty = y / tile, lx = x % tile, ly = y % tile;
      const bool grout = lx < 2 || ly < 2;
      const float shade = 0.78f + random01(uint32_t(tx), uint32_t(ty), 5) * 0.14f;
      const float grain = noise(float(x), float(y), 32, 6) * 0.1f + random01(uint32_t(x), uint32_t(y), 7) * 0.05f;
      const float v = grout ? 0.5f : shade + grain;
      put(px, x, y, v * 1.03f, v, v * 0.95f);
    }
}

void wall(std::vector<unsigned char>& px) {
  const int row = kSize / 8, brick = kSize / 4;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const int r = y / row;
      const int bx = (x + (r % 2) * brick / 2) % kSize;
      const bool mortar = y % row < 3 || bx % brick < 3;
      const float shade = 0.76f + random01(uint32_t(bx / brick), uint32_t(r), 8) * 0.18f;
      const float grain = noise(float(x), float(y), 32, 9) * 0.08f;
      if (mortar)
        put(px, x, y, 0.95f, 0.93f, 0.9f);
      else
        put(px, x, y, (shade + grain) * 1.04f, shade + grain, (shade + grain) * 0.94f);
    }
}

}  // namespace

void Renderer::make_surfaces() {
  std::vector<unsigned char> px(size_t(kSize) * kSize * 4);
  glGenTextures(1, &surfaces_);
  glBindTexture(GL_TEXTURE_2D_ARRAY, surfaces_);
  glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, kSize, kSize, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  void (*makers[])(std::vector<unsigned char>&) = {asphalt, arena, wall};
  for (int layer = 0; layer < 3; ++layer) {
    makers[layer](px);
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, layer, kSize, kSize, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  }
  glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
  // One mip level a pixel, not a blend of two: the grain hides the step between levels, and a
  // software renderer reads half the texels.
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
  // Asphalt is read through this instead, at the nearest texel of the nearest level (see
  // reads_nearest_texel).
  glGenSamplers(1, &grit_sampler_);
  glSamplerParameteri(grit_sampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
  glSamplerParameteri(grit_sampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glSamplerParameteri(grit_sampler_, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glSamplerParameteri(grit_sampler_, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Models without a texture of their own sample plain white.
  const unsigned char white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_texture_);
  glBindTexture(GL_TEXTURE_2D, white_texture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace dh::engine
