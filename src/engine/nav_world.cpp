#include "engine/nav_world.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace dh::engine {

namespace {

// Bump when the bake layout or the build pipeline changes: old bakes then fail the hash
// check and get rebuilt.
constexpr uint32_t kBakeVersion = 1;
constexpr std::array<uint8_t, 4> kBakeMagic{'D', 'H', 'N', 'V'};
// magic, version, hash, payload size, payload checksum
constexpr std::size_t kBakeHeaderSize = 4 + 4 + 8 + 4 + 8;

constexpr unsigned short kWalkFlag = 1;  // every polygon: the default filter skips flagless ones
constexpr int kQueryNodes = 2048;
constexpr int kMaxPathPolys = 256;
const float kAgentSearchExtents[3] = {2.0f, 4.0f, 2.0f};  // world units

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

struct Fnv {
  uint64_t h = kFnvOffset;
  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= kFnvPrime;
    }
  }
  template <class T>
  void value(const T& v) {
    bytes(&v, sizeof v);
  }
};

uint64_t checksum(const uint8_t* data, std::size_t n) {
  Fnv f;
  f.bytes(data, n);
  return f.h;
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void put_u64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
uint32_t get_u32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}
uint64_t get_u64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("navmesh: " + what); }

bool finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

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

std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t(3); }

