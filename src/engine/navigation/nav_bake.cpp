// Navmesh bakes: writing a mesh's tiles, and loading them back from a file that is input
// like any other, checking every count and index before Detour sees it.

#include "engine/navigation/nav_internal.h"

namespace dh::engine {

namespace nav {

// dtNavMesh::addTile trusts the counts in a tile's header and every index inside it. A bake
// is input like any file, so before Detour sees it we check that the counts add up to the
// size and that every index points inside its array.
// multi: the tile is one of several, so it sits at a tile position and its border edges link
// to its neighbours.
std::string check_tile(const uint8_t* data, std::size_t size, bool multi) {
  if (size < sizeof(dtMeshHeader)) return "tile smaller than its header";
  const auto* h = reinterpret_cast<const dtMeshHeader*>(data);
  if (h->magic != DT_NAVMESH_MAGIC) return "tile has a wrong magic";
  if (h->version != DT_NAVMESH_VERSION) return "tile has a wrong Detour version";
  constexpr int kMaxCount = 1 << 20;
  const int counts[] = {h->polyCount,       h->vertCount,      h->maxLinkCount, h->detailMeshCount,
                        h->detailVertCount, h->detailTriCount, h->bvNodeCount,  h->offMeshConCount};
  for (int c : counts)
    if (c < 0 || c > kMaxCount) return "tile has an out-of-range count";
  if (!multi && (h->x != 0 || h->y != 0 || h->layer != 0)) return "tile is not the single tile of a mesh";
  if (multi && (h->x < 0 || h->y < 0 || h->x >= kMaxTiles || h->y >= kMaxTiles || h->layer != 0))
    return "tile has a bad position";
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
      // A single tile has no edges shared with other tiles; a tile of several links to its
      // neighbours by the side of the tile (0, 2, 4, 6), and to nothing else.
      if ((nei & DT_EXT_LINK) && !multi) return "tile has a link to another tile";
      if ((nei & DT_EXT_LINK) && ((nei & 0xff) > 6 || (nei & 1) || (nei & 0x7f00)))
        return "tile has a bad link to another tile";
      if (nei & DT_EXT_LINK) continue;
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
      if (p.neis[j] == 0 || (p.neis[j] & DT_EXT_LINK)) continue;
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

}  // namespace nav

std::vector<uint8_t> NavMesh::serialize() const {
  std::vector<uint8_t> out;
  if (!impl_) return out;
  const auto tiles = impl_->tiles();
  if (tiles.empty()) return out;
  // The payload: tile count u32, the tile grid (origin x, y, z, tile width, tile depth: f32
  // world units), then each tile as its size u32 and its bytes padded to 4.
  std::vector<uint8_t> payload;
  const dtNavMeshParams* grid = impl_->mesh->getParams();
  put_u32(payload, uint32_t(tiles.size()));
  for (float v : {grid->orig[0], grid->orig[1], grid->orig[2], grid->tileWidth, grid->tileHeight}) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put_u32(payload, bits);
  }
  for (const dtMeshTile* t : tiles) {
    put_u32(payload, uint32_t(t->dataSize));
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
    auto* data = static_cast<unsigned char*>(dtAlloc(std::max<std::size_t>(size, 1), DT_ALLOC_PERM));
    if (!data) fail("out of memory");
    std::memcpy(data, payload + at, size);
    tiles.tiles.emplace_back(data, int(size));
    if (const std::string bad = check_tile(data, size, count > 1); !bad.empty())
      fail("bake is corrupt: tile " + std::to_string(i) + ": " + bad);
    at = align4(at + size);
  }
  if (at != n) fail("bake is corrupt: bytes after the last tile");
  NavMesh out;
  if (count == 1) {
    const auto [data, size] = tiles.tiles.front();
    tiles.tiles.clear();
    out.impl_ = Impl::from_tile(data, size, expected_hash);
    return out;
  }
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

}  // namespace dh::engine
