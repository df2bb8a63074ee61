#pragma once
// The navigation backend: navmesh building, baking and loading on Recast/Detour, and crowds of
// agents on DetourCrowd. It knows nothing of objects or components: the scene loader hands it
// triangles, the NavAgent component drives a crowd agent by its index. Recast and Detour stay
// in the nav_*.cpp files.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/math.h"

namespace dh::engine {

/// How the navmesh is voxelised and simplified. The defaults suit a human-sized agent on a
/// level of a few hundred world units.
struct NavSettings {
  float cell_size = 0.5f;             ///< world units, 0.01 to 100: voxel size across the ground (x and z)
  float cell_height = 0.2f;           ///< world units, 0.01 to 100: voxel size up (y)
  float agent_height = 1.8f;          ///< world units, 3 to 250 cell heights: headroom an agent needs
  float agent_radius = 0.4f;          ///< world units, 0 to 100 cells: how far the mesh keeps from walls and obstacles
  float agent_max_climb = 0.5f;       ///< world units, 0 to 250 cell heights: highest step an agent walks up
  float agent_max_slope = 45.0f;      ///< degrees, 0 up to 90: steepest walkable surface
  float region_min_size = 8;          ///< cells, 0 to 1000: regions smaller than this square are dropped
  float region_merge_size = 20;       ///< cells, 0 to 1000: regions smaller than this square merge into neighbours
  float edge_max_len = 12;            ///< world units (0: no limit): longest polygon edge along walls
  float edge_max_error = 1.3f;        ///< cells, above 0 to 100: how far a simplified wall may stray from the voxels
  int verts_per_poly = 6;             ///< vertices per polygon, 3 to 6
  float detail_sample_dist = 6;       ///< cells, 0 to 1000: height sampling spacing (below 0.9: no detail mesh)
  float detail_sample_max_error = 1;  ///< cell heights, 0 to 1000: how far the detail mesh may stray

  /// "" when usable, else a message naming the bad field.
  std::string validate() const;
};

/// Triangles the navmesh is built from: walkable surfaces and obstacles.
struct NavGeometry {
  std::vector<Vec3> vertices;
  std::vector<uint32_t> indices;  ///< three per triangle
  std::vector<uint8_t> walkable;  ///< one per triangle: 1 walkable surface, 0 obstacle (blocks, never walkable)
};

/// Appends the 12 triangles of a box (centre, rotation, half extents in world units). A
/// walkable box offers its upward faces; an obstacle box only blocks.
void append_box(NavGeometry& geometry, Vec3 position, Quat rotation, Vec3 half_extents, bool walkable);

/// A navmesh: one Detour tile, or a grid of 1024 x 1024-cell tiles for a larger level. Move-only;
/// crowds made from it must not outlive it.
class NavMesh {
 public:
  NavMesh();  ///< empty: every query fails
  ~NavMesh();
  NavMesh(NavMesh&&) noexcept;
  NavMesh& operator=(NavMesh&&) noexcept;

  /// Builds from geometry; throws std::runtime_error saying why when it can't (settings out
  /// of range, a level of more than 4096 x 4096 cells, nothing walkable and why).
  static NavMesh build(const NavGeometry& geometry, const NavSettings& settings);
  /// The bake: a 28-byte little-endian header (magic "DHNV", format version u32, geometry hash
  /// u64, payload size u32, FNV-1a 64 checksum of the payload) and the payload: the tile
  /// count, the tile grid and the Detour tiles.
  std::vector<uint8_t> serialize() const;
  /// Loads a bake; throws std::runtime_error on a wrong magic, version, size, checksum or
  /// hash, or a tile that doesn't hold together. Never trusts a length it hasn't checked.
  static NavMesh load(const std::vector<uint8_t>& bytes, uint64_t expected_hash);
  /// FNV-1a 64 over the exact bytes of the inputs and the bake format version: a bake whose
  /// hash differs from the scene's is stale.
  static uint64_t hash(const NavGeometry& geometry, const NavSettings& settings);
  uint64_t hash() const;

  bool empty() const;
  /// Closest point to p on the polygons that reach into the box of half_extents (world
  /// units) round p; nothing when none do.
  std::optional<Vec3> nearest_point(Vec3 p, Vec3 half_extents = Vec3(2.0f, 4.0f, 2.0f)) const;
  /// Corner points of the shortest path between the mesh points nearest from and to; empty
  /// when either is off the mesh. Ends at the closest reachable point when to is unreachable.
  std::vector<Vec3> find_path(Vec3 from, Vec3 to) const;
  /// The detailed surface of every polygon, three points per triangle, for debug drawing.
  std::vector<Vec3> debug_triangles() const;
  int polygon_count() const;
  int tile_count() const;

 private:
  friend class NavCrowd;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// How precisely a crowd steers its agents, by how far each is from what it heads for. An
/// agent within lod_distance of its destination or of the viewer (the main camera) steers at
/// full quality; one farther off re-plans less often, samples fewer avoidance velocities (or
/// none) and looks for neighbours in a smaller range. Speeds, destinations and where an agent
/// may walk never change with it: only how finely a far agent avoids the others.
struct CrowdSettings {
  float lod_distance = 30;        ///< world units, 0 to 100000; 0: every agent at full quality
  int far_replan_frames = 10;     ///< 1 to 600: a far agent asks for a new path at most this often
  int far_avoidance = 1;          ///< 0 full, 1 low (11 velocity samples instead of 45), 2 none
  float far_neighbour_radii = 6;  ///< agent radii, 1 to 12: a far agent's neighbour range (near: 12)
  int threads = 1;                ///< threads the crowd's update uses, 1 to 64; 1: the caller's only

  /// "" when usable, else a message naming the bad field.
  std::string validate() const;
};

/// Agents moving on a navmesh, steering round each other (DetourCrowd with obstacle avoidance).
class NavCrowd {
 public:
  explicit NavCrowd(const NavMesh& mesh, int max_agents = 64, const CrowdSettings& settings = {});
  ~NavCrowd();
  NavCrowd(const NavCrowd&) = delete;
  NavCrowd& operator=(const NavCrowd&) = delete;

  /// Places an agent on the mesh nearest pos (world units; speed in world units per second,
  /// acceleration in world units per second squared). -1 when the crowd is full or pos is
  /// off the mesh.
  int add_agent(Vec3 pos, float radius, float height, float speed, float acceleration);
  void remove_agent(int agent);
  bool active(int agent) const;
  /// Heads for the mesh point nearest target; false (keeping the old destination) when
  /// there is none near. The agent keeps its destination until given another.
  bool set_destination(int agent, Vec3 target);
  void set_speed(int agent, float speed);
  /// Teleports (respawn); the agent carries on toward its destination from there.
  bool set_position(int agent, Vec3 pos);
  /// Moves every agent by dt seconds.
  void update(float dt);
  /// Where the player looks from (the main camera), for the level of detail; none: only the
  /// destinations count.
  void set_viewer(std::optional<Vec3> viewer);
  /// Whether the agent steered at full quality in the last update.
  bool near(int agent) const;
  const CrowdSettings& settings() const;
  /// Makes room for at least capacity agents. Every agent keeps its index, place, velocity,
  /// path and destination. False (and nothing changes) when the memory for it cannot be had.
  bool grow(int capacity);
  /// Agents in the crowd now.
  int count() const;
  Vec3 position(int agent) const;
  Vec3 velocity(int agent) const;
  /// The next corners of the agent's path, for debug drawing.
  std::vector<Vec3> corners(int agent) const;
  int capacity() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dh::engine