// dtNavMesh::addTile trusts the counts in a tile's header and every index inside it. A bake
// is input like any file, so before Detour sees it we check that the counts add up to the
// size and that every index points inside its array.
std::string check_tile(const uint8_t* data, std::size_t size) {
  if (size < sizeof(dtMeshHeader)) return "tile smaller than its header";
  const auto* h = reinterpret_cast<const dtMeshHeader*>(data);
  if (h->magic != DT_NAVMESH_MAGIC) return "tile has a wrong magic";
  if (h->version != DT_NAVMESH_VERSION) return "tile has a wrong Detour version";
  constexpr int kMaxCount = 1 << 20;
  const int counts[] = {h->polyCount,       h->vertCount,      h->maxLinkCount, h->detailMeshCount,
                        h->detailVertCount, h->detailTriCount, h->bvNodeCount,  h->offMeshConCount};
  for (int c : counts)
    if (c < 0 || c > kMaxCount) return "tile has an out-of-range count";
  if (h->x != 0 || h->y != 0 || h->layer != 0) return "tile is not the single tile of a mesh";
  if (h->polyCount < 1 || h->vertCount < 3 || h->maxLinkCount < 1) return "tile has no polygons";
  if (h->offMeshConCount != 0 || h->offMeshBase != h->polyCount) return "tile has off-mesh connections";
  if (h->detailMeshCount != h->polyCount) return "tile's detail mesh doesn't match its polygons";
  if (h->polyCount > 0xffff || h->vertCount > 0xffff) return "tile is too large";
  if (!finite3(h->bmin) || !finite3(h->bmax) || !(h->bmax[0] > h->bmin[0]) || !(h->bmax[1] >= h->bmin[1]) ||
      !(h->bmax[2] > h->bmin[2]))
    return "tile has bad bounds";
  constexpr float kMaxCoord = 1e6f;  // world units; far beyond any level
  for (int k = 0; k < 3; ++k)
    if (std::abs(h->bmin[k]) > kMaxCoord || std::abs(h->bmax[k]) > kMaxCoord) return "tile has bad bounds";
  auto sane = [](float v) { return std::isfinite(v) && v >= 0 && v <= 100; };  // world units
  if (!sane(h->walkableHeight) || !sane(h->walkableRadius) || !sane(h->walkableClimb))
    return "tile has bad agent settings";
  // The bounding volumes are quantised to 16 bits across the tile.
  if (!std::isfinite(h->bvQuantFactor) || !(h->bvQuantFactor > 0)) return "tile has a bad quantisation factor";
  for (int k = 0; k < 3; ++k)
    if (!(h->bvQuantFactor * (h->bmax[k] - h->bmin[k]) < 65535.0f)) return "tile has a bad quantisation factor";

  const std::size_t verts_at = align4(sizeof(dtMeshHeader));
  const std::size_t polys_at = verts_at + align4(sizeof(float) * 3 * std::size_t(h->vertCount));
  const std::size_t links_at = polys_at + align4(sizeof(dtPoly) * std::size_t(h->polyCount));
  const std::size_t dmeshes_at = links_at + align4(sizeof(dtLink) * std::size_t(h->maxLinkCount));
  const std::size_t dverts_at = dmeshes_at + align4(sizeof(dtPolyDetail) * std::size_t(h->detailMeshCount));
  const std::size_t dtris_at = dverts_at + align4(sizeof(float) * 3 * std::size_t(h->detailVertCount));
  const std::size_t bv_at = dtris_at + align4(4 * std::size_t(h->detailTriCount));
  const std::size_t end = bv_at + align4(sizeof(dtBVNode) * std::size_t(h->bvNodeCount));
  if (end != size) return "tile size doesn't match its header";

  // Vertices lie inside the tile's bounds (with a margin for the detail mesh's heights).
  auto inside = [h](const float* v) {
    for (int k = 0; k < 3; ++k)
      if (!std::isfinite(v[k]) || v[k] < h->bmin[k] - 1.0f || v[k] > h->bmax[k] + 1.0f) return false;
    return true;
  };
  const auto* verts = reinterpret_cast<const float*>(data + verts_at);
  for (int i = 0; i < h->vertCount; ++i)
    if (!inside(verts + 3 * i)) return "tile has a vertex outside its bounds";
  const auto* dverts = reinterpret_cast<const float*>(data + dverts_at);
  for (int i = 0; i < h->detailVertCount; ++i)
    if (!inside(dverts + 3 * i)) return "tile has a detail vertex outside its bounds";

  const auto* polys = reinterpret_cast<const dtPoly*>(data + polys_at);
  const auto* dmeshes = reinterpret_cast<const dtPolyDetail*>(data + dmeshes_at);
  const auto* dtris = data + dtris_at;
  for (int i = 0; i < h->polyCount; ++i) {
    const dtPoly& p = polys[i];
    if (p.vertCount < 3 || p.vertCount > DT_VERTS_PER_POLYGON) return "tile has a polygon with a bad vertex count";
    if (p.getType() != DT_POLYTYPE_GROUND) return "tile has a polygon of an unknown type";
    for (int j = 0; j < p.vertCount; ++j) {
      if (p.verts[j] >= h->vertCount) return "tile has a polygon vertex out of range";
      const unsigned short nei = p.neis[j];
      // A single tile has no edges shared with other tiles.
      if (nei & DT_EXT_LINK) return "tile has a link to another tile";
      if (nei != 0 && nei - 1 >= h->polyCount) return "tile has a neighbour out of range";
    }
    const dtPolyDetail& d = dmeshes[i];
    if (std::size_t(d.vertBase) + d.vertCount > std::size_t(h->detailVertCount) ||
        std::size_t(d.triBase) + d.triCount > std::size_t(h->detailTriCount))
      return "tile has a detail mesh out of range";
    // Detour's closest-point search takes an edge of the polygon's outline from its detail
    // triangles without checking there is one.
    bool outline = false;
    for (int t = 0; t < d.triCount; ++t) {
      const uint8_t* tri = dtris + 4 * (std::size_t(d.triBase) + t);
      for (int k = 0; k < 3; ++k) {
        if (tri[k] >= p.vertCount + d.vertCount) return "tile has a detail triangle out of range";
        outline |= (dtGetDetailTriEdgeFlags(tri[3], k) & DT_DETAIL_EDGE_BOUNDARY) != 0;
      }
    }
    if (!outline) return "tile has a polygon without a detail outline";
  }
  // Detour walks polygons by their neighbours without a step limit (raycasts, which crowds
  // use every frame), so the neighbours must make a sound surface: every shared edge is
  // shared both ways, and every polygon is convex and wound like the others.
  double winding = 0;
  for (int i = 0; i < h->polyCount; ++i) {
    const dtPoly& p = polys[i];
    const int n = p.vertCount;
    double area = 0;
    for (int j = 0; j < n; ++j) {
      const float* a = verts + 3 * p.verts[j];
      const float* b = verts + 3 * p.verts[(j + 1) % n];
      area += double(a[0]) * b[2] - double(b[0]) * a[2];
    }
    if (area == 0 || (winding != 0 && (area > 0) != (winding > 0))) return "tile has a folded polygon";
    winding = area;
    for (int j = 0; j < n; ++j) {
      const float* a = verts + 3 * p.verts[j];
      const float* b = verts + 3 * p.verts[(j + 1) % n];
      const float* c = verts + 3 * p.verts[(j + 2) % n];
      const double turn = (double(b[0]) - a[0]) * (double(c[2]) - a[2]) - (double(c[0]) - a[0]) * (double(b[2]) - a[2]);
      if (turn != 0 && (turn > 0) != (area > 0)) return "tile has a polygon that isn't convex";
    }
    for (int j = 0; j < n; ++j) {
      if (p.neis[j] == 0) continue;
      const dtPoly& q = polys[p.neis[j] - 1];
      const unsigned short va = p.verts[j], vb = p.verts[(j + 1) % n];
      bool back = false;
      for (int k = 0; k < q.vertCount && !back; ++k)
        back = q.neis[k] == i + 1 && q.verts[k] == vb && q.verts[(k + 1) % q.vertCount] == va;
      if (!back) return "tile has a one-way neighbour";
    }
  }
  const auto* nodes = reinterpret_cast<const dtBVNode*>(data + bv_at);
  for (int i = 0; i < h->bvNodeCount; ++i) {
    const int idx = nodes[i].i;
    if (idx >= h->polyCount) return "tile has a bounding volume out of range";
    // A negative index skips a subtree: it must move forward and stay inside the tree.
    if (idx < 0 && (idx < -h->bvNodeCount || i - idx > h->bvNodeCount)) return "tile has a bad bounding volume skip";
  }
  return "";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Settings and geometry

std::string NavSettings::validate() const {
  auto positive = [](float v) { return std::isfinite(v) && v > 0; };
  auto non_negative = [](float v) { return std::isfinite(v) && v >= 0; };
  if (!positive(cell_size)) return "cell_size: must be greater than 0 (world units)";
  if (!positive(cell_height)) return "cell_height: must be greater than 0 (world units)";
  if (!positive(agent_height) || std::ceil(agent_height / cell_height) < 3)
    return "agent_height: must be at least 3 cell heights (world units)";
  if (!non_negative(agent_radius)) return "agent_radius: must be 0 or more (world units)";
  if (!non_negative(agent_max_climb)) return "agent_max_climb: must be 0 or more (world units)";
  if (!non_negative(agent_max_slope) || agent_max_slope >= 90)
    return "agent_max_slope: must be from 0 up to, not including, 90 (degrees)";
  if (!non_negative(region_min_size)) return "region_min_size: must be 0 or more (cells)";
  if (!non_negative(region_merge_size)) return "region_merge_size: must be 0 or more (cells)";
  if (!non_negative(edge_max_len)) return "edge_max_len: must be 0 or more (world units)";
  if (!positive(edge_max_error)) return "edge_max_error: must be greater than 0 (cells)";
  if (verts_per_poly < 3 || verts_per_poly > DT_VERTS_PER_POLYGON)
    return "verts_per_poly: must be from 3 to " + std::to_string(DT_VERTS_PER_POLYGON);
  if (!non_negative(detail_sample_dist)) return "detail_sample_dist: must be 0 or more (cells)";
  if (!non_negative(detail_sample_max_error)) return "detail_sample_max_error: must be 0 or more (cell heights)";
  return "";
}

void append_box(NavGeometry& g, Vec3 position, Quat rotation, Vec3 half_extents, bool walkable) {
  const uint32_t base = uint32_t(g.vertices.size());
  const Quat r = glm::normalize(rotation);
  for (int i = 0; i < 8; ++i) {
    const Vec3 local((i & 1) ? half_extents.x : -half_extents.x, (i & 2) ? half_extents.y : -half_extents.y,
                     (i & 4) ? half_extents.z : -half_extents.z);
    g.vertices.push_back(position + r * local);
  }
  // Corners of each face, going round it; the winding is fixed below so normals face out.
  static const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
  for (const auto& f : faces) {
    uint32_t q[4];
    for (int k = 0; k < 4; ++k) q[k] = base + uint32_t(f[k]);
    const Vec3 a = g.vertices[q[0]], b = g.vertices[q[1]], c = g.vertices[q[2]];
    const Vec3 face_centre = (a + c) * 0.5f;
    // Recast takes a triangle's normal as (b - a) x (c - a); flip faces that point inward.
    if (glm::dot(glm::cross(b - a, c - a), face_centre - position) < 0) std::swap(q[1], q[3]);
    g.indices.insert(g.indices.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    g.walkable.insert(g.walkable.end(), 2, walkable ? 1 : 0);
  }
}

// ---------------------------------------------------------------------------------------------
// NavMesh

struct NavMesh::Impl {
  DetourPtr<dtNavMesh> mesh;
  DetourPtr<dtNavMeshQuery> query;
  dtQueryFilter filter;
  uint64_t hash = 0;

  const dtMeshTile* tile() const {
    const dtNavMesh* m = mesh.get();
    const dtMeshTile* t = m->getTile(0);
    return t && t->header ? t : nullptr;
  }

  // Takes ownership of data (allocated with dtAlloc) whatever happens.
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
    impl->query.reset(dtAllocNavMeshQuery());
    if (!impl->query || dtStatusFailed(impl->query->init(impl->mesh.get(), kQueryNodes))) fail("out of memory");
    impl->hash = hash;
    return impl;
  }

  dtPolyRef nearest(const float* p, const float* extents, float* out) const {
    dtPolyRef ref = 0;
    if (dtStatusFailed(query->findNearestPoly(p, extents, &filter, &ref, out))) return 0;
    return ref;
  }
};

NavMesh::NavMesh() = default;
NavMesh::~NavMesh() = default;
NavMesh::NavMesh(NavMesh&&) noexcept = default;
NavMesh& NavMesh::operator=(NavMesh&&) noexcept = default;

uint64_t NavMesh::hash(const NavGeometry& geometry, const NavSettings& s) {
  Fnv f;
  f.value(kBakeVersion);
  f.value(uint64_t(geometry.vertices.size()));
  for (const Vec3& v : geometry.vertices) {
    f.value(v.x);
    f.value(v.y);
    f.value(v.z);
  }
  f.value(uint64_t(geometry.indices.size()));
  f.bytes(geometry.indices.data(), geometry.indices.size() * sizeof(uint32_t));
  f.value(uint64_t(geometry.walkable.size()));
  f.bytes(geometry.walkable.data(), geometry.walkable.size());
  for (float v : {s.cell_size, s.cell_height, s.agent_height, s.agent_radius, s.agent_max_climb, s.agent_max_slope,
                  s.region_min_size, s.region_merge_size, s.edge_max_len, s.edge_max_error})
    f.value(v);
  f.value(int32_t(s.verts_per_poly));
  f.value(s.detail_sample_dist);
  f.value(s.detail_sample_max_error);
  return f.h;
}

NavMesh NavMesh::build(const NavGeometry& geometry, const NavSettings& s) {
  if (const std::string bad = s.validate(); !bad.empty()) fail("settings: " + bad);
  const std::size_t ntris = geometry.indices.size() / 3;
  if (geometry.vertices.empty() || ntris == 0) fail("the geometry has no triangles");
  if (geometry.indices.size() % 3 != 0) fail("the geometry's index count is not a multiple of 3");
  if (geometry.walkable.size() != ntris)
    fail("the geometry has " + std::to_string(ntris) + " triangles but " + std::to_string(geometry.walkable.size()) +
         " walkable flags");
  if (geometry.vertices.size() > std::size_t(std::numeric_limits<int>::max() / 3) ||
      ntris > std::size_t(std::numeric_limits<int>::max() / 3))
    fail("the geometry is too large");
  std::vector<float> verts;
  verts.reserve(geometry.vertices.size() * 3);
  for (const Vec3& v : geometry.vertices) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) fail("the geometry has a non-finite vertex");
    verts.insert(verts.end(), {v.x, v.y, v.z});
  }
  std::vector<int> tris(geometry.indices.size());
  for (std::size_t i = 0; i < tris.size(); ++i) {
    if (geometry.indices[i] >= geometry.vertices.size())
      fail("triangle index " + std::to_string(i) + " is past the " + std::to_string(geometry.vertices.size()) +
           " vertices");
    tris[i] = int(geometry.indices[i]);
  }
  if (std::none_of(geometry.walkable.begin(), geometry.walkable.end(), [](uint8_t w) { return w != 0; }))
    fail("no triangle is marked walkable");
  const int nv = int(geometry.vertices.size());
  const int nt = int(ntris);

  rcConfig cfg{};
  cfg.cs = s.cell_size;
  cfg.ch = s.cell_height;
  cfg.walkableSlopeAngle = s.agent_max_slope;
  cfg.walkableHeight = int(std::ceil(s.agent_height / cfg.ch));
  cfg.walkableClimb = int(std::floor(s.agent_max_climb / cfg.ch));
  cfg.walkableRadius = int(std::ceil(s.agent_radius / cfg.cs));
  cfg.maxEdgeLen = int(s.edge_max_len / cfg.cs);
  cfg.maxSimplificationError = s.edge_max_error;
  cfg.minRegionArea = int(s.region_min_size * s.region_min_size);
  cfg.mergeRegionArea = int(s.region_merge_size * s.region_merge_size);
  cfg.maxVertsPerPoly = s.verts_per_poly;
  cfg.detailSampleDist = s.detail_sample_dist < 0.9f ? 0 : cfg.cs * s.detail_sample_dist;
  cfg.detailSampleMaxError = cfg.ch * s.detail_sample_max_error;
  rcCalcBounds(verts.data(), nv, cfg.bmin, cfg.bmax);
  // Room above the highest triangle for the agent to stand on it.
  cfg.bmax[1] += s.agent_height;
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  if (cfg.width <= 0 || cfg.height <= 0) fail("the geometry is flat in x or z");
  if (double(cfg.width) * cfg.height > double(1 << 26))
    fail("the geometry is too large for cell_size " + std::to_string(cfg.cs) + " (" + std::to_string(cfg.width) + "x" +
         std::to_string(cfg.height) + " cells)");

  BuildContext ctx;
  auto recast_failed = [&ctx](const char* stage) {
    fail(std::string("Recast failed to ") + stage + (ctx.last_error.empty() ? "" : ": " + ctx.last_error));
  };

  RecastPtr<rcHeightfield> solid(rcAllocHeightfield());
  if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    recast_failed("create the heightfield");
  std::vector<unsigned char> areas(ntris);
  for (std::size_t i = 0; i < ntris; ++i) areas[i] = geometry.walkable[i] ? RC_WALKABLE_AREA : RC_NULL_AREA;
  rcClearUnwalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nv, tris.data(), nt, areas.data());
  // A merge threshold of 0: where an obstacle's top meets a walkable surface, the higher one
  // decides, so a low crate never becomes walkable.
  if (!rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *solid, 0))
    recast_failed("rasterize the triangles");
  // No rcFilterLowHangingWalkableObstacles: it would let agents step onto low obstacles,
  // and obstacles are never walkable.
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

  RecastPtr<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
    recast_failed("build the compact heightfield");
  solid.reset();
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) recast_failed("erode the walkable area");
  if (!rcBuildDistanceField(&ctx, *chf)) recast_failed("build the distance field");
  if (!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) recast_failed("build regions");

  RecastPtr<rcContourSet> contours(rcAllocContourSet());
  if (!contours ||
      !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours, RC_CONTOUR_TESS_WALL_EDGES))
    recast_failed("build contours");
  RecastPtr<rcPolyMesh> pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *pmesh)) recast_failed("build the polygon mesh");
  if (pmesh->npolys == 0) fail("no walkable area is left once the agent's radius and height are applied");
  RecastPtr<rcPolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
  if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
    recast_failed("build the detail mesh");
  for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = kWalkFlag;

  dtNavMeshCreateParams params{};
  params.verts = pmesh->verts;
  params.vertCount = pmesh->nverts;
  params.polys = pmesh->polys;
  params.polyAreas = pmesh->areas;
  params.polyFlags = pmesh->flags;
  params.polyCount = pmesh->npolys;
  params.nvp = pmesh->nvp;
  params.detailMeshes = dmesh->meshes;
  params.detailVerts = dmesh->verts;
  params.detailVertsCount = dmesh->nverts;
  params.detailTris = dmesh->tris;
  params.detailTriCount = dmesh->ntris;
  params.walkableHeight = s.agent_height;
  params.walkableRadius = s.agent_radius;
  params.walkableClimb = s.agent_max_climb;
  rcVcopy(params.bmin, pmesh->bmin);
  rcVcopy(params.bmax, pmesh->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size))
    fail("Detour could not pack the mesh (" + std::to_string(pmesh->nverts) + " vertices, " +
         std::to_string(pmesh->npolys) + " polygons)");
  NavMesh out;
  out.impl_ = Impl::from_tile(data, size, hash(geometry, s));
  return out;
}

