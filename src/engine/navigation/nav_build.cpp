// Navmesh building on Recast: the settings' ranges, the geometry, and the pipeline, for a
// level of one tile or, past 1024 cells, tile by tile.

#include <cstdio>

#include "engine/navigation/nav_internal.h"

namespace dh::engine {

// ---------------------------------------------------------------------------------------------
// Settings and geometry

std::string NavSettings::validate() const {
  // Every range is one Recast handles correctly and in bounded time: its spans keep heights
  // in 8 bits (so an agent taller than 250 cells fits nowhere), its erosion compares
  // distances in 8 bits (so a radius past 127 cells would erode nothing), and region areas
  // are the square of their size in an int.
  const auto in = [](float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; };
  const auto words = [](float v) {
    std::string t = std::to_string(v);
    t.erase(t.find_last_not_of('0') + 1);
    if (t.back() == '.') t.pop_back();
    return t;
  };
  const auto range = [&](const char* field, float lo, float hi, const char* unit) {
    return std::string(field) + ": must be from " + words(lo) + " to " + words(hi) + " (" + unit + ")";
  };
  if (!in(cell_size, 0.01f, 100)) return range("cell_size", 0.01f, 100, "world units");
  if (!in(cell_height, 0.01f, 100)) return range("cell_height", 0.01f, 100, "world units");
  if (!in(agent_height, 0, 1e6f) || std::ceil(agent_height / cell_height) < 3 ||
      std::ceil(agent_height / cell_height) > 250)
    return "agent_height: must be from 3 to 250 cell heights (world units: " + words(3 * cell_height) + " to " +
           words(250 * cell_height) + " with this cell_height)";
  if (!in(agent_radius, 0, 1e6f) || std::ceil(agent_radius / cell_size) > 100)
    return "agent_radius: must be from 0 to 100 cells (world units: 0 to " + words(100 * cell_size) +
           " with this cell_size)";
  if (!in(agent_max_climb, 0, 1e6f) || std::floor(agent_max_climb / cell_height) > 250)
    return "agent_max_climb: must be from 0 to 250 cell heights (world units: 0 to " + words(250 * cell_height) +
           " with this cell_height)";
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

namespace {

// A count of cells for a message, however large.
std::string count_words(double n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, n < 1e15 ? "%.0f" : "%.3g", n);
  return buf;
}

// How far a build got before nothing walkable was left, to say why.
enum class Reached { Nothing, Rasterized, Surfaces, Eroded };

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
  for (int i = 0; i < hf.width * hf.height; ++i)
    for (const rcSpan* sp = hf.spans[i]; sp; sp = sp->next) n += sp->area != RC_NULL_AREA;
  return n;
}

int walkable_spans(const rcCompactHeightfield& chf) {
  int n = 0;
  for (int i = 0; i < chf.spanCount; ++i) n += chf.areas[i] != RC_NULL_AREA;
  return n;
}

// Recast splits long contour edges only along walls, and takes out every vertex along a side
// of a tile but the side's ends, so where a tile meets its neighbour its outline keeps one
// edge as long as the tile. Its polygons then fan out from the tile's corners in slivers a
// thousand cells long, some two hundred of them round the point where four tiles meet. A
// crowd's step along the surface looks at a few dozen polygons round the agent; past that it
// settles for the nearest wall it saw, and an agent stepping onto that corner lands on a wall
// across the level. So each edge along a side of the tile is split at the contour's own raw
// points every `step` cells, counted from the level's corner (origin_x, origin_z: the tile's
// first cell in the level), so that both tiles of a side split it at the same points and
// their polygons meet vertex to vertex.
void split_tile_sides(rcContourSet& cset, int step, int origin_x, int origin_z) {
  const auto same = [](const int* p, const int* q) { return p[0] == q[0] && p[1] == q[1] && p[2] == q[2]; };
  std::vector<int> out;
  for (int c = 0; c < cset.nconts; ++c) {
    rcContour& cont = cset.conts[c];
    out.clear();
    bool split = false;
    for (int i = 0; i < cont.nverts; ++i) {
      const int* a = &cont.verts[4 * i];
      const int* b = &cont.verts[4 * ((i + 1) % cont.nverts)];
      out.insert(out.end(), a, a + 4);
      const bool along_z = a[0] == b[0] && (a[0] == 0 || a[0] == cset.width);
      const bool along_x = a[2] == b[2] && (a[2] == 0 || a[2] == cset.height);
      if (!along_z && !along_x) continue;
      const int k = along_x ? 0 : 2;  // the coordinate that runs along the side
      const int origin = along_x ? origin_x : origin_z;
      if (std::abs(b[k] - a[k]) <= step) continue;
      int start = -1;
      for (int r = 0; r < cont.nrverts && start < 0; ++r)
        if (same(&cont.rverts[4 * r], a)) start = r;
      if (start < 0) continue;
      // The raw outline from a to b has every cell corner along the side. Each split point lies
      // strictly past the last one toward b: never two vertices at one place, whatever the
      // heights do along the side.
      const std::size_t before = out.size();
      const int dir = b[k] > a[k] ? 1 : -1;
      int last = a[k];
      bool reached = false;
      for (int n = 1; n < cont.nrverts; ++n) {
        const int* p = &cont.rverts[4 * ((start + n) % cont.nrverts)];
        if (same(p, b)) {
          reached = true;
          break;
        }
        if (p[2 - k] != a[2 - k]) break;  // it leaves the side: not one straight run
        if ((origin + p[k]) % step == 0 && (p[k] - last) * dir > 0 && (b[k] - p[k]) * dir > 0) {
          out.insert(out.end(), {p[0], p[1], p[2], a[3] & ~RC_BORDER_VERTEX});
          last = p[k];
        }
      }
      if (!reached) out.resize(before);
      split |= out.size() > before;
    }
    if (!split) continue;
    int* verts = static_cast<int*>(rcAlloc(sizeof(int) * out.size(), RC_ALLOC_PERM));
    if (!verts) fail("out of memory");
    std::copy(out.begin(), out.end(), verts);
    rcFree(cont.verts);
    cont.verts = verts;
    cont.nverts = int(out.size() / 4);
  }
}

// Refuses a tile whose outlines the polygon mesh stage could not finish in seconds (see
// kMaxOutlineCorners). `where` names the tile for the message.
void check_outlines(const rcContourSet& cset, const std::string& where) {
  int largest = 0;
  long corners = 0;
  double work = 0;
  for (int c = 0; c < cset.nconts; ++c) {
    const int n = cset.conts[c].nverts;
    largest = std::max(largest, n);
    corners += n;
    work += std::pow(double(n) / kMaxOutlineCorners, 3);
  }
  const std::string hint = " (fewer or larger obstacles, obstacles further apart, or a larger cell_size)";
  if (largest > kMaxOutlineCorners)
    fail(where + " is too intricate to build: a walkable area's outline, its obstacles included, has " +
         std::to_string(largest) + " corners, more than the " + std::to_string(kMaxOutlineCorners) +
         " an outline may have" + hint);
  if (work > kMaxOutlineWork) {
    char times[32];
    std::snprintf(times, sizeof times, "%.1f", work);
    fail(where + " is too intricate to build: its " + std::to_string(cset.nconts) + " walkable outlines have " +
         std::to_string(corners) + " corners (the largest " + std::to_string(largest) + ") and would take " + times +
         " times as long as one outline of " + std::to_string(kMaxOutlineCorners) + " corners, more than the " +
         count_words(kMaxOutlineWork) + " a tile may" + hint);
  }
}

// Where Recast cannot cut an outline into ears (an obstacle's outline joined to the area's
// round a pinch), it falls back to looser cuts, and some of the triangles they make lie
// folded back over their neighbours, wound the other way. Detour would walk into such a
// polygon from either side and raycasts through it go astray; a bake holding one is refused
// at load. They are slivers over ground the other polygons already cover, so they go, and
// the edges that led into them become walls. Returns how many went.
int drop_folded_polygons(rcPolyMesh& mesh) {
  const int nvp = mesh.nvp;
  const auto area = [&](const unsigned short* p) {
    long long twice = 0;
    int n = 0;
    while (n < nvp && p[n] != RC_MESH_NULL_IDX) ++n;
    for (int j = 0; j < n; ++j) {
      const unsigned short* a = &mesh.verts[3 * p[j]];
      const unsigned short* b = &mesh.verts[3 * p[(j + 1) % n]];
      twice += (long long)a[0] * b[2] - (long long)b[0] * a[2];
    }
    return twice;
  };
  // Recast winds every polygon it makes from ears one way (negative in x, z); the rest folded.
  std::vector<int> moved_to(std::size_t(mesh.npolys), -1);
  int kept = 0;
  for (int i = 0; i < mesh.npolys; ++i)
    if (area(&mesh.polys[std::size_t(i) * 2 * nvp]) < 0) moved_to[std::size_t(i)] = kept++;
  const int dropped = mesh.npolys - kept;
  if (dropped == 0) return 0;
  for (int i = 0; i < mesh.npolys; ++i) {
    const int to = moved_to[std::size_t(i)];
    if (to < 0) continue;
    unsigned short* p = &mesh.polys[std::size_t(i) * 2 * nvp];
    // Neighbours by index; an edge on the tile's side (top bit) keeps its direction.
    for (int j = 0; j < nvp; ++j) {
      unsigned short& nei = p[nvp + j];
      if (nei == RC_MESH_NULL_IDX || (nei & 0x8000)) continue;
      const int now = moved_to[nei];
      nei = now < 0 ? RC_MESH_NULL_IDX : (unsigned short)now;
    }
    if (to != i) {
      std::copy(p, p + 2 * nvp, &mesh.polys[std::size_t(to) * 2 * nvp]);
      mesh.regs[to] = mesh.regs[i];
      mesh.flags[to] = mesh.flags[i];
      mesh.areas[to] = mesh.areas[i];
    }
  }
  mesh.npolys = kept;
  return dropped;
}

struct Tile {
  unsigned char* data = nullptr;  // dtAlloc'd; the caller owns it
  int size = 0;
};

// Recast's pipeline over one heightfield (the whole level, or one tile of it with its border):
// the Detour tile, or none when nothing walkable is left there (*reached says how far it got).
Tile build_tile(const rcConfig& cfg, const NavSettings& s, const float* verts, int nv, const int* tris,
                const unsigned char* areas, int nt, int tx, int tz, Reached* reached) {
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
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

  RecastPtr<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
    recast_failed("build the compact heightfield");
  solid.reset();
  if (walkable_spans(*chf) == 0) return {};
  *reached = Reached::Surfaces;
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) recast_failed("erode the walkable area");
  if (walkable_spans(*chf) == 0) return {};
  *reached = Reached::Eroded;
  if (!rcBuildDistanceField(&ctx, *chf)) recast_failed("build the distance field");
  if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
    recast_failed("build regions");

