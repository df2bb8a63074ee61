#pragma once
// A cube for the tests of how triangles are wound and culled.

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/math.h"

namespace test {

/// Appends a cube of half-size `half` around `at`, wound counter-clockwise seen from outside,
/// each face with its own four vertices (as texture seams split them): 24 corners, each with
/// its face's outward normal, and 12 triangles.
inline void add_cube(dh::Vec3 at, float half, std::vector<std::pair<dh::Vec3, dh::Vec3>>& corners,
                     std::vector<uint32_t>& indices) {
  const dh::Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int a = 0; a < 3; ++a)
    for (float side : {-1.0f, 1.0f}) {
      const dh::Vec3 n = axes[a] * side, u = axes[(a + 1) % 3] * side, v = axes[(a + 2) % 3];
      const auto first = uint32_t(corners.size());
      for (const auto& [du, dv] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
        corners.push_back({at + half * (n + u * float(du) + v * float(dv)), n});
      for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(first + k);
    }
}

}  // namespace test