std::vector<uint8_t> NavMesh::serialize() const {
  std::vector<uint8_t> out;
  if (!impl_) return out;
  const dtMeshTile* tile = impl_->tile();
  if (!tile) return out;
  const auto* payload = static_cast<const uint8_t*>(tile->data);
  const std::size_t n = std::size_t(tile->dataSize);
  out.reserve(kBakeHeaderSize + n);
  out.insert(out.end(), kBakeMagic.begin(), kBakeMagic.end());
  put_u32(out, kBakeVersion);
  put_u64(out, impl_->hash);
  put_u32(out, uint32_t(n));
  put_u64(out, checksum(payload, n));
  out.insert(out.end(), payload, payload + n);
  return out;
}

NavMesh NavMesh::load(const std::vector<uint8_t>& bytes, uint64_t expected_hash) {
  if (bytes.size() < kBakeHeaderSize) fail("bake is truncated (" + std::to_string(bytes.size()) + " bytes)");
  const uint8_t* p = bytes.data();
  if (!std::equal(kBakeMagic.begin(), kBakeMagic.end(), p)) fail("not a navmesh bake (wrong magic)");
  if (const uint32_t version = get_u32(p + 4); version != kBakeVersion)
    fail("bake format version " + std::to_string(version) + ", expected " + std::to_string(kBakeVersion));
  if (get_u64(p + 8) != expected_hash) fail("bake is stale: its geometry hash doesn't match the scene's");
  const std::size_t n = get_u32(p + 16);
  if (bytes.size() - kBakeHeaderSize != n)
    fail("bake size is " + std::to_string(bytes.size()) + " bytes, its header says " +
         std::to_string(n + kBakeHeaderSize));
  const uint8_t* payload = p + kBakeHeaderSize;
  if (checksum(payload, n) != get_u64(p + 20)) fail("bake is corrupt (checksum mismatch)");
  if (n > std::size_t(std::numeric_limits<int>::max())) fail("bake is too large");
  // Detour wants the tile in memory of its own allocator, aligned for its structs.
  auto* data = static_cast<unsigned char*>(dtAlloc(std::max<std::size_t>(n, 1), DT_ALLOC_PERM));
  if (!data) fail("out of memory");
  std::memcpy(data, payload, n);
  if (const std::string bad = check_tile(data, n); !bad.empty()) {
    dtFree(data);
    fail("bake is corrupt: " + bad);
  }
  NavMesh out;
  out.impl_ = Impl::from_tile(data, int(n), expected_hash);
  return out;
}

