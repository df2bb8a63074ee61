/*
 * Builds navigation meshes from triangles with Recast, stores and reloads them as checksummed
 * bytes, and runs path queries and crowds on them with Detour. NavMesh::build checks its input and
 * sends one or several tiles through build_tile; from_tile or from_tiles then gives them to a
 * Detour mesh with its own query. serialize writes those tiles out, and load passes each through
 * check_tile before Detour reads it. NavCrowd points into the NavMesh's Detour mesh without owning
 * it, so the mesh must outlive the crowd. Build and load failures throw; queries on an empty mesh
 * return empty results.
 */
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
constexpr uint32_t kBakeVersion = 2;
constexpr std::array<uint8_t, 4> kBakeMagic{'D', 'H', 'N', 'V'};
// magic, version, hash, payload size, payload checksum
constexpr std::size_t kBakeHeaderSize = 4 + 4 + 8 + 4 + 8;

// A level wider or deeper than one tile's cells is built tile by tile (Recast's tiled build):
// memory stays that of one tile, and no tile comes near Detour's 16-bit vertex indices.
constexpr int kTileCells = 512;  // cells along each side of a tile
constexpr int kMaxTiles = 1024;  // tiles of one mesh (64 at most within kMaxCells; more only for long thin levels)
constexpr int kMaxCells = 1 << 24;  // cells of a whole level (4096 x 4096): a build of a few seconds

constexpr unsigned short kWalkFlag = 1;  // every polygon: the default filter skips flagless ones
// Size of the node pool of each query. A search that uses it up ends with a partial path towards
// the goal instead of growing the pool.
constexpr int kQueryNodes = 2048;
// Length of both stack buffers in find_path, the polygons of the corridor and the corners of the
// path, so it also caps how long a returned path can be.
constexpr int kMaxPathPolys = 256;
const float kAgentSearchExtents[3] = {2.0f, 4.0f, 2.0f};  // world units

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

// FNV-1a: each byte is xored in before the multiply. Changing the order or the constants changes
// both the geometry hash and the payload checksum, so stored bakes would no longer load.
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
    // Hashes the bytes of v as they lie in memory, so T must have no padding, and 0.0f and -0.0f
    // give different hashes.
    bytes(&v, sizeof v);
  }
};

uint64_t checksum(const uint8_t* data, std::size_t n) {
  Fnv f;
  f.bytes(data, n);
  return f.h;
}

// Low byte first whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void put_u64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
// Reads what put_u32 wrote. The caller must have checked that four bytes are there; this has no
// length to test.
uint32_t get_u32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}
uint64_t get_u64(const uint8_t* p) {
  uint64_t v = 0;
  // Each byte is widened to 64 bits before the shift, because shifting a plain int by 32 or more
  // is undefined.
  for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

// The common way out for build and load errors. It throws, so Recast and Detour memory must sit in
// an owner, or be freed by hand, before this is called.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("navmesh: " + what); }

bool finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Recast reports why a stage failed through its context's log.
class BuildContext : public rcContext {
 public:
  // The true switches the context's logging on; with logging off, Recast would not call doLog and
  // last_error would stay empty.
  BuildContext() : rcContext(true) {}
  std::string last_error;

 protected:
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    // Each new error replaces the one before, so a failure is reported with the latest message.
    // The max keeps a negative length from becoming a huge size_t.
    if (category == RC_LOG_ERROR) last_error.assign(msg, std::size_t(std::max(len, 0)));
  }
};

// One deleter with an overload for each Recast type, so RecastPtr picks the matching free
// function. These objects come from Recast's allocator and must not be given to plain delete.
struct RecastFree {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
  void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
  void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
  void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <class T>
using RecastPtr = std::unique_ptr<T, RecastFree>;

// The same for Detour's objects. Freeing a dtNavMesh also frees the data of each tile it accepted
// with DT_TILE_FREE_DATA, which is why the from_ functions stop freeing a tile once the mesh has
// taken it.
struct DetourFree {
  void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
  void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
  void operator()(dtCrowd* p) const { dtFreeCrowd(p); }
};
template <class T>
using DetourPtr = std::unique_ptr<T, DetourFree>;

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8. Detour rounds the arrays inside a tile
// the same way, so check_tile relies on this for its offsets.
std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t(3); }

