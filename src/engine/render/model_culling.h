#pragma once
// Which of a model's triangles may be drawn with their back faces culled. A figure's arms, legs
// and props are closed surfaces: seen from outside, their front faces hide every back face, so
// culling those changes no pixel and saves a software renderer the other half of the
// triangles. Capes, hats and faces are open sheets seen from both sides: they are drawn whole.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/math.h"

namespace dh::engine {

/// One number a position: the same for positions at the same place, so the corners a texture
/// seam splits into several vertices are one corner.
std::vector<uint32_t> corners_by_place(const std::vector<Vec3>& positions);

/// One flag a triangle of `indices` (count a multiple of 3, over `positions` and their
/// `corners`): 1 where the triangle lies on a closed surface wound outward (counter-clockwise
/// seen from outside), 0 on an open, non-manifold or inward-wound one. Triangles with two
/// corners in one place cover nothing and count as closed.
std::vector<uint8_t> closed_surface_triangles(const std::vector<Vec3>& positions, const std::vector<uint32_t>& corners,
                                              const uint32_t* indices, size_t count);

}  // namespace dh::engine