uint64_t NavMesh::hash() const { return impl_ ? impl_->hash : 0; }

bool NavMesh::empty() const { return !impl_; }

std::optional<Vec3> NavMesh::nearest_point(Vec3 p, Vec3 half_extents) const {
  if (!impl_) return std::nullopt;
  const float c[3] = {p.x, p.y, p.z};
  const float e[3] = {half_extents.x, half_extents.y, half_extents.z};
  float out[3];
  if (!impl_->nearest(c, e, out)) return std::nullopt;
  return Vec3(out[0], out[1], out[2]);
}

std::vector<Vec3> NavMesh::find_path(Vec3 from, Vec3 to) const {
  std::vector<Vec3> result;
  if (!impl_) return result;
  const float a[3] = {from.x, from.y, from.z};
  const float b[3] = {to.x, to.y, to.z};
  float start[3], end[3];
  const dtPolyRef start_ref = impl_->nearest(a, kAgentSearchExtents, start);
  const dtPolyRef end_ref = impl_->nearest(b, kAgentSearchExtents, end);
  if (!start_ref || !end_ref) return result;
  dtPolyRef polys[kMaxPathPolys];
  int npolys = 0;
  if (dtStatusFailed(
          impl_->query->findPath(start_ref, end_ref, start, end, &impl_->filter, polys, &npolys, kMaxPathPolys)) ||
      npolys == 0)
    return result;
  if (polys[npolys - 1] != end_ref) impl_->query->closestPointOnPoly(polys[npolys - 1], end, end, nullptr);
  float corners[kMaxPathPolys * 3];
  int ncorners = 0;
  if (dtStatusFailed(impl_->query->findStraightPath(start, end, polys, npolys, corners, nullptr, nullptr, &ncorners,
                                                    kMaxPathPolys)))
    return result;
  for (int i = 0; i < ncorners; ++i) result.emplace_back(corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]);
  return result;
}

