#include "engine/render/model_culling.h"

#include <cstring>
#include <numeric>
#include <unordered_map>

namespace dh::engine {

namespace {

struct PositionKey {
  uint32_t x, y, z;
  bool operator==(const PositionKey&) const = default;
};

struct PositionHash {
  size_t operator()(const PositionKey& k) const {
    return size_t(k.x) * 73856093u ^ size_t(k.y) * 19349663u ^ size_t(k.z) * 83492791u;
  }
};

PositionKey key_of(Vec3 p) {
  // + 0.0f turns -0 into +0: the same place whatever the sign of a zero.
  const float c[3] = {p.x + 0.0f, p.y + 0.0f, p.z + 0.0f};
  PositionKey k{};
  std::memcpy(&k.x, &c[0], 4);
  std::memcpy(&k.y, &c[1], 4);
  std::memcpy(&k.z, &c[2], 4);
  return k;
}

uint32_t find(std::vector<uint32_t>& parent, uint32_t t) {
  while (parent[t] != t) t = parent[t] = parent[parent[t]];
  return t;
}

}  // namespace

std::vector<uint8_t> closed_surface_triangles(const std::vector<Vec3>& positions, const uint32_t* indices,
                                              size_t count) {
  const size_t triangles = count / 3;
  std::vector<uint8_t> out(triangles, 0);
  // Each vertex's corner: one per place.
  std::unordered_map<PositionKey, uint32_t, PositionHash> places;
  std::vector<uint32_t> corner(count);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t v = indices[i];
    if (v >= positions.size()) return out;  // not a list over these positions: nothing is closed
    corner[i] = places.try_emplace(key_of(positions[v]), uint32_t(places.size())).first->second;
  }
  auto degenerate = [&](size_t t) {
    const uint32_t a = corner[t * 3], b = corner[t * 3 + 1], c = corner[t * 3 + 2];
    return a == b || b == c || c == a;
  };
  // Every directed edge, and how many triangles run along it that way.
  struct Edge {
    uint32_t uses = 0, triangle = 0;
  };
  std::unordered_map<uint64_t, Edge> edges;
  edges.reserve(count);
  auto edge_key = [](uint32_t a, uint32_t b) { return uint64_t(a) << 32 | b; };
  for (size_t t = 0; t < triangles; ++t) {
    if (degenerate(t)) continue;
    for (int k = 0; k < 3; ++k) {
      Edge& e = edges[edge_key(corner[t * 3 + k], corner[t * 3 + (k + 1) % 3])];
      ++e.uses;
      e.triangle = uint32_t(t);
    }
  }
  // A surface is the triangles joined across their edges. It is closed and consistently wound
  // when each edge is run once each way: once by a triangle and once back by its neighbour.
  std::vector<uint32_t> parent(triangles);
  std::iota(parent.begin(), parent.end(), 0u);
  std::vector<uint8_t> open(triangles, 0);
  for (size_t t = 0; t < triangles; ++t) {
    if (degenerate(t)) continue;
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = corner[t * 3 + k], b = corner[t * 3 + (k + 1) % 3];
      const auto twin = edges.find(edge_key(b, a));
      if (edges[edge_key(a, b)].uses != 1 || twin == edges.end() || twin->second.uses != 1) {
        open[t] = 1;
        continue;
      }
      parent[find(parent, uint32_t(t))] = find(parent, twin->second.triangle);
    }
  }
  // Wound outward: the volume it encloses, summed from its faces, is positive.
  std::vector<double> volume(triangles, 0.0);
  for (size_t t = 0; t < triangles; ++t) {
    if (degenerate(t)) continue;
    const uint32_t root = find(parent, uint32_t(t));
    if (open[t]) open[root] = 1;
    const Vec3 a = positions[indices[t * 3]], b = positions[indices[t * 3 + 1]], c = positions[indices[t * 3 + 2]];
    volume[root] += double(glm::dot(a, glm::cross(b, c)));
  }
  for (size_t t = 0; t < triangles; ++t) {
    if (degenerate(t)) {
      out[t] = 1;
      continue;
    }
    const uint32_t root = find(parent, uint32_t(t));
    out[t] = !open[root] && volume[root] > 0.0;
  }
  return out;
}

}  // namespace dh::engine
