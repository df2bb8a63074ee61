#pragma once
// Inside the navigation backend: what building, baking and querying a navmesh share (the
// bake's layout, the tile limits, Recast and Detour ownership, the mesh itself). Only the
// nav_*.cpp files include this.

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>
#include <RecastAlloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/io/fnv.h"
#include "engine/navigation/nav_world.h"

namespace dh::engine::nav {

// Bump when the bake layout or the build pipeline changes: old bakes then fail the hash
// check and get rebuilt.
constexpr uint32_t kBakeVersion = 3;
constexpr std::array<uint8_t, 4> kBakeMagic{'D', 'H', 'N', 'V'};
// magic, version, hash, payload size, payload checksum
constexpr std::size_t kBakeHeaderSize = 4 + 4 + 8 + 4 + 8;

// A level wider or deeper than one tile's cells is built tile by tile (Recast's tiled build):
// memory stays that of one tile, and no tile comes near Detour's 16-bit vertex indices.
constexpr int kTileCells = 1024;    // cells along each side of a tile: the shipped levels are one tile
constexpr int kMaxTiles = 1024;     // tiles of one mesh (64 at most within kMaxCells; more only for long thin levels)
constexpr int kMaxCells = 1 << 24;  // cells of a whole level (4096 x 4096): a build of a few seconds
// Cells under all the triangles' footprints together (each triangle fills its own): two boxes
// as large as the largest level, or any number of ordinary ones. About 6 s of rasterizing.
constexpr int64_t kMaxFootprintCells = int64_t(1) << 27;
// Recast turns each walkable outline into polygons in time that grows as the cube of its
// corners (it triangulates the outline, then tries every pair of its polygons for each
// merge): 340 corners take 0.2 s, 738 take 1.9 s, 1428 take 14 s, and the 7000 of a floor
// packed with 2000 small crates took longer than we waited (200 s). The obstacles an area holds
// are part of its outline, so a single outline may have kMaxOutlineCorners corners (about
// 5 s), and a tile's outlines together may cost
// kMaxOutlineWork outlines of that size. The shipped levels' largest outline has 66.
constexpr int kMaxOutlineCorners = 1024;
constexpr double kMaxOutlineWork = 2;

constexpr unsigned short kWalkFlag = 1;  // every polygon: the default filter skips flagless ones
constexpr int kQueryNodes = 2048;
constexpr int kMaxPathPolys = 256;
inline const float kAgentSearchExtents[3] = {2.0f, 4.0f, 2.0f};  // world units

inline uint64_t checksum(const uint8_t* data, std::size_t n) {
  Fnv f;
  f.bytes(data, n);
  return f.h;
}

inline void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline void put_u64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline uint32_t get_u32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}
inline uint64_t get_u64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

[[noreturn]] inline void fail(const std::string& what) { throw std::runtime_error("navmesh: " + what); }

inline bool finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Recast reports why a stage failed through its context's log.
class BuildContext : public rcContext {
 public:
  BuildContext() : rcContext(true) {}
  std::string last_error;

 protected:
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    if (category == RC_LOG_ERROR) last_error.assign(msg, std::size_t(std::max(len, 0)));
  }
};

struct RecastFree {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
  void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
  void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
  void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <class T>
using RecastPtr = std::unique_ptr<T, RecastFree>;

struct DetourFree {
  void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
  void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
  void operator()(dtCrowd* p) const { dtFreeCrowd(p); }
};
template <class T>
using DetourPtr = std::unique_ptr<T, DetourFree>;

inline std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t(3); }

/// "" when the tile is one Detour may be given, else what is wrong with it. multi: the tile
/// is one of several.
std::string check_tile(const uint8_t* data, std::size_t size, bool multi);

}  // namespace dh::engine::nav

namespace dh::engine {

using namespace nav;

struct NavMesh::Impl {
  DetourPtr<dtNavMesh> mesh;
  DetourPtr<dtNavMeshQuery> query;
  dtQueryFilter filter;
  uint64_t hash = 0;

  std::vector<const dtMeshTile*> tiles() const {
    std::vector<const dtMeshTile*> out;
    const dtNavMesh* m = mesh.get();
    for (int i = 0; m && i < m->getMaxTiles(); ++i)
      if (const dtMeshTile* t = m->getTile(i); t && t->header) out.push_back(t);
    return out;
  }
  const dtMeshTile* tile() const {
    const auto all = tiles();
    return all.empty() ? nullptr : all.front();
  }

  void finish(uint64_t h) {
    query.reset(dtAllocNavMeshQuery());
    if (!query || dtStatusFailed(query->init(mesh.get(), kQueryNodes))) fail("out of memory");
    hash = h;
  }

  // A mesh of one tile. Takes ownership of data (allocated with dtAlloc) whatever happens.
  static std::unique_ptr<Impl> from_tile(unsigned char* data, int size, uint64_t hash) {
    auto impl = std::make_unique<Impl>();
    impl->mesh.reset(dtAllocNavMesh());
    if (!impl->mesh) {
      dtFree(data);
      fail("out of memory");
    }
    if (dtStatusFailed(impl->mesh->init(data, size, DT_TILE_FREE_DATA))) {
      dtFree(data);  // a tile that failed to load isn't owned by the mesh
      fail("Detour refused the tile");
    }
    impl->finish(hash);
    return impl;
  }

  // A mesh of several tiles. Takes ownership of every tile's data whatever happens.
  static std::unique_ptr<Impl> from_tiles(const dtNavMeshParams& params,
                                          std::vector<std::pair<unsigned char*, int>> data, uint64_t hash) {
    auto impl = std::make_unique<Impl>();
    impl->mesh.reset(dtAllocNavMesh());
    size_t added = 0;
    bool ok = impl->mesh && dtStatusSucceed(impl->mesh->init(&params));
    for (; ok && added < data.size(); ++added)
      ok = dtStatusSucceed(impl->mesh->addTile(data[added].first, data[added].second, DT_TILE_FREE_DATA, 0, nullptr));
    if (!ok) {
      // The tile that failed, and those never offered, are still ours.
      for (size_t i = added == 0 ? 0 : added - 1; i < data.size(); ++i) dtFree(data[i].first);
      fail(impl->mesh ? "Detour refused a tile (two at one place, or more polygons than a tile may hold)"
                      : "out of memory");
    }
    impl->finish(hash);
    return impl;
  }

  dtPolyRef nearest(const float* p, const float* extents, float* out) const {
    dtPolyRef ref = 0;
    if (dtStatusFailed(query->findNearestPoly(p, extents, &filter, &ref, out))) return 0;
    return ref;
  }
};

}  // namespace dh::engine