std::vector<Vec3> NavMesh::debug_triangles() const {
  std::vector<Vec3> out;
  if (!impl_) return out;
  const dtMeshTile* tile = impl_->tile();
  if (!tile) return out;
  for (int i = 0; i < tile->header->polyCount; ++i) {
    const dtPoly& p = tile->polys[i];
    const dtPolyDetail& d = tile->detailMeshes[i];
    for (int t = 0; t < d.triCount; ++t) {
      const unsigned char* tri = &tile->detailTris[(d.triBase + t) * 4];
      for (int k = 0; k < 3; ++k) {
        const float* v = tri[k] < p.vertCount ? &tile->verts[p.verts[tri[k]] * 3]
                                              : &tile->detailVerts[(d.vertBase + tri[k] - p.vertCount) * 3];
        out.emplace_back(v[0], v[1], v[2]);
      }
    }
  }
  return out;
}

int NavMesh::polygon_count() const {
  const dtMeshTile* tile = impl_ ? impl_->tile() : nullptr;
  return tile ? tile->header->polyCount : 0;
}

// ---------------------------------------------------------------------------------------------
// NavCrowd

struct NavCrowd::Impl {
  DetourPtr<dtCrowd> crowd;
  DetourPtr<dtNavMeshQuery> query;  // ours, for placing agents and nudging targets
  dtNavMesh* nav = nullptr;
  float max_radius = 0.5f;  // world units
  int capacity = 0;
  // The last destination looked up: a horde's chasers all head for the same point each
  // frame, and one lookup serves them all. The mesh never changes under a crowd.
  Vec3 last_target{std::numeric_limits<float>::quiet_NaN()};
  dtPolyRef last_ref = 0;
  float last_at[3] = {0, 0, 0};

