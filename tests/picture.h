#pragma once
// A screenshot read back for pixel checks.

#include <stb/stb_image.h>

#include <array>
#include <string>
#include <vector>

namespace test {

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  std::array<int, 3> at(int x, int y) const {
    const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

/// The PNG as RGB; empty when it can't be read.
inline Picture load_png(const std::string& path) {
  Picture p;
  int n = 0;
  unsigned char* data = stbi_load(path.c_str(), &p.w, &p.h, &n, 3);
  if (data) p.rgb.assign(data, data + size_t(p.w) * size_t(p.h) * 3);
  stbi_image_free(data);
  return p;
}

}  // namespace test
