#pragma once
// The built-in meshes (cube, sphere, capsule, cylinder, plane, cone) built in code, and what the
// mesh pass needs to send them: the per-instance attributes and the view frustum that culls them.
// Engine-internal to render/.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/render/render_frame.h"

namespace dh::engine {

// Built-in meshes: position and normal per vertex, centred on the origin, one unit across.
struct MeshData {
  std::vector<float> vertices;  // x y z nx ny nz
  std::vector<uint32_t> indices;

  uint32_t add(Vec3 p, Vec3 n) {
    const uint32_t i = static_cast<uint32_t>(vertices.size() / 6);
    vertices.insert(vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
    return i;
  }
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { indices.insert(indices.end(), {a, b, c, a, c, d}); }
};

/// The vertices and triangles of one built-in mesh.
MeshData make_mesh(render::Mesh mesh);

// The three builds of the mesh program, so that a pixel pays only for what its surface needs:
// a plain colour samples no texture, and only the road runs the lane paint.
enum class MeshShading { Plain, Surface, Lane };
constexpr int kMeshShadings = 3;
/// The program a mesh instance is drawn with. An emissive mesh glows in its own colour only.
inline MeshShading mesh_shading(const render::MeshInstance& m) {
  if (m.emissive || m.material <= 0) return MeshShading::Plain;
  return m.material == 2 ? MeshShading::Lane : MeshShading::Surface;
}

/// Whether a mesh's surface is read at its nearest texel instead of a blend of four. Asphalt
/// (and the road laid on it) is grit without edges and looks the same either way, and it is
/// most of a street's pixels: a software renderer then reads one texel a pixel instead of four.
/// The arena's grout and the wall's mortar are lines, which would step, so they stay blended.
inline bool reads_nearest_texel(const render::MeshInstance& m) { return m.material == 1 || m.material == 2; }

// Per-instance attributes: model matrix, normal matrix, colour, emissive flag, material.
constexpr int kInstanceFloats = 16 + 9 + 4 + 1 + 1;
/// Appends one instance's attributes (kInstanceFloats floats) to out.
void append_instance(std::vector<float>& out, const render::MeshInstance& m);

// The six planes of a view-projection (Gribb and Hartmann), for culling bounding spheres.
struct Frustum {
  Vec4 planes[6];
  explicit Frustum(const Mat4& m) {
    const Mat4 t = glm::transpose(m);
    planes[0] = t[3] + t[0];
    planes[1] = t[3] - t[0];
    planes[2] = t[3] + t[1];
    planes[3] = t[3] - t[1];
    planes[4] = t[3] + t[2];
    planes[5] = t[3] - t[2];
    for (Vec4& p : planes) p /= std::max(glm::length(Vec3(p)), 1e-12f);
  }
  /// Whether a sphere (world units) is at least partly inside.
  bool touches(Vec3 c, float r) const {
    for (const Vec4& p : planes)
      if (glm::dot(Vec3(p), c) + p.w < -r) return false;
    return true;
  }
};

}  // namespace dh::engine