  const dtCrowdAgent* agent(int i) const {
    if (!crowd || i < 0 || i >= capacity) return nullptr;
    const dtCrowdAgent* ag = crowd->getAgent(i);
    return ag->active ? ag : nullptr;
  }
  dtCrowdAgent* editable(int i) {
    if (!agent(i)) return nullptr;
    return crowd->getEditableAgent(i);
  }
  using Ptr = DetourPtr<dtCrowd>;
  static Ptr make_crowd(int max_agents, float max_radius, dtNavMesh* nav);
  dtPolyRef nearest(Vec3 p, float* out) const {
    const float c[3] = {p.x, p.y, p.z};
    dtPolyRef ref = 0;
    if (dtStatusFailed(query->findNearestPoly(c, kAgentSearchExtents, crowd->getFilter(0), &ref, out))) return 0;
    return ref;
  }
};

NavCrowd::NavCrowd(const NavMesh& mesh, int max_agents) : impl_(std::make_unique<Impl>()) {
  if (!mesh.impl_ || max_agents <= 0) return;
  dtNavMesh* nav = mesh.impl_->mesh.get();
  const dtMeshTile* tile = mesh.impl_->tile();
  // The crowd sizes its neighbour grid and placement box from the largest agent radius;
  // the mesh was eroded for its agent, so that is the radius to expect.
  impl_->nav = nav;
  impl_->max_radius = std::clamp(tile ? tile->header->walkableRadius : 0.5f, 0.1f, 5.0f);
  impl_->query.reset(dtAllocNavMeshQuery());
  if (!impl_->query || dtStatusFailed(impl_->query->init(nav, kQueryNodes))) return;
  impl_->crowd = Impl::make_crowd(max_agents, impl_->max_radius, nav);
  if (impl_->crowd) impl_->capacity = impl_->crowd->getAgentCount();  // the capacity, not the number in use
}

