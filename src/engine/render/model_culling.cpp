#include "engine/render/model_culling.h"

#include <algorithm>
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

std::vector<uint32_t> corners_by_place(const std::vector<Vec3>& positions) {
  std::unordered_map<PositionKey, uint32_t, PositionHash> places;
  places.reserve(positions.size());
  std::vector<uint32_t> out(positions.size());
  for (size_t v = 0; v < positions.size(); ++v)
    out[v] = places.try_emplace(key_of(positions[v]), uint32_t(places.size())).first->second;
  return out;
}

std::vector<uint8_t> closed_surface_triangles(const std::vector<Vec3>& positions, const std::vector<uint32_t>& corners,
                                              const uint32_t* indices, size_t count) {
  const size_t triangles = count / 3;
  std::vector<uint8_t> out(triangles, 0);
  for (size_t i = 0; i < triangles * 3; ++i)
    if (indices[i] >= positions.size() || indices[i] >= corners.size()) return out;  // not over these: none closed
  auto corner = [&](size_t t, int k) { return corners[indices[t * 3 + size_t(k) % 3]]; };
  auto degenerate = [&](size_t t) {
    const uint32_t a = corner(t, 0), b = corner(t, 1), c = corner(t, 2);
    return a == b || b == c || c == a;
  };
  // Every directed edge with its triangle, sorted, so the triangles running along an edge one
  // way are a run and the edge's twin (the other way) is found by a search.
  struct Edge {
    uint64_t key;
    uint32_t triangle;
  };
  std::vector<Edge> edges;
  edges.reserve(triangles * 3);
  auto edge_key = [](uint32_t a, uint32_t b) { return uint64_t(a) << 32 | b; };
  for (size_t t = 0; t < triangles; ++t)
    if (!degenerate(t))
      for (int k = 0; k < 3; ++k) edges.push_back({edge_key(corner(t, k), corner(t, k + 1)), uint32_t(t)});
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.key < b.key; });
  // The triangles along an edge that way, as a range of `edges`.
  auto along = [&](uint64_t key) {
    return std::equal_range(edges.begin(), edges.end(), Edge{key, 0},
                            [](const Edge& a, const Edge& b) { return a.key < b.key; });
  };
  // A surface is the triangles joined across their edges. It is closed and consistently wound
  // when each edge is run once each way: once by a triangle and once back by its neighbour.
  std::vector<uint32_t> parent(triangles);
  std::iota(parent.begin(), parent.end(), 0u);
  std::vector<uint8_t> open(triangles, 0);
  for (size_t e = 0; e < edges.size(); ++e) {
    const uint64_t key = edges[e].key;
    const bool alone = (e == 0 || edges[e - 1].key != key) && (e + 1 == edges.size() || edges[e + 1].key != key);
    const auto [first, last] = along(key << 32 | key >> 32);
    const uint32_t t = edges[e].triangle;
    if (!alone || last - first != 1) {
      open[t] = 1;
      continue;
    }
    parent[find(parent, t)] = find(parent, first->triangle);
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
