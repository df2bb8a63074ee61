// Baked navmeshes: a bake is a file like any other. The target fixes up the header's size and
// checksum so mutations reach the tile checks, loads it with the hash it carries, and then
// uses the mesh the way the game does: nearest points, paths, a crowd walking for a while.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "engine/navigation/nav_world.h"

namespace {

uint64_t fnv(const uint8_t* p, size_t n) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}
void put(std::vector<uint8_t>& b, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using dh::engine::NavMesh;
  std::vector<uint8_t> bytes(data, data + size);
  constexpr size_t kHeader = 28;  // magic, version, hash, payload size, payload checksum
  uint64_t hash = 0;
  if (bytes.size() >= kHeader) {
    put(bytes, 16, bytes.size() - kHeader, 4);
    put(bytes, 20, fnv(bytes.data() + kHeader, bytes.size() - kHeader), 8);
    for (int i = 0; i < 8; ++i) hash |= uint64_t(bytes[8 + size_t(i)]) << (8 * i);
  }
  NavMesh mesh;
  try {
    mesh = NavMesh::load(bytes, hash);
  } catch (const std::runtime_error&) {
    return 0;
  }
  mesh.polygon_count();
  const auto tris = mesh.debug_triangles();
  const dh::Vec3 a = tris.empty() ? dh::Vec3(0.0f) : tris.front(), b = tris.empty() ? dh::Vec3(1.0f) : tris.back();
  mesh.nearest_point(a);
  mesh.find_path(a, b);
  dh::engine::NavCrowd crowd(mesh, 4);
  const int agent = crowd.add_agent(a, 0.4f, 1.8f, 3.0f, 8.0f);
  crowd.add_agent(b, 0.4f, 1.8f, 3.0f, 8.0f);
  crowd.set_destination(agent, b);
  for (int i = 0; i < 10; ++i) crowd.update(1.0f / 60.0f);
  return 0;
}