NavCrowd::Impl::Ptr NavCrowd::Impl::make_crowd(int max_agents, float max_radius, dtNavMesh* nav) {
  DetourPtr<dtCrowd> crowd(dtAllocCrowd());
  if (!crowd || !crowd->init(max_agents, max_radius, nav)) return nullptr;
  // Detour's "good" avoidance quality (45 velocity samples): smooth steering round 44
  // zombies at a few hundred microseconds a frame.
  dtObstacleAvoidanceParams avoid = *crowd->getObstacleAvoidanceParams(0);
  avoid.velBias = 0.5f;
  avoid.adaptiveDivs = 7;
  avoid.adaptiveRings = 2;
  avoid.adaptiveDepth = 3;
  crowd->setObstacleAvoidanceParams(0, &avoid);
  return crowd;
}

bool NavCrowd::grow(int capacity) {
  Impl& c = *impl_;
  if (!c.crowd || capacity <= c.capacity) return c.crowd != nullptr;
  Impl::Ptr bigger = Impl::make_crowd(capacity, c.max_radius, c.nav);
  if (!bigger) return false;
  // Detour hands out the lowest free slot: filling every old slot in order, the free ones
  // with stand-ins removed afterwards, keeps each agent's index.
  std::vector<int> stand_ins;
  for (int i = 0; i < c.capacity; ++i) {
    const dtCrowdAgent* old = c.crowd->getAgent(i);
    dtCrowdAgentParams params = old->params;
    if (!old->active) {
      params = dtCrowdAgentParams{};
      params.radius = 0.1f;
      params.height = 0.1f;
    }
    // A stand-in needs no place on the mesh: Detour adds it anyway, as an invalid agent.
    const float nowhere[3] = {0, 0, 0};
    const int got = bigger->addAgent(old->active ? old->npos : nowhere, &params);
    if (got != i) return false;  // cannot happen with a fresh crowd; keep the old one
    if (!old->active) {
      stand_ins.push_back(i);
      continue;
    }
    dtCrowdAgent* ag = bigger->getEditableAgent(i);
    dtVcopy(ag->npos, old->npos);
    ag->corridor.reset(old->corridor.getFirstPoly(), old->npos);
    if (old->corridor.getPathCount() > 0)
      ag->corridor.setCorridor(old->corridor.getTarget(), old->corridor.getPath(), old->corridor.getPathCount());
    ag->state = old->state;
    ag->partial = old->partial;
    ag->desiredSpeed = old->desiredSpeed;
    dtVcopy(ag->vel, old->vel);
    dtVcopy(ag->dvel, old->dvel);
    dtVcopy(ag->nvel, old->nvel);
    ag->topologyOptTime = old->topologyOptTime;
    ag->targetReplanTime = old->targetReplanTime;
    if (old->targetState == DT_CROWDAGENT_TARGET_VALID) {
      ag->targetState = old->targetState;
      ag->targetRef = old->targetRef;
      dtVcopy(ag->targetPos, old->targetPos);
      ag->targetReplan = old->targetReplan;
    } else if (old->targetState == DT_CROWDAGENT_TARGET_VELOCITY) {
      bigger->requestMoveVelocity(i, old->targetPos);
    } else if (old->targetState != DT_CROWDAGENT_TARGET_NONE && old->targetState != DT_CROWDAGENT_TARGET_FAILED &&
               old->targetRef) {
      // A path was being searched for in the old crowd's queue: ask again in this one.
      bigger->requestMoveTarget(i, old->targetRef, old->targetPos);
    }
  }
  for (int i : stand_ins) bigger->removeAgent(i);
  c.crowd = std::move(bigger);
  c.capacity = c.crowd->getAgentCount();
  return true;
}

int NavCrowd::count() const {
  int n = 0;
  for (int i = 0; i < impl_->capacity; ++i) n += impl_->crowd->getAgent(i)->active;
  return n;
}

NavCrowd::~NavCrowd() = default;