// dtNavMesh::addTile trusts the counts in a tile's header and every index inside it. A bake
// is input like any file, so before Detour sees it we check that the counts add up to the
// size and that every index points inside its array.
// multi: the tile is one of several, so it sits at a tile position and its border edges link
// to its neighbours.
std::string check_tile(const uint8_t* data, std::size_t size, bool multi) {
  // Returns an empty string for a tile that passes, otherwise the first problem found. The order
  // matters: the size is tested before the header is read, the counts are bounded before offsets
  // are computed from them, and the indices are checked before the later loops follow them.
  if (size < sizeof(dtMeshHeader)) return "tile smaller than its header";
  const auto* h = reinterpret_cast<const dtMeshHeader*>(data);
  if (h->magic != DT_NAVMESH_MAGIC) return "tile has a wrong magic";
  if (h->version != DT_NAVMESH_VERSION) return "tile has a wrong Detour version";
  // The cap of 1,048,576 entries for each array keeps the byte offsets computed further down far
  // from overflowing.
  constexpr int kMaxCount = 1 << 20;
  const int counts[] = {h->polyCount,       h->vertCount,      h->maxLinkCount, h->detailMeshCount,
                        h->detailVertCount, h->detailTriCount, h->bvNodeCount,  h->offMeshConCount};
  for (int c : counts)
    if (c < 0 || c > kMaxCount) return "tile has an out-of-range count";
  if (!multi && (h->x != 0 || h->y != 0 || h->layer != 0)) return "tile is not the single tile of a mesh";
  // Positions count from 0 in build's tile loops, and Detour's y holds the index along z.
  // build_tile sets no layer, so it has to be 0.
  if (multi && (h->x < 0 || h->y < 0 || h->x >= kMaxTiles || h->y >= kMaxTiles || h->layer != 0))
    return "tile has a bad position";
  if (h->polyCount < 1 || h->vertCount < 3 || h->maxLinkCount < 1) return "tile has no polygons";
  // Polygons for off-mesh connections would follow the ground polygons, so with none of them the
  // base equals polyCount.
  if (h->offMeshConCount != 0 || h->offMeshBase != h->polyCount) return "tile has off-mesh connections";
  if (h->detailMeshCount != h->polyCount) return "tile's detail mesh doesn't match its polygons";
  // A polygon stores its vertex and neighbour numbers in 16 bits, so entries beyond that could not
  // be named.
  if (h->polyCount > 0xffff || h->vertCount > 0xffff) return "tile is too large";
  // A perfectly flat floor may have equal lower and upper y, but a tile needs a real extent in x
  // and z.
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
  // Box queries multiply offsets from bmin by this factor and store them as unsigned short, so the
  // full extent of each axis has to stay below 65535. With cells of 0.25 the factor is 4, and a
  // tile 128 units wide spans 512 steps.
  for (int k = 0; k < 3; ++k)
    if (!(h->bvQuantFactor * (h->bmax[k] - h->bmin[k]) < 65535.0f)) return "tile has a bad quantisation factor";

  // These offsets repeat the array order and rounding that dtNavMesh::addTile uses to find its
  // arrays. If a Detour upgrade changes that layout, this block has to change with it.
  const std::size_t verts_at = align4(sizeof(dtMeshHeader));
  const std::size_t polys_at = verts_at + align4(sizeof(float) * 3 * std::size_t(h->vertCount));
  const std::size_t links_at = polys_at + align4(sizeof(dtPoly) * std::size_t(h->polyCount));
  const std::size_t dmeshes_at = links_at + align4(sizeof(dtLink) * std::size_t(h->maxLinkCount));
  const std::size_t dverts_at = dmeshes_at + align4(sizeof(dtPolyDetail) * std::size_t(h->detailMeshCount));
  const std::size_t dtris_at = dverts_at + align4(sizeof(float) * 3 * std::size_t(h->detailVertCount));
  const std::size_t bv_at = dtris_at + align4(4 * std::size_t(h->detailTriCount));
  const std::size_t end = bv_at + align4(sizeof(dtBVNode) * std::size_t(h->bvNodeCount));
  // The sizes must match exactly. From here on, an index below its array's count is known to lie
  // inside data, so the loops below need only compare indices with counts.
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
  // The first pass checks the numbers of each polygon by themselves. The second pass follows
  // vertices and neighbours into other entries without range tests, so it must not run before this
  // one is complete.
  for (int i = 0; i < h->polyCount; ++i) {
    const dtPoly& p = polys[i];
    if (p.vertCount < 3 || p.vertCount > DT_VERTS_PER_POLYGON) return "tile has a polygon with a bad vertex count";
    if (p.getType() != DT_POLYTYPE_GROUND) return "tile has a polygon of an unknown type";
    for (int j = 0; j < p.vertCount; ++j) {
      if (p.verts[j] >= h->vertCount) return "tile has a polygon vertex out of range";
      const unsigned short nei = p.neis[j];
      // A single tile has no edges shared with other tiles; a tile of several links to its
      // neighbours by the side of the tile (0, 2, 4, 6), and to nothing else.
      if ((nei & DT_EXT_LINK) && !multi) return "tile has a link to another tile";
      // The low byte of an external edge is the side and the bits between must be clear: 0x8002
      // passes, 0x8003 fails as odd, 0x8008 is above 6, and 0x8102 has a stray high bit.
      if ((nei & DT_EXT_LINK) && ((nei & 0xff) > 6 || (nei & 1) || (nei & 0x7f00)))
        return "tile has a bad link to another tile";
      if (nei & DT_EXT_LINK) continue;
      // An inner neighbour is stored as its index plus one, and 0 means there is none. In a tile
      // of 10 polygons, 10 names the last one and 11 is refused.
      if (nei != 0 && nei - 1 >= h->polyCount) return "tile has a neighbour out of range";
    }
    const dtPolyDetail& d = dmeshes[i];
    // The bases are widened to size_t before the addition, so where that is 64 bits wide a base
    // near the top of its 32-bit range cannot wrap round and pass.
    if (std::size_t(d.vertBase) + d.vertCount > std::size_t(h->detailVertCount) ||
        std::size_t(d.triBase) + d.triCount > std::size_t(h->detailTriCount))
      return "tile has a detail mesh out of range";
    // Detour's closest-point search takes an edge of the polygon's outline from its detail
    // triangles without checking there is one.
    bool outline = false;
    for (int t = 0; t < d.triCount; ++t) {
      // A detail triangle takes four bytes: three corner numbers, then a byte of edge flags that
      // the outline test reads.
      const uint8_t* tri = dtris + 4 * (std::size_t(d.triBase) + t);
      for (int k = 0; k < 3; ++k) {
        // Corners below p.vertCount are the polygon's own vertices, and the rest are its extra
        // detail vertices. With 4 vertices and 2 extra ones, 0 to 5 are in range.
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
      // Shoelace sum over x and z, which is twice the signed area. The unit square (0,0), (1,0),
      // (1,1), (0,1) gives 0 + 1 + 1 + 0 = 2, and the same corners in reverse order give -2.
      area += double(a[0]) * b[2] - double(b[0]) * a[2];
    }
    // winding is still 0 at the first polygon, which therefore sets the sign that the others must
    // share. An area of exactly 0 is refused whatever the sign.
    if (area == 0 || (winding != 0 && (area > 0) != (winding > 0))) return "tile has a folded polygon";
    winding = area;
    for (int j = 0; j < n; ++j) {
      const float* a = verts + 3 * p.verts[j];
      const float* b = verts + 3 * p.verts[(j + 1) % n];
      const float* c = verts + 3 * p.verts[(j + 2) % n];
      // Cross product of the edges a to b and a to c. Its sign must agree with the area's at each
      // corner; 0 means three vertices in a line, which is allowed.
      const double turn = (double(b[0]) - a[0]) * (double(c[2]) - a[2]) - (double(c[0]) - a[0]) * (double(b[2]) - a[2]);
      if (turn != 0 && (turn > 0) != (area > 0)) return "tile has a polygon that isn't convex";
    }
    for (int j = 0; j < n; ++j) {
      // Walls and edges on the tile's border have no partner inside this tile, so there is nothing
      // to compare.
      if (p.neis[j] == 0 || (p.neis[j] & DT_EXT_LINK)) continue;
      const dtPoly& q = polys[p.neis[j] - 1];
      const unsigned short va = p.verts[j], vb = p.verts[(j + 1) % n];
      // The neighbour must name polygon i, stored as i + 1, on the same edge run the other way. If
      // this edge goes from vertex 5 to vertex 8, the neighbour needs one from 8 to 5.
      bool back = false;
      for (int k = 0; k < q.vertCount && !back; ++k)
        back = q.neis[k] == i + 1 && q.verts[k] == vb && q.verts[(k + 1) % q.vertCount] == va;
      if (!back) return "tile has a one-way neighbour";
    }
  }
  const auto* nodes = reinterpret_cast<const dtBVNode*>(data + bv_at);
  for (int i = 0; i < h->bvNodeCount; ++i) {
    // A value of 0 or more is the polygon of a leaf. A negative one is a jump: node 4 holding -3
    // leads to node 7, so 7 may be at most the node count. Comparing idx with -bvNodeCount first
    // also keeps i - idx from overflowing.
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
  // Every range is one Recast handles correctly and in bounded time: its spans keep heights
  // in 8 bits (so an agent taller than 250 cells fits nowhere), its erosion compares
  // distances in 8 bits (so a radius past 127 cells would erode nothing), and region areas
  // are the square of their size in an int.
  const auto in = [](float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; };
  // std::to_string prints six decimals, so trailing zeros are cut: 0.25 goes from "0.250000" to
  // "0.25". For 100 the cut stops at the point, which protects the zeros before it, and the point
  // is then removed.
  const auto words = [](float v) {
    std::string t = std::to_string(v);
    t.erase(t.find_last_not_of('0') + 1);
    if (t.back() == '.') t.pop_back();
    return t;
  };
  const auto range = [&](const char* field, float lo, float hi, const char* unit) {
    return std::string(field) + ": must be from " + words(lo) + " to " + words(hi) + " (" + unit + ")";
  };
  // The two cell sizes are checked before anything else because the agent checks below divide by
  // them.
  if (!in(cell_size, 0.01f, 100)) return range("cell_size", 0.01f, 100, "world units");
  if (!in(cell_height, 0.01f, 100)) return range("cell_height", 0.01f, 100, "world units");
  // The in() test comes first so that NaN and infinity never reach the rounding. The cell count is
  // rounded up just as build rounds it; a different rounding here would let through heights that
  // build turns into a count outside the limits.
  if (!in(agent_height, 0, 1e6f) || std::ceil(agent_height / cell_height) < 3 ||
      std::ceil(agent_height / cell_height) > 250)
    return "agent_height: must be from 3 to 250 cell heights (world units: " + words(3 * cell_height) + " to " +
           words(250 * cell_height) + " with this cell_height)";
  if (!in(agent_radius, 0, 1e6f) || std::ceil(agent_radius / cell_size) > 100)
    return "agent_radius: must be from 0 to 100 cells (world units: 0 to " + words(100 * cell_size) +
           " with this cell_size)";
  // Rounded down, again as build does it, while height and radius are rounded up.
  if (!in(agent_max_climb, 0, 1e6f) || std::floor(agent_max_climb / cell_height) > 250)
    return "agent_max_climb: must be from 0 to 250 cell heights (world units: 0 to " + words(250 * cell_height) +
           " with this cell_height)";
  // in() accepts both ends of its range, so 90 itself needs the second test. The check on
  // edge_max_error excludes 0 in the same way.
  if (!in(agent_max_slope, 0, 90) || agent_max_slope >= 90)
    return "agent_max_slope: must be from 0 up to, not including, 90 (degrees)";
  if (!in(region_min_size, 0, 1000)) return range("region_min_size", 0, 1000, "cells");
  if (!in(region_merge_size, 0, 1000)) return range("region_merge_size", 0, 1000, "cells");
  if (!in(edge_max_len, 0, 1e6f) || edge_max_len / cell_size > 1e6f)
    return "edge_max_len: must be from 0 to a million cells (world units; 0: no limit)";
  if (!in(edge_max_error, 0, 100) || !(edge_max_error > 0))
    return "edge_max_error: must be greater than 0, up to 100 (cells)";
  if (verts_per_poly < 3 || verts_per_poly > DT_VERTS_PER_POLYGON)
    return "verts_per_poly: must be from 3 to " + std::to_string(DT_VERTS_PER_POLYGON);
  if (!in(detail_sample_dist, 0, 1000)) return range("detail_sample_dist", 0, 1000, "cells; below 0.9: no detail mesh");
  if (!in(detail_sample_max_error, 0, 1000)) return range("detail_sample_max_error", 0, 1000, "cell heights");
  return "";
}

// Adds one box as 8 vertices and 12 triangles, with indices counted from the vertices already in
// g, so repeated calls gather a whole level in one geometry. A box marked not walkable still
// belongs in it: build rasterizes it as an obstacle.
void append_box(NavGeometry& g, Vec3 position, Quat rotation, Vec3 half_extents, bool walkable) {
  const uint32_t base = uint32_t(g.vertices.size());
  const Quat r = glm::normalize(rotation);
  // Bits 0, 1 and 2 of i pick the sign of x, y and z, so i = 5 is the corner (+x, -y, +z). The
  // face table below depends on this numbering.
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
    // a and c are opposite corners, so their midpoint is the face's centre, and its offset from
    // the box's centre points outward. Exchanging q[1] and q[3] walks the loop backwards but keeps
    // the diagonal from q[0] to q[2], so both triangles of the face flip together.
    const Vec3 a = g.vertices[q[0]], b = g.vertices[q[1]], c = g.vertices[q[2]];
    const Vec3 face_centre = (a + c) * 0.5f;
    // Recast takes a triangle's normal as (b - a) x (c - a); flip faces that point inward.
    if (glm::dot(glm::cross(b - a, c - a), face_centre - position) < 0) std::swap(q[1], q[3]);
    g.indices.insert(g.indices.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    // One flag for each triangle, thus two for a face; build refuses a geometry whose flag count
    // differs from its triangle count.
    g.walkable.insert(g.walkable.end(), 2, walkable ? 1 : 0);
  }
}

// ---------------------------------------------------------------------------------------------
// NavMesh

struct NavMesh::Impl {
  // Declared before the query, which points into it: members are destroyed in reverse order, so
  // the query goes first.
  DetourPtr<dtNavMesh> mesh;
  DetourPtr<dtNavMeshQuery> query;
  dtQueryFilter filter;
  uint64_t hash = 0;

  // getMaxTiles counts slots, not tiles, so slots without a header are passed over. The pointer to
  // const matters, since Detour makes only the const getTile public.
  std::vector<const dtMeshTile*> tiles() const {
    std::vector<const dtMeshTile*> out;
    const dtNavMesh* m = mesh.get();
    for (int i = 0; m && i < m->getMaxTiles(); ++i)
      if (const dtMeshTile* t = m->getTile(i); t && t->header) out.push_back(t);
    return out;
  }
  // The first tile can stand for all of them where a value is the same across the mesh; NavCrowd
  // reads the agent radius from it.
  const dtMeshTile* tile() const {
    const auto all = tiles();
    return all.empty() ? nullptr : all.front();
  }

  // The last step of both from_ functions. The mesh must already be initialised, because the query
  // binds to it here.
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
  static std::unique_ptr<Impl> from_tiles(const dtNavMeshParams& params, std::vector<std::pair<unsigned char*, int>> data,
                                          uint64_t hash) {
    auto impl = std::make_unique<Impl>();
    impl->mesh.reset(dtAllocNavMesh());
    // The loop counts a tile even when addTile refuses it. If tile 2 fails, added ends at 3 and
    // the cleanup starts at 2, while tiles 0 and 1 are freed along with the mesh. If the mesh
    // itself failed, added is still 0 and all the data is freed here.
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

  // Returns 0 both when the query fails and when no polygon lies within the box, so callers need a
  // single test. The point in out means something only when the result is not 0.
  dtPolyRef nearest(const float* p, const float* extents, float* out) const {
    dtPolyRef ref = 0;
    if (dtStatusFailed(query->findNearestPoly(p, extents, &filter, &ref, out))) return 0;
    return ref;
  }
};

// Defined after Impl, because destroying an Impl through a unique_ptr needs the complete type.
NavMesh::NavMesh() = default;
NavMesh::~NavMesh() = default;
NavMesh::NavMesh(NavMesh&&) noexcept = default;
NavMesh& NavMesh::operator=(NavMesh&&) noexcept = default;

// Fingerprint of everything that shapes a bake: the format version, the geometry in its given
// order, and the settings. A new setting that affects the build must be added here too, or bakes
// made with another value of it would still be accepted by load.
uint64_t NavMesh::hash(const NavGeometry& geometry, const NavSettings& s) {
  Fnv f;
  f.value(kBakeVersion);
  // Each array's length goes in before its contents, so moving bytes from one array to the next
  // cannot leave the hashed stream unchanged.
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

namespace {

// How far a build got before nothing walkable was left, to say why.
enum class Reached { Nothing, Rasterized, Surfaces, Eroded };

// Names the first stage that left nothing: r is the last stage that still had walkable spans, so
// Surfaces means that erosion removed the rest, and Eroded that no region became a polygon.
std::string nothing_walkable(Reached r, const NavSettings& s) {
  const auto n = [](float v) {
    std::string t = std::to_string(v);
    t.erase(t.find_last_not_of('0') + 1);
    if (t.back() == '.') t.pop_back();
    return t;
  };
  switch (r) {
    case Reached::Nothing:
      return "no walkable area: no walkable surface is flatter than agent_max_slope (" + n(s.agent_max_slope) +
             " degrees)";
    case Reached::Rasterized:
      return "no walkable area: every walkable surface has less than agent_height (" + n(s.agent_height) +
             " world units) of room above it, or is a ledge narrower than a cell with a drop on each side";
    case Reached::Surfaces:
      return "no walkable area is left once the agent's radius is kept from the edges: every walkable surface is "
             "narrower than twice agent_radius (" +
             n(s.agent_radius) + " world units)";
    case Reached::Eroded:
      break;
  }
  return "no walkable area is left: every walkable region is smaller than region_min_size (" + n(s.region_min_size) +
         " cells) across";
}

int walkable_spans(const rcHeightfield& hf) {
  int n = 0;
  // Each column of the grid is a linked list of spans stacked upwards, so floors above one another
  // are counted separately.
  for (int i = 0; i < hf.width * hf.height; ++i)
    for (const rcSpan* sp = hf.spans[i]; sp; sp = sp->next) n += sp->area != RC_NULL_AREA;
  return n;
}

int walkable_spans(const rcCompactHeightfield& chf) {
  int n = 0;
  // The compact field keeps one area value for each span in a flat array, so there are no lists to
  // follow.
  for (int i = 0; i < chf.spanCount; ++i) n += chf.areas[i] != RC_NULL_AREA;
  return n;
}

// A null data means that nothing walkable was left, which is normal for one tile among many; real
// failures throw instead.
struct Tile {
  unsigned char* data = nullptr;  // dtAlloc'd; the caller owns it
  int size = 0;
};

// Recast's pipeline over one heightfield (the whole level, or one tile of it with its border):
// the Detour tile, or none when nothing walkable is left there (*reached says how far it got).
Tile build_tile(const rcConfig& cfg, const NavSettings& s, const float* verts, int nv, const int* tris,
                const unsigned char* areas, int nt, int tx, int tz, Reached* reached) {
  // Each stage works on the output of the one before, and *reached moves on only when walkable
  // spans are still present. The intermediate results sit in RecastPtr owners, so the early
  // returns and the throws from recast_failed release them.
  BuildContext ctx;
  auto recast_failed = [&ctx](const char* stage) {
    fail(std::string("Recast failed to ") + stage + (ctx.last_error.empty() ? "" : ": " + ctx.last_error));
  };
  RecastPtr<rcHeightfield> solid(rcAllocHeightfield());
  if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    recast_failed("create the heightfield");
  // A merge threshold of 0: where an obstacle's top meets a walkable surface, the higher one
  // decides, so a low crate never becomes walkable.
  if (!rcRasterizeTriangles(&ctx, verts, nv, tris, areas, nt, *solid, 0)) recast_failed("rasterize the triangles");
  if (walkable_spans(*solid) == 0) return {};
  *reached = Reached::Rasterized;
  // No rcFilterLowHangingWalkableObstacles: it would let agents step onto low obstacles,
  // and obstacles are never walkable.
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  // Both filters must run before the compact field is built, because that field takes over only
  // the spans still marked walkable.
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

  RecastPtr<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
    recast_failed("build the compact heightfield");
  // The later stages read only the compact field, so releasing the solid one here lowers their
  // peak memory.
  solid.reset();
  if (walkable_spans(*chf) == 0) return {};
  *reached = Reached::Surfaces;
  // Removes the spans within the agent's radius of an edge or obstacle. After this the agent can
  // be treated as a point, so a path along the mesh's border still leaves room for its body.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) recast_failed("erode the walkable area");
  if (walkable_spans(*chf) == 0) return {};
  *reached = Reached::Eroded;
  // rcBuildRegions grows its regions from this distance field, so the two calls cannot change
  // places. The border is 0 wide for a level of one tile; otherwise its cells are set apart and
  // produce no polygons.
  if (!rcBuildDistanceField(&ctx, *chf)) recast_failed("build the distance field");
  if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
    recast_failed("build regions");

  RecastPtr<rcContourSet> contours(rcAllocContourSet());
  if (!contours ||
      !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours, RC_CONTOUR_TESS_WALL_EDGES))
    recast_failed("build contours");
  RecastPtr<rcPolyMesh> pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *pmesh)) recast_failed("build the polygon mesh");
  // Regions below the minimum area are dropped, which can leave no polygons at all. That counts as
  // an empty tile, not as a failure.
  if (pmesh->npolys == 0) return {};
  // Below 0.9 cells there is no detail mesh: Detour triangulates each polygon itself. (Recast's
  // detail build with a sample distance of 0 reads past its buffers.)
  RecastPtr<rcPolyMeshDetail> dmesh;
  if (cfg.detailSampleDist > 0) {
    dmesh.reset(rcAllocPolyMeshDetail());
    if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
      recast_failed("build the detail mesh");
  }
  for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = kWalkFlag;

  // Zeroed, so the off-mesh inputs stay empty, as check_tile demands of a loaded tile. The detail
  // inputs stay empty as well when dmesh was not built.
  dtNavMeshCreateParams params{};
  params.verts = pmesh->verts;
  params.vertCount = pmesh->nverts;
  params.polys = pmesh->polys;
  params.polyAreas = pmesh->areas;
  params.polyFlags = pmesh->flags;
  params.polyCount = pmesh->npolys;
  params.nvp = pmesh->nvp;
  if (dmesh) {
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
  }
  // World units here, whereas cfg holds the same agent in cells. The radius ends up in the tile
  // header, where NavCrowd reads it.
  params.walkableHeight = s.agent_height;
  params.walkableRadius = s.agent_radius;
  params.walkableClimb = s.agent_max_climb;
  // Detour calls the second grid axis y; it runs along the world's z.
  params.tileX = tx;
  params.tileY = tz;
  // Taken from the polygon mesh and not from cfg: Recast has already taken the border off these
  // bounds, while those in cfg still include it.
  rcVcopy(params.bmin, pmesh->bmin);
  rcVcopy(params.bmax, pmesh->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  Tile t;
  // Detour refuses, among other things, a tile of 65535 or more vertices, hence the counts in the
  // message.
  if (!dtCreateNavMeshData(&params, &t.data, &t.size))
    fail("Detour could not pack the mesh (" + std::to_string(pmesh->nverts) + " vertices, " +
         std::to_string(pmesh->npolys) + " polygons)");
  return t;
}

}  // namespace

// Checks everything first, then sets up the grid, clears steep triangles and builds one tile or
// many. It either throws or returns a mesh with at least one tile, so a caller never gets an empty
// one from here.
NavMesh NavMesh::build(const NavGeometry& geometry, const NavSettings& s) {
  if (const std::string bad = s.validate(); !bad.empty()) fail("settings: " + bad);
  const std::size_t ntris = geometry.indices.size() / 3;
  if (geometry.vertices.empty() || ntris == 0) fail("the geometry has no triangles");
  if (geometry.indices.size() % 3 != 0) fail("the geometry's index count is not a multiple of 3");
  if (geometry.walkable.size() != ntris)
    fail("the geometry has " + std::to_string(ntris) + " triangles but " + std::to_string(geometry.walkable.size()) +
         " walkable flags");
  // Dividing by 3 leaves room for three floats per vertex and three indices per triangle in the
  // int offsets used with Recast.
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
    // Recast reads vertices through these indices without a range test, so each one is checked
    // here.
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
  // Height and radius are rounded up and climb down, so the agent on the grid is never smaller or
  // more able than the real one. With both cell sizes 0.25, a height of 1.9 becomes 8 cells, a
  // climb of 0.9 becomes 3 and a radius of 0.6 becomes 3.
  cfg.walkableHeight = int(std::ceil(s.agent_height / cfg.ch));
  cfg.walkableClimb = int(std::floor(s.agent_max_climb / cfg.ch));
  cfg.walkableRadius = int(std::ceil(s.agent_radius / cfg.cs));
  cfg.maxEdgeLen = int(s.edge_max_len / cfg.cs);
  cfg.maxSimplificationError = s.edge_max_error;
  // The settings give the side of a square region, while Recast wants its area in cells: a size of
  // 8 becomes 64. The limit of 1000 in validate makes a million the largest value.
  cfg.minRegionArea = int(s.region_min_size * s.region_min_size);
  cfg.mergeRegionArea = int(s.region_merge_size * s.region_merge_size);
  cfg.maxVertsPerPoly = s.verts_per_poly;
  // Recast takes this distance in world units, so 6 cells of 0.25 become 1.5. The 0 is the value
  // that makes build_tile leave out the detail mesh.
  cfg.detailSampleDist = s.detail_sample_dist < 0.9f ? 0 : cfg.cs * s.detail_sample_dist;
  cfg.detailSampleMaxError = cfg.ch * s.detail_sample_max_error;
  rcCalcBounds(verts.data(), nv, cfg.bmin, cfg.bmax);
  // Room above the highest triangle for the agent to stand on it.
  cfg.bmax[1] += s.agent_height;
  // Counted in double before any conversion to int, so an enormous level is refused by its true
  // size instead of overflowing in rcCalcGridSize.
  const double cells_x = std::ceil((double(cfg.bmax[0]) - cfg.bmin[0]) / cfg.cs);
  const double cells_z = std::ceil((double(cfg.bmax[2]) - cfg.bmin[2]) / cfg.cs);
  if (cells_x <= 0 || cells_z <= 0) fail("the geometry is flat in x or z");
  if (cells_x * cells_z > double(kMaxCells))
    fail("the level is too large for cell_size " + std::to_string(cfg.cs) + ": " + std::to_string(long(cells_x)) +
         " x " + std::to_string(long(cells_z)) + " cells, more than " + std::to_string(kMaxCells) +
         " (raise cell_size)");
  // This rounds to the nearest cell, unlike the ceil above. A level 0.1 wide with cells of 0.25
  // passes the flatness test as 1 cell but comes out as 0 here, which the next test catches.
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  if (cfg.width <= 0 || cfg.height <= 0)
    fail("no walkable area: the level is narrower than one cell (cell_size " + std::to_string(cfg.cs) +
         " world units)");

  std::vector<unsigned char> areas(ntris);
  // Triangles that are not walkable stay in the list with the null area. They are still
  // rasterized, and that is how walls and crates block the ground beneath them.
  for (std::size_t i = 0; i < ntris; ++i) areas[i] = geometry.walkable[i] ? RC_WALKABLE_AREA : RC_NULL_AREA;
  {
    BuildContext ctx;
    // Clears the area of walkable triangles at or beyond the slope limit. They too remain as
    // obstacles.
    rcClearUnwalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nv, tris.data(), nt, areas.data());
  }
  const uint64_t mesh_hash = hash(geometry, s);
  Reached reached = Reached::Nothing;

  // A level that fits one tile is built as one, exactly as it always was.
  if (cfg.width <= kTileCells && cfg.height <= kTileCells) {
    // A lone tile sits at position 0, 0, the only place check_tile accepts when a bake holds one
    // tile.
    const Tile t = build_tile(cfg, s, verts.data(), nv, tris.data(), areas.data(), nt, 0, 0, &reached);
    if (!t.data) fail(nothing_walkable(reached, s));
    NavMesh out;
    out.impl_ = Impl::from_tile(t.data, t.size, mesh_hash);
    return out;
  }

  // Rounds up, so a partly filled last tile counts: 1200 cells give (1200 + 511) / 512 = 3 tiles.
  const int tiles_x = (cfg.width + kTileCells - 1) / kTileCells, tiles_z = (cfg.height + kTileCells - 1) / kTileCells;
  if (tiles_x * tiles_z > kMaxTiles)
    fail("the level is too large for cell_size " + std::to_string(cfg.cs) + ": " + std::to_string(tiles_x) + " x " +
         std::to_string(tiles_z) + " tiles, more than " + std::to_string(kMaxTiles) + " (raise cell_size)");
  // The fewest bits that can number every place in the grid. 6 tiles need 3 bits, so maxTiles is 8
  // and 19 bits remain for polygons; at the limit of 1024 tiles, 10 bits go to the tile and a tile
  // may hold 4096 polygons.
  int tile_bits = 0;
  while ((1 << tile_bits) < tiles_x * tiles_z) ++tile_bits;
  dtNavMeshParams params{};
  rcVcopy(params.orig, cfg.bmin);
  params.tileWidth = params.tileHeight = float(kTileCells) * cfg.cs;
  params.maxTiles = 1 << tile_bits;
  // The 10 bits left over are Detour's salt, the fewest that dtNavMesh::init accepts, so neither
  // count can grow without the other shrinking.
  params.maxPolys = 1 << (22 - tile_bits);  // a 32-bit polygon reference: 22 bits for tile and polygon

  // Each tile's triangles are those whose footprint reaches into it, border included.
  std::vector<std::array<float, 4>> footprint(ntris);  // min x, min z, max x, max z
  for (std::size_t i = 0; i < ntris; ++i) {
    auto& f = footprint[i];
    // Starts inside out, so the first vertex sets all four sides.
    f = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (int k = 0; k < 3; ++k) {
      const float* v = &verts[3 * std::size_t(tris[3 * i + std::size_t(k)])];
      f = {std::min(f[0], v[0]), std::min(f[1], v[2]), std::max(f[2], v[0]), std::max(f[3], v[2])};
    }
  }
  // Erosion and regions near the edge of a heightfield depend on what lies beyond it. The border
  // shows each tile that ground, so neighbouring tiles agree along their shared side. With a
  // radius of 3 cells it is 6 wide, and each heightfield is 512 + 12 = 524 cells across.
  const int border = cfg.walkableRadius + 3;  // cells each tile reaches into its neighbours
  // Holds the finished tiles while others are still being built, so an exception from a later tile
  // frees them.
  struct Owned {
    std::vector<std::pair<unsigned char*, int>> tiles;
    ~Owned() {
      for (auto& t : tiles) dtFree(t.first);
    }
  } built;
  std::vector<int> tile_tris;
  std::vector<unsigned char> tile_areas;
  for (int tz = 0; tz < tiles_z; ++tz)
    for (int tx = 0; tx < tiles_x; ++tx) {
      // The copy keeps the whole level's lower and upper y, so heights are measured from the same
      // base in each tile.
      rcConfig tc = cfg;
      tc.tileSize = kTileCells;
      tc.borderSize = border;
      tc.width = tc.height = kTileCells + 2 * border;
      // With a border of 6, tile 1 runs from cell 506 to cell 1030, its own cells being 512 to
      // 1023.
      tc.bmin[0] = cfg.bmin[0] + float(tx * kTileCells - border) * cfg.cs;
      tc.bmin[2] = cfg.bmin[2] + float(tz * kTileCells - border) * cfg.cs;
      tc.bmax[0] = cfg.bmin[0] + float((tx + 1) * kTileCells + border) * cfg.cs;
      tc.bmax[2] = cfg.bmin[2] + float((tz + 1) * kTileCells + border) * cfg.cs;
      tile_tris.clear();
      tile_areas.clear();
      for (std::size_t i = 0; i < ntris; ++i) {
        const auto& f = footprint[i];
        // A footprint that only touches the bordered area is kept. This compares bounding
        // rectangles, so a slanted triangle may be kept without reaching in; that costs time but
        // does not change the result.
        if (f[2] < tc.bmin[0] || f[0] > tc.bmax[0] || f[3] < tc.bmin[2] || f[1] > tc.bmax[2]) continue;
        tile_tris.insert(tile_tris.end(), {tris[3 * i], tris[3 * i + 1], tris[3 * i + 2]});
        tile_areas.push_back(areas[i]);
      }
      if (tile_areas.empty()) continue;
      Reached r = Reached::Nothing;
      const Tile t = build_tile(tc, s, verts.data(), nv, tile_tris.data(), tile_areas.data(), int(tile_areas.size()), tx,
                                tz, &r);
      // The furthest stage that any tile reached, which relies on the order of the enumerators. It
      // picks the message if every tile comes out empty.
      reached = std::max(reached, r);
      if (!t.data) continue;
      // Stored before the polygon count is tested, so the throw below still frees it.
      built.tiles.emplace_back(t.data, t.size);
      const int polys = reinterpret_cast<const dtMeshHeader*>(t.data)->polyCount;
      if (polys > params.maxPolys)
        fail("a tile of the level has " + std::to_string(polys) + " polygons, more than the " +
             std::to_string(params.maxPolys) + " a tile of a mesh this large may hold (raise cell_size)");
    }
  if (built.tiles.empty()) fail(nothing_walkable(reached, s));
  NavMesh out;
  out.impl_ = Impl::from_tiles(params, std::move(built.tiles), mesh_hash);
  // from_tiles now owns the data. Clearing the moved-from vector ensures that ~Owned finds nothing
  // to free a second time.
  built.tiles.clear();
  return out;
}

// Writes the header and then the payload that load reads back. An empty mesh gives an empty
// vector, which load would refuse as truncated.
std::vector<uint8_t> NavMesh::serialize() const {
  std::vector<uint8_t> out;
  if (!impl_) return out;
  const auto tiles = impl_->tiles();
  if (tiles.empty()) return out;
  // The payload: tile count u32, the tile grid (origin x, y, z, tile width, tile depth: f32
  // world units), then each tile as its size u32 and its bytes padded to 4.
  std::vector<uint8_t> payload;
  // Detour fills these in for a mesh of one tile as well, so the layout is the same for both
  // kinds; load checks the grid but has no use for it when there is a single tile.
  const dtNavMeshParams* grid = impl_->mesh->getParams();
  put_u32(payload, uint32_t(tiles.size()));
  for (float v : {grid->orig[0], grid->orig[1], grid->orig[2], grid->tileWidth, grid->tileHeight}) {
    uint32_t bits;
    // Copies the bit pattern, so the grid comes back exactly, with no rounding through text.
    std::memcpy(&bits, &v, 4);
    put_u32(payload, bits);
  }
  for (const dtMeshTile* t : tiles) {
    // The size without padding. load works out the padding again with align4, so the two must
    // round alike.
    put_u32(payload, uint32_t(t->dataSize));
    // Tile bytes go out just as Detour holds them, in this machine's byte order, unlike the header
    // fields. The tile magic would not match on a machine of the other order.
    payload.insert(payload.end(), t->data, t->data + t->dataSize);
    payload.resize(align4(payload.size()));
  }
  out.reserve(kBakeHeaderSize + payload.size());
  out.insert(out.end(), kBakeMagic.begin(), kBakeMagic.end());
  put_u32(out, kBakeVersion);
  put_u64(out, impl_->hash);
  put_u32(out, uint32_t(payload.size()));
  put_u64(out, checksum(payload.data(), payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// The tests run from the outside in, so the message names the real cause: an outdated bake is
// reported by its version or hash before its contents are looked at. expected_hash is the result
// of hash(geometry, settings) for the scene at hand.
NavMesh NavMesh::load(const std::vector<uint8_t>& bytes, uint64_t expected_hash) {
  if (bytes.size() < kBakeHeaderSize) fail("bake is truncated (" + std::to_string(bytes.size()) + " bytes)");
  // Header offsets: magic 0, version 4, hash 8, payload size 16, checksum 20, and the payload from
  // 28.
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

  // 4 bytes for the tile count and five 4-byte floats make 24.
  constexpr std::size_t kGridSize = 4 + 5 * 4;
  if (n < kGridSize) fail("bake is corrupt: no tile grid");
  const uint32_t count = get_u32(payload);
  if (count < 1 || count > uint32_t(kMaxTiles)) fail("bake is corrupt: " + std::to_string(count) + " tiles");
  float grid[5];
  for (int i = 0; i < 5; ++i) {
    const uint32_t bits = get_u32(payload + 4 + 4 * i);
    std::memcpy(&grid[i], &bits, 4);
  }
  for (int i = 0; i < 5; ++i)
    if (!std::isfinite(grid[i]) || std::abs(grid[i]) > 1e6f || (i >= 3 && !(grid[i] > 0)))
      fail("bake is corrupt: a bad tile grid");

  // Each tile is copied into memory of Detour's own allocator (aligned for its structs) and
  // checked before Detour sees it.
  struct Owned {
    std::vector<std::pair<unsigned char*, int>> tiles;
    ~Owned() {
      for (auto& t : tiles) dtFree(t.first);
    }
  } tiles;
  std::size_t at = kGridSize;
  for (uint32_t i = 0; i < count; ++i) {
    if (n - at < 4) fail("bake is corrupt: truncated at tile " + std::to_string(i));
    const std::size_t size = get_u32(payload + at);
    at += 4;
    if (size > n - at) fail("bake is corrupt: tile " + std::to_string(i) + " runs past the end");
    // Asks for at least one byte, so a tile of size 0 is refused by check_tile for its size and
    // not mistaken for a lack of memory.
    auto* data = static_cast<unsigned char*>(dtAlloc(std::max<std::size_t>(size, 1), DT_ALLOC_PERM));
    if (!data) fail("out of memory");
    std::memcpy(data, payload + at, size);
    // Given to the owner before the check, so a refused tile is freed when fail throws. Whether
    // the bake holds more than one tile decides if check_tile allows links across borders.
    tiles.tiles.emplace_back(data, int(size));
    if (const std::string bad = check_tile(data, size, count > 1); !bad.empty())
      fail("bake is corrupt: tile " + std::to_string(i) + ": " + bad);
    at = align4(at + size);
  }
  if (at != n) fail("bake is corrupt: bytes after the last tile");
  NavMesh out;
  if (count == 1) {
    const auto [data, size] = tiles.tiles.front();
    // Emptied before the call, because from_tile takes ownership even when it throws; if the entry
    // stayed, the data would be freed twice.
    tiles.tiles.clear();
    out.impl_ = Impl::from_tile(data, size, expected_hash);
    return out;
  }
  // Sized by the tiles stored, whereas build counts every place in the grid. A grid of 6 places
  // with 4 filled gets 3 bits in build and 2 here, which leaves more room for polygons, not less.
  int tile_bits = 0;
  while ((1u << tile_bits) < count) ++tile_bits;
  dtNavMeshParams params{};
  std::copy(grid, grid + 3, params.orig);
  params.tileWidth = grid[3];
  params.tileHeight = grid[4];
  params.maxTiles = 1 << tile_bits;
  params.maxPolys = 1 << (22 - tile_bits);
  for (auto& [data, size] : tiles.tiles)
    if (reinterpret_cast<const dtMeshHeader*>(data)->polyCount > params.maxPolys)
      fail("bake is corrupt: a tile has more polygons than its mesh may hold");
  out.impl_ = Impl::from_tiles(params, std::move(tiles.tiles), expected_hash);
  tiles.tiles.clear();
  return out;
}

uint64_t NavMesh::hash() const { return impl_ ? impl_->hash : 0; }

bool NavMesh::empty() const { return !impl_; }

// Gives the closest point on the mesh inside a box reaching half_extents to each side of p, or
// nothing when the mesh is empty or no polygon is in reach.
std::optional<Vec3> NavMesh::nearest_point(Vec3 p, Vec3 half_extents) const {
  if (!impl_) return std::nullopt;
  const float c[3] = {p.x, p.y, p.z};
  const float e[3] = {half_extents.x, half_extents.y, half_extents.z};
  float out[3];
  if (!impl_->nearest(c, e, out)) return std::nullopt;
  return Vec3(out[0], out[1], out[2]);
}

// Works in two stages: findPath chooses a corridor of polygons, and findStraightPath pulls a line
// through it and returns its corners. An empty result means there is no mesh, no polygon near one
// of the ends, or a failed query.
std::vector<Vec3> NavMesh::find_path(Vec3 from, Vec3 to) const {
  std::vector<Vec3> result;
  if (!impl_) return result;
  const float a[3] = {from.x, from.y, from.z};
  const float b[3] = {to.x, to.y, to.z};
  float start[3], end[3];
  // Both ends are moved onto the mesh, searching 2 units sideways and 4 up or down. The path
  // therefore begins at the moved start, which may differ from the point passed in.
  const dtPolyRef start_ref = impl_->nearest(a, kAgentSearchExtents, start);
  const dtPolyRef end_ref = impl_->nearest(b, kAgentSearchExtents, end);
  if (!start_ref || !end_ref) return result;
  dtPolyRef polys[kMaxPathPolys];
  int npolys = 0;
  if (dtStatusFailed(
          impl_->query->findPath(start_ref, end_ref, start, end, &impl_->filter, polys, &npolys, kMaxPathPolys)) ||
      npolys == 0)
    return result;
  // The corridor stops short when the goal cannot be reached or is too many polygons away. The end
  // is then moved to the closest point of the last polygon, so the path still leads towards the
  // goal. Callers that need to arrive must compare the last corner with their target.
  if (polys[npolys - 1] != end_ref) impl_->query->closestPointOnPoly(polys[npolys - 1], end, end, nullptr);
  float corners[kMaxPathPolys * 3];
  int ncorners = 0;
  if (dtStatusFailed(impl_->query->findStraightPath(start, end, polys, npolys, corners, nullptr, nullptr, &ncorners,
                                                    kMaxPathPolys)))
    return result;
  for (int i = 0; i < ncorners; ++i) result.emplace_back(corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]);
  return result;
}

// Returns three points for each triangle, in one flat list, taken from the detail triangles and so
// following the finer heights where a detail mesh was built.
std::vector<Vec3> NavMesh::debug_triangles() const {
  std::vector<Vec3> out;
  if (!impl_) return out;
  for (const dtMeshTile* tile : impl_->tiles())
    for (int i = 0; i < tile->header->polyCount; ++i) {
      const dtPoly& p = tile->polys[i];
      const dtPolyDetail& d = tile->detailMeshes[i];
      for (int t = 0; t < d.triCount; ++t) {
        const unsigned char* tri = &tile->detailTris[(d.triBase + t) * 4];
        for (int k = 0; k < 3; ++k) {
          // Follows the numbering that check_tile enforces: in a polygon of 4 vertices, corner 2
          // is its own third vertex and corner 5 is detail vertex vertBase + 1.
          const float* v = tri[k] < p.vertCount ? &tile->verts[p.verts[tri[k]] * 3]
                                                : &tile->detailVerts[(d.vertBase + tri[k] - p.vertCount) * 3];
          out.emplace_back(v[0], v[1], v[2]);
        }
      }
    }
  return out;
}

int NavMesh::polygon_count() const {
  int n = 0;
  if (impl_)
    for (const dtMeshTile* t : impl_->tiles()) n += t->header->polyCount;
  return n;
}

// Counts tiles that hold data; grid places where nothing was walkable are not included.
int NavMesh::tile_count() const { return impl_ ? int(impl_->tiles().size()) : 0; }

// ---------------------------------------------------------------------------------------------
// NavCrowd

struct NavCrowd::Impl {
  // Null when the crowd could not be set up, and the other methods take that as their sign to do
  // nothing.
  DetourPtr<dtCrowd> crowd;
  DetourPtr<dtNavMeshQuery> query;  // ours, for placing agents and nudging targets
  int capacity = 0;
  // The last destination looked up: a horde's chasers all head for the same point each
  // frame, and one lookup serves them all. The mesh never changes under a crowd.
  Vec3 last_target{std::numeric_limits<float>::quiet_NaN()};
  // The NaN in last_target equals nothing, not even itself, so the first call always does a
  // lookup. A 0 here after a lookup means no polygon was near, and that answer is reused too.
  dtPolyRef last_ref = 0;
  float last_at[3] = {0, 0, 0};

  // The gate for calls that take an agent number: null for a number out of range, for a free slot,
  // and for a crowd that was never set up.
  const dtCrowdAgent* agent(int i) const {
    if (!crowd || i < 0 || i >= capacity) return nullptr;
    const dtCrowdAgent* ag = crowd->getAgent(i);
    return ag->active ? ag : nullptr;
  }
  dtCrowdAgent* editable(int i) {
    if (!agent(i)) return nullptr;
    return crowd->getEditableAgent(i);
  }
  dtPolyRef nearest(Vec3 p, float* out) const {
    const float c[3] = {p.x, p.y, p.z};
    dtPolyRef ref = 0;
    // Uses filter 0 of the crowd, the one add_agent gives its agents, so a spot found here is one
    // they may walk on. The crowd must exist, which callers check first.
    if (dtStatusFailed(query->findNearestPoly(c, kAgentSearchExtents, crowd->getFilter(0), &ref, out))) return 0;
    return ref;
  }
};

// Does not throw over an empty mesh, a count of 0 or a failed setup. The object is then inert: its
// capacity is 0 and add_agent returns -1.
NavCrowd::NavCrowd(const NavMesh& mesh, int max_agents) : impl_(std::make_unique<Impl>()) {
  if (!mesh.impl_ || max_agents <= 0) return;
  dtNavMesh* nav = mesh.impl_->mesh.get();
  const dtMeshTile* tile = mesh.impl_->tile();
  // The crowd sizes its neighbour grid and placement box from the largest agent radius;
  // the mesh was eroded for its agent, so that is the radius to expect.
  const float max_radius = std::clamp(tile ? tile->header->walkableRadius : 0.5f, 0.1f, 5.0f);
  impl_->crowd.reset(dtAllocCrowd());
  impl_->query.reset(dtAllocNavMeshQuery());
  if (!impl_->crowd || !impl_->query || !impl_->crowd->init(max_agents, max_radius, nav) ||
      dtStatusFailed(impl_->query->init(nav, kQueryNodes))) {
    // Resetting the crowd alone is enough, since the methods test that pointer and never reach the
    // query without it.
    impl_->crowd.reset();
    return;
  }
  // Detour's "good" avoidance quality (45 velocity samples): smooth steering round 44
  // zombies at a few hundred microseconds a frame.
  dtObstacleAvoidanceParams avoid = *impl_->crowd->getObstacleAvoidanceParams(0);
  avoid.velBias = 0.5f;
  avoid.adaptiveDivs = 7;
  avoid.adaptiveRings = 2;
  avoid.adaptiveDepth = 3;
  // Stored in slot 0, which add_agent selects through obstacleAvoidanceType. The two numbers must
  // stay the same for the tuning to apply.
  impl_->crowd->setObstacleAvoidanceParams(0, &avoid);
  impl_->capacity = impl_->crowd->getAgentCount();  // the capacity, not the number in use
}

NavCrowd::~NavCrowd() = default;

// Returns the agent's slot, which is its number in the other calls, or -1 for bad values, no
// polygon near pos, or a full crowd. The agent starts at the nearest point of the mesh, not
// exactly at pos.
int NavCrowd::add_agent(Vec3 pos, float radius, float height, float speed, float acceleration) {
  Impl& c = *impl_;
  if (!c.crowd) return -1;
  // The negated comparisons are also true for NaN, and isfinite then catches infinity. Such a
  // value would spread into positions on the next update.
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
  // Both ranges grow with the agent: a radius of 0.5 looks for neighbours and walls within 6 units
  // and for shortcuts in its path within 15.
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

// Returns false when the agent is not active, no polygon is near the target, or Detour refuses the
// request. A target off the mesh is replaced by its nearest point on it.
bool NavCrowd::set_destination(int agent, Vec3 target) {
  Impl& c = *impl_;
  dtCrowdAgent* ag = c.editable(agent);
  if (!ag) return false;
  // Exact equality: the slightest move of the target causes a new lookup. When agents with
  // different targets take turns, each change replaces the single remembered entry.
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
    // requestMoveTarget would have stored this position. On the shortcut it has to be done here,
    // because set_position reads targetPos to ask for the same destination again.
    dtVcopy(ag->targetPos, ag->corridor.getTarget());
    return true;
  }
  return c.crowd->requestMoveTarget(agent, ref, at);
}

// Ignores a speed that is negative, NaN or infinite and leaves the old one in place.
// updateAgentParameters replaces the whole set, so the current values are copied first and only
// maxSpeed changes.
void NavCrowd::set_speed(int agent, float speed) {
  const dtCrowdAgent* ag = impl_->agent(agent);
  if (!ag || !(speed >= 0) || !std::isfinite(speed)) return;
  dtCrowdAgentParams params = ag->params;
  params.maxSpeed = speed;
  impl_->crowd->updateAgentParameters(agent, &params);
}

// Moves an agent without walking it there, and returns false with the agent untouched when no
// polygon is near pos. It writes Detour's agent fields directly, so a Detour upgrade that adds
// state to an agent needs a look here.
bool NavCrowd::set_position(int agent, Vec3 pos) {
  Impl& c = *impl_;
  dtCrowdAgent* ag = c.editable(agent);
  if (!ag) return false;
  float at[3];
  const dtPolyRef ref = c.nearest(pos, at);
  if (!ref) return false;
  // What dtCrowd::addAgent does to place an agent, keeping its slot and its destination.
  ag->corridor.reset(ref, at);
  // The walls, neighbours, corners and velocities all belong to the old place. Left as they were,
  // they would steer the agent on the next update as though it still stood there.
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
  // The old route began somewhere else, so the same target is requested again from the new place.
  // An agent without a target skips this and stays put.
  if (ag->targetState != DT_CROWDAGENT_TARGET_NONE && ag->targetRef) {
    // A copy, because requestMoveTarget writes to the targetPos field itself.
    const float target[3] = {ag->targetPos[0], ag->targetPos[1], ag->targetPos[2]};
    c.crowd->requestMoveTarget(agent, ag->targetRef, target);
  }
  return true;
}

void NavCrowd::update(float dt) {
  // The negated test also stops NaN, so a step of zero, below zero or not finite leaves the agents
  // as they are.
  if (!impl_->crowd || !(dt > 0) || !std::isfinite(dt)) return;
  impl_->crowd->update(dt, nullptr);
}

// Gives the origin for an agent that is not active. That can also be a real position, so use
// active() to tell the two apart.
Vec3 NavCrowd::position(int agent) const {
  const dtCrowdAgent* ag = impl_->agent(agent);
  return ag ? Vec3(ag->npos[0], ag->npos[1], ag->npos[2]) : Vec3(0.0f);
}

Vec3 NavCrowd::velocity(int agent) const {
  const dtCrowdAgent* ag = impl_->agent(agent);
  return ag ? Vec3(ag->vel[0], ag->vel[1], ag->vel[2]) : Vec3(0.0f);
}

// The next few corners the agent steers by, as Detour left them after the last update, not its
// whole route.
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
