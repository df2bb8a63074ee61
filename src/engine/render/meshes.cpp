/*
 * Builds the built-in shapes as indexed triangles and flattens one instance's attributes into
 * plain floats for the mesh pass. make_mesh picks a builder, which starts from an empty MeshData,
 * adds vertices and joins the indices that add returns into triangles. Positions are repeated
 * wherever two faces meet at a hard edge, because a vertex holds a single normal. The shapes fit a
 * unit box except the capsule, which is one unit wide and two tall.
 */
#include "engine/render/meshes.h"

#include <cmath>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <numbers>

namespace dh::engine {

namespace {

using render::Mesh;

constexpr float kPi = std::numbers::pi_v<float>;

constexpr int kSegments = 16;  // around the y axis: low-poly, still round enough to read

MeshData make_cube() {
  MeshData m;
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& n : normals) {
    // u has to be perpendicular to n. The top and bottom faces take x, since a cross product with
    // the parallel y axis would be zero.
    const Vec3 u = std::abs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    const Vec3 v = glm::cross(n, u);
    const Vec3 c = n * 0.5f;
    const uint32_t a = m.add(c - u * 0.5f - v * 0.5f, n);
    const uint32_t b = m.add(c + u * 0.5f - v * 0.5f, n);
    const uint32_t d = m.add(c + u * 0.5f + v * 0.5f, n);
    const uint32_t e = m.add(c - u * 0.5f + v * 0.5f, n);
    m.quad(a, b, d, e);
  }
  return m;
}

// Rings of latitude from the top pole to the bottom one; the upper half is lifted by `stretch`
// and the lower half lowered by it, which turns a sphere into a capsule.
MeshData make_round(int rings, float stretch) {
  MeshData m;
  std::vector<std::pair<float, float>> ring_list;  // polar angle, y offset
  for (int r = 0; r <= rings / 2; ++r) ring_list.push_back({kPi * float(r) / float(rings), stretch});
  // The equator is listed again with the opposite offset, and the quads between the two copies
  // form the capsule's straight wall. With 10 rings that makes 12 entries, or 11 for a sphere.
  // This needs an even ring count, as rings / 2 must land on the equator.
  for (int r = rings / 2; r <= rings; ++r) ring_list.push_back({kPi * float(r) / float(rings), -stretch});
  if (stretch == 0) ring_list.erase(ring_list.begin() + rings / 2);  // no duplicate equator
  // The last vertex of a ring repeats the first, so s + 1 needs no wrapping.
  const uint32_t per_ring = kSegments + 1;
  for (const auto& [theta, offset] : ring_list) {
    for (int s = 0; s <= kSegments; ++s) {
      const float phi = 2 * kPi * float(s) / kSegments;
      const Vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
      m.add(n * 0.5f + Vec3(0, offset, 0), n);
    }
  }
  for (uint32_t r = 0; r + 1 < ring_list.size(); ++r) {
    for (uint32_t s = 0; s < kSegments; ++s) {
      // For r = 1 and s = 2 the corners are 19, 20, 37 and 36.
      const uint32_t a = r * per_ring + s, b = a + 1, c = a + per_ring + 1, d = a + per_ring;
      m.quad(a, b, c, d);
    }
  }
  return m;
}

// The rim gets its own vertices because the cap's flat normal differs from the side's.
void add_cap(MeshData& m, float y, Vec3 n) {
  const uint32_t centre = m.add({0, y, 0}, n);
  for (int s = 0; s < kSegments; ++s) {
    const float a0 = 2 * kPi * float(s) / kSegments, a1 = 2 * kPi * float(s + 1) / kSegments;
    const uint32_t p0 = m.add({0.5f * std::cos(a0), y, 0.5f * std::sin(a0)}, n);
    const uint32_t p1 = m.add({0.5f * std::cos(a1), y, 0.5f * std::sin(a1)}, n);
    m.indices.insert(m.indices.end(), {centre, p0, p1});
  }
}

MeshData make_cylinder() {
  MeshData m;
  for (int s = 0; s < kSegments; ++s) {
    const float a0 = 2 * kPi * float(s) / kSegments, a1 = 2 * kPi * float(s + 1) / kSegments;
    const Vec3 n0(std::cos(a0), 0, std::sin(a0)), n1(std::cos(a1), 0, std::sin(a1));
    const uint32_t a = m.add(n0 * 0.5f + Vec3(0, -0.5f, 0), n0);
    const uint32_t b = m.add(n1 * 0.5f + Vec3(0, -0.5f, 0), n1);
    const uint32_t c = m.add(n1 * 0.5f + Vec3(0, 0.5f, 0), n1);
    const uint32_t d = m.add(n0 * 0.5f + Vec3(0, 0.5f, 0), n0);
    m.quad(a, b, c, d);
  }
  add_cap(m, 0.5f, {0, 1, 0});
  add_cap(m, -0.5f, {0, -1, 0});
  return m;
}

MeshData make_cone() {
  MeshData m;
  for (int s = 0; s < kSegments; ++s) {
    const float a0 = 2 * kPi * float(s) / kSegments, a1 = 2 * kPi * float(s + 1) / kSegments;
    const float mid = 0.5f * (a0 + a1);
    // Radius 0.5 over height 1: the side leans so its normal is (cos, 0.5, sin), normalised.
    auto side = [](float a) { return glm::normalize(Vec3(std::cos(a), 0.5f, std::sin(a))); };
    const uint32_t p0 = m.add({0.5f * std::cos(a0), -0.5f, 0.5f * std::sin(a0)}, side(a0));
    const uint32_t p1 = m.add({0.5f * std::cos(a1), -0.5f, 0.5f * std::sin(a1)}, side(a1));
    // The tip has no single normal, so each segment adds its own apex facing the segment's middle.
    const uint32_t apex = m.add({0, 0.5f, 0}, side(mid));
    m.indices.insert(m.indices.end(), {p0, p1, apex});
  }
  add_cap(m, -0.5f, {0, -1, 0});
  return m;
}

MeshData make_plane() {
  MeshData m;
  const Vec3 n(0, 1, 0);
  m.quad(m.add({-0.5f, 0, -0.5f}, n), m.add({0.5f, 0, -0.5f}, n), m.add({0.5f, 0, 0.5f}, n),
         m.add({-0.5f, 0, 0.5f}, n));
  return m;
}

}  // namespace

MeshData make_mesh(Mesh mesh) {
  switch (mesh) {
    case Mesh::Cube:
      return make_cube();
    case Mesh::Sphere:
      return make_round(10, 0);
    case Mesh::Capsule:
      return make_round(10, 0.5f);
    case Mesh::Cylinder:
      return make_cylinder();
    case Mesh::Plane:
      return make_plane();
    case Mesh::Cone:
      return make_cone();
  }
  return make_cube();
}

void append_instance(std::vector<float>& out, const render::MeshInstance& m) {
  // The inverse transpose keeps normals perpendicular under uneven scale: stretching x by 2
  // multiplies a normal's x by 0.5. It needs a model matrix without a zero scale.
  const glm::mat3 normal_matrix = glm::inverseTranspose(glm::mat3(m.model));
  const float* model = glm::value_ptr(m.model);
  const float* nm = glm::value_ptr(normal_matrix);
  // The order and the total of 31 floats must agree with kInstanceFloats.
  out.insert(out.end(), model, model + 16);
  out.insert(out.end(), nm, nm + 9);
  out.insert(out.end(),
             {m.color.r, m.color.g, m.color.b, m.color.a, m.emissive ? 1.0f : 0.0f, static_cast<float>(m.material)});
}

}  // namespace dh::engine