int NavCrowd::add_agent(Vec3 pos, float radius, float height, float speed, float acceleration) {
  Impl& c = *impl_;
  if (!c.crowd) return -1;
  if (!(radius > 0) || !(height > 0) || !(speed >= 0) || !(acceleration >= 0) || !std::isfinite(radius) ||
      !std::isfinite(height) || !std::isfinite(speed) || !std::isfinite(acceleration))
    return -1;
  float at[3];
  if (!c.nearest(pos, at)) return -1;
  dtCrowdAgentParams params{};
  params.radius = radius;
  params.height = height;
  params.maxAcceleration = acceleration;
  params.maxSpeed = speed;
  params.collisionQueryRange = radius * 12.0f;
  params.pathOptimizationRange = radius * 30.0f;
  params.separationWeight = 2.0f;
  params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                       DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
  params.obstacleAvoidanceType = 0;
  params.queryFilterType = 0;
  return c.crowd->addAgent(at, &params);
}

void NavCrowd::remove_agent(int agent) {
  if (impl_->agent(agent)) impl_->crowd->removeAgent(agent);
}

bool NavCrowd::active(int agent) const { return impl_->agent(agent) != nullptr; }

bool NavCrowd::set_destination(int agent, Vec3 target) {
  Impl& c = *impl_;
  dtCrowdAgent* ag = c.editable(agent);
  if (!ag) return false;
  if (!(target == c.last_target)) {
    c.last_target = target;
    c.last_ref = c.nearest(target, c.last_at);
  }
  const dtPolyRef ref = c.last_ref;
  if (!ref) return false;
  const float* at = c.last_at;
  // Chasers re-aim every frame. While the target stays in the polygon the path already ends
  // in, sliding the path's end is enough; a fresh request would throw the path away and
  // search again each frame.
  if (ag->targetState == DT_CROWDAGENT_TARGET_VALID && ref == ag->targetRef && ag->corridor.getLastPoly() == ref &&
      ag->corridor.moveTargetPosition(at, c.query.get(), c.crowd->getFilter(0))) {
    dtVcopy(ag->targetPos, ag->corridor.getTarget());
    return true;
  }
  return c.crowd->requestMoveTarget(agent, ref, at);
}

void NavCrowd::set_speed(int agent, float speed) {
  const dtCrowdAgent* ag = impl_->agent(agent);
  if (!ag || !(speed >= 0) || !std::isfinite(speed)) return;
  dtCrowdAgentParams params = ag->params;
  params.maxSpeed = speed;
  impl_->crowd->updateAgentParameters(agent, &params);
}

bool NavCrowd::set_position(int agent, Vec3 pos) {
  Impl& c = *impl_;
  dtCrowdAgent* ag = c.editable(agent);
  if (!ag) return false;
  float at[3];
  const dtPolyRef ref = c.nearest(pos, at);
  if (!ref) return false;
  // What dtCrowd::addAgent does to place an agent, keeping its slot and its destination.
  ag->corridor.reset(ref, at);
  ag->boundary.reset();
  ag->partial = false;
  ag->topologyOptTime = 0;
  ag->targetReplanTime = 0;
  ag->nneis = 0;
  ag->ncorners = 0;
  dtVset(ag->dvel, 0, 0, 0);
  dtVset(ag->nvel, 0, 0, 0);
  dtVset(ag->vel, 0, 0, 0);
  dtVcopy(ag->npos, at);
  ag->desiredSpeed = 0;
  ag->state = DT_CROWDAGENT_STATE_WALKING;
  if (ag->targetState != DT_CROWDAGENT_TARGET_NONE && ag->targetRef) {
    const float target[3] = {ag->targetPos[0], ag->targetPos[1], ag->targetPos[2]};
    c.crowd->requestMoveTarget(agent, ag->targetRef, target);
  }
  return true;
}

void NavCrowd::update(float dt) {
  if (!impl_->crowd || !(dt > 0) || !std::isfinite(dt)) return;
  impl_->crowd->update(dt, nullptr);
}

Vec3 NavCrowd::position(int agent) const {
  const dtCrowdAgent* ag = impl_->agent(agent);
  return ag ? Vec3(ag->npos[0], ag->npos[1], ag->npos[2]) : Vec3(0.0f);
}

Vec3 NavCrowd::velocity(int agent) const {
  const dtCrowdAgent* ag = impl_->agent(agent);
  return ag ? Vec3(ag->vel[0], ag->vel[1], ag->vel[2]) : Vec3(0.0f);
}

std::vector<Vec3> NavCrowd::corners(int agent) const {
  std::vector<Vec3> out;
  const dtCrowdAgent* ag = impl_->agent(agent);
  if (!ag) return out;
  for (int i = 0; i < ag->ncorners; ++i)
    out.emplace_back(ag->cornerVerts[3 * i], ag->cornerVerts[3 * i + 1], ag->cornerVerts[3 * i + 2]);
  return out;
}

int NavCrowd::capacity() const { return impl_->capacity; }

}  // namespace dh::engine