  RecastPtr<rcContourSet> contours(rcAllocContourSet());
  if (!contours ||
      !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours, RC_CONTOUR_TESS_WALL_EDGES))
    recast_failed("build contours");
  if (cfg.borderSize > 0) {
    // A tile's sides are split as finely as its walls, and at least every 64 cells when the
    // walls aren't split at all.
    constexpr int kMaxSideEdge = 64;  // cells
    const int step = cfg.maxEdgeLen > 0 ? std::min(cfg.maxEdgeLen, kMaxSideEdge) : kMaxSideEdge;
    split_tile_sides(*contours, step, tx * cfg.tileSize, tz * cfg.tileSize);
  }
  check_outlines(*contours, cfg.borderSize > 0 ? "tile (" + std::to_string(tx) + ", " + std::to_string(tz) + ")"
                                               : std::string("the level"));
  RecastPtr<rcPolyMesh> pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *pmesh)) recast_failed("build the polygon mesh");
  drop_folded_polygons(*pmesh);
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
  params.walkableHeight = s.agent_height;
  params.walkableRadius = s.agent_radius;
  params.walkableClimb = s.agent_max_climb;
  params.tileX = tx;
  params.tileY = tz;
  rcVcopy(params.bmin, pmesh->bmin);
  rcVcopy(params.bmax, pmesh->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  Tile t;
  if (!dtCreateNavMeshData(&params, &t.data, &t.size))
    fail("Detour could not pack the mesh (" + std::to_string(pmesh->nverts) + " vertices, " +
         std::to_string(pmesh->npolys) + " polygons)");
  return t;
}

}  // namespace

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
  // Counted in doubles: a hostile level's extent in cells need not fit any integer.
  const double cells_x = std::ceil((double(cfg.bmax[0]) - cfg.bmin[0]) / cfg.cs);
  const double cells_z = std::ceil((double(cfg.bmax[2]) - cfg.bmin[2]) / cfg.cs);
  const double cells_y = std::ceil((double(cfg.bmax[1]) - cfg.bmin[1]) / cfg.ch);
  if (cells_x <= 0 || cells_z <= 0) fail("the geometry is flat in x or z");
  if (cells_x * cells_z > double(kMaxCells))
    fail("the level is too large for cell_size " + std::to_string(cfg.cs) + ": " + count_words(cells_x) + " x " +
         count_words(cells_z) + " cells, more than " + std::to_string(kMaxCells) + " (raise cell_size)");
  // Recast keeps span heights in 13 bits; a taller level would be cut off silently.
  if (cells_y > RC_SPAN_MAX_HEIGHT)
    fail("the level is too tall for cell_height " + std::to_string(cfg.ch) + ": " + count_words(cells_y) +
         " cell heights, more than " + std::to_string(RC_SPAN_MAX_HEIGHT) + " (raise cell_height)");
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  if (cfg.width <= 0 || cfg.height <= 0)
    fail("no walkable area: the level is narrower than one cell (cell_size " + std::to_string(cfg.cs) +
         " world units)");

  // What rasterizing costs: every triangle fills the cells under its footprint. A scene of
  // thousands of level-sized boxes would take hours; refuse it instead.
  double footprint_cells = 0;
  for (std::size_t i = 0; i < ntris; ++i) {
    float lo[3], hi[3];
    rcVcopy(lo, &verts[3 * std::size_t(tris[3 * i])]);
    rcVcopy(hi, lo);
    for (int k = 1; k < 3; ++k) {
      rcVmin(lo, &verts[3 * std::size_t(tris[3 * i + std::size_t(k)])]);
      rcVmax(hi, &verts[3 * std::size_t(tris[3 * i + std::size_t(k)])]);
    }
    footprint_cells +=
        (std::floor((double(hi[0]) - lo[0]) / cfg.cs) + 1) * (std::floor((double(hi[2]) - lo[2]) / cfg.cs) + 1);
  }
  if (footprint_cells > double(kMaxFootprintCells))
    fail("the colliders cover too many cells in all: " + count_words(footprint_cells) + ", more than " +
         std::to_string(kMaxFootprintCells) +
         " (fewer or smaller walkable and obstacle colliders, or a larger cell_size)");

  std::vector<unsigned char> areas(ntris);
  for (std::size_t i = 0; i < ntris; ++i) areas[i] = geometry.walkable[i] ? RC_WALKABLE_AREA : RC_NULL_AREA;
  {
    BuildContext ctx;
    rcClearUnwalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nv, tris.data(), nt, areas.data());
  }
  const uint64_t mesh_hash = hash(geometry, s);
  Reached reached = Reached::Nothing;

  // A level that fits one tile is built as one, exactly as it always was.
  if (cfg.width <= kTileCells && cfg.height <= kTileCells) {
    const Tile t = build_tile(cfg, s, verts.data(), nv, tris.data(), areas.data(), nt, 0, 0, &reached);
    if (!t.data) fail(nothing_walkable(reached, s));
    NavMesh out;
    out.impl_ = Impl::from_tile(t.data, t.size, mesh_hash);
    return out;
  }

  const int tiles_x = (cfg.width + kTileCells - 1) / kTileCells, tiles_z = (cfg.height + kTileCells - 1) / kTileCells;
  if (tiles_x * tiles_z > kMaxTiles)
    fail("the level is too large for cell_size " + std::to_string(cfg.cs) + ": " + std::to_string(tiles_x) + " x " +
         std::to_string(tiles_z) + " tiles, more than " + std::to_string(kMaxTiles) + " (raise cell_size)");
  int tile_bits = 0;
  while ((1 << tile_bits) < tiles_x * tiles_z) ++tile_bits;
  dtNavMeshParams params{};
  rcVcopy(params.orig, cfg.bmin);
  params.tileWidth = params.tileHeight = float(kTileCells) * cfg.cs;
  params.maxTiles = 1 << tile_bits;
  params.maxPolys = 1 << (22 - tile_bits);  // a 32-bit polygon reference: 22 bits for tile and polygon

  // Each tile's triangles are those whose footprint reaches into it, border included.
  std::vector<std::array<float, 4>> footprint(ntris);  // min x, min z, max x, max z
  for (std::size_t i = 0; i < ntris; ++i) {
    auto& f = footprint[i];
    f = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (int k = 0; k < 3; ++k) {
      const float* v = &verts[3 * std::size_t(tris[3 * i + std::size_t(k)])];
      f = {std::min(f[0], v[0]), std::min(f[1], v[2]), std::max(f[2], v[0]), std::max(f[3], v[2])};
    }
  }
  const int border = cfg.walkableRadius + 3;  // cells each tile reaches into its neighbours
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
      rcConfig tc = cfg;
      tc.tileSize = kTileCells;
      tc.borderSize = border;
      tc.width = tc.height = kTileCells + 2 * border;
      tc.bmin[0] = cfg.bmin[0] + float(tx * kTileCells - border) * cfg.cs;
      tc.bmin[2] = cfg.bmin[2] + float(tz * kTileCells - border) * cfg.cs;
      tc.bmax[0] = cfg.bmin[0] + float((tx + 1) * kTileCells + border) * cfg.cs;
      tc.bmax[2] = cfg.bmin[2] + float((tz + 1) * kTileCells + border) * cfg.cs;
      tile_tris.clear();
      tile_areas.clear();
      for (std::size_t i = 0; i < ntris; ++i) {
        const auto& f = footprint[i];
        if (f[2] < tc.bmin[0] || f[0] > tc.bmax[0] || f[3] < tc.bmin[2] || f[1] > tc.bmax[2]) continue;
        tile_tris.insert(tile_tris.end(), {tris[3 * i], tris[3 * i + 1], tris[3 * i + 2]});
        tile_areas.push_back(areas[i]);
      }
      if (tile_areas.empty()) continue;
      Reached r = Reached::Nothing;
      const Tile t =
          build_tile(tc, s, verts.data(), nv, tile_tris.data(), tile_areas.data(), int(tile_areas.size()), tx, tz, &r);
      reached = std::max(reached, r);
      if (!t.data) continue;
      built.tiles.emplace_back(t.data, t.size);
      const int polys = reinterpret_cast<const dtMeshHeader*>(t.data)->polyCount;
      if (polys > params.maxPolys)
        fail("a tile of the level has " + std::to_string(polys) + " polygons, more than the " +
             std::to_string(params.maxPolys) + " a tile of a mesh this large may hold (raise cell_size)");
    }
  if (built.tiles.empty()) fail(nothing_walkable(reached, s));
  NavMesh out;
  out.impl_ = Impl::from_tiles(params, std::move(built.tiles), mesh_hash);
  built.tiles.clear();
  return out;
}

}  // namespace dh::engine
