// The navigation backend against real Recast/Detour: building, baking, loading hostile
// bakes, and crowds walking round walls.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

#include "../bench/horde_layout.h"
#include "engine/navigation/nav_world.h"

namespace dh::engine {
namespace {

const Quat kNoTurn{1, 0, 0, 0};
constexpr float kFrame = 1.0f / 60;  // seconds

// A 40x40 floor with a wall across the middle: from x = -10 to x = 10 an agent must go round
// one of its ends at z = +-15.
NavGeometry walled_floor() {
  NavGeometry g;
  append_box(g, {0, -0.5f, 0}, kNoTurn, {20, 0.5f, 20}, true);
  append_box(g, {0, 1, 0}, kNoTurn, {0.5f, 1, 15}, false);
  return g;
}

const NavMesh& walled_mesh() {
  static const NavMesh mesh = NavMesh::build(walled_floor(), NavSettings{});
  return mesh;
}

bool inside_wall(Vec3 p) { return std::abs(p.x) < 0.5f && std::abs(p.z) < 15; }

float flat_distance(Vec3 a, Vec3 b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }

std::string build_error(const NavGeometry& g, const NavSettings& s = {}) {
  try {
    NavMesh::build(g, s);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(NavSettings, ValidateNamesTheBadField) {
  struct Case {
    void (*spoil)(NavSettings&);
    const char* field;
  };
  const Case cases[] = {
      {[](NavSettings& s) { s.cell_size = 0; }, "cell_size:"},
      {[](NavSettings& s) { s.cell_height = -1; }, "cell_height:"},
      {[](NavSettings& s) { s.agent_height = 0.3f; }, "agent_height:"},  // under 3 cell heights
      {[](NavSettings& s) { s.agent_radius = -0.1f; }, "agent_radius:"},
      {[](NavSettings& s) { s.agent_max_climb = std::nanf(""); }, "agent_max_climb:"},
      {[](NavSettings& s) { s.agent_max_slope = 90; }, "agent_max_slope:"},
      {[](NavSettings& s) { s.region_min_size = -1; }, "region_min_size:"},
      {[](NavSettings& s) { s.region_merge_size = -1; }, "region_merge_size:"},
      {[](NavSettings& s) { s.edge_max_len = -1; }, "edge_max_len:"},
      {[](NavSettings& s) { s.edge_max_error = 0; }, "edge_max_error:"},
      {[](NavSettings& s) { s.verts_per_poly = 7; }, "verts_per_poly:"},
      {[](NavSettings& s) { s.verts_per_poly = 2; }, "verts_per_poly:"},
      {[](NavSettings& s) { s.detail_sample_dist = -1; }, "detail_sample_dist:"},
      {[](NavSettings& s) { s.detail_sample_max_error = -1; }, "detail_sample_max_error:"},
  };
  EXPECT_EQ(NavSettings{}.validate(), "");
  for (const Case& c : cases) {
    NavSettings s;
    c.spoil(s);
    EXPECT_EQ(s.validate().rfind(c.field, 0), 0u) << s.validate();
    EXPECT_NE(build_error(walled_floor(), s).find(c.field), std::string::npos) << c.field;
  }
}

TEST(NavMesh, BuildRefusesGeometryItCannotUse) {
  EXPECT_NE(build_error({}).find("no triangles"), std::string::npos);

  NavGeometry only_obstacles;
  append_box(only_obstacles, {0, 0, 0}, kNoTurn, {5, 1, 5}, false);
  EXPECT_NE(build_error(only_obstacles).find("walkable"), std::string::npos);

  NavGeometry missing_flags = walled_floor();
  missing_flags.walkable.pop_back();
  EXPECT_NE(build_error(missing_flags).find("walkable flags"), std::string::npos);

  NavGeometry bad_index = walled_floor();
  bad_index.indices[4] = 1000;
  EXPECT_NE(build_error(bad_index).find("index 4"), std::string::npos);

  // A ledge narrower than the agent: walkable, but nothing is left once eroded.
  NavGeometry ledge;
  append_box(ledge, {0, 0, 0}, kNoTurn, {0.2f, 0.5f, 5}, true);
  EXPECT_NE(build_error(ledge).find("no walkable area"), std::string::npos);
}

TEST(NavMesh, NearestPointStaysOnWalkableGround) {
  const NavMesh& mesh = walled_mesh();
  const auto above = mesh.nearest_point({5, 1.5f, 5});
  ASSERT_TRUE(above);
  EXPECT_NEAR(above->x, 5, 1e-4f);
  EXPECT_NEAR(above->y, 0, 0.25f);
  EXPECT_NEAR(above->z, 5, 1e-4f);

  // From inside the wall the nearest ground is beside it, an agent radius clear.
  const auto beside = mesh.nearest_point({0.1f, 0, 3}, {2, 4, 2});
  ASSERT_TRUE(beside);
  EXPECT_GE(std::abs(beside->x), 0.5f + 0.4f - 0.05f);

  EXPECT_FALSE(mesh.nearest_point({100, 0, 0}));
  EXPECT_FALSE(NavMesh{}.nearest_point({0, 0, 0}));
}

TEST(NavMesh, LowObstaclesAreNeverWalkable) {
  // A crate lower than the agent's step height still blocks: its top must not join the mesh.
  NavGeometry g;
  append_box(g, {0, -0.5f, 0}, kNoTurn, {10, 0.5f, 10}, true);
  append_box(g, {0, 0.15f, 0}, kNoTurn, {2, 0.15f, 2}, false);
  const NavMesh mesh = NavMesh::build(g, NavSettings{});
  // The mesh's edge round the crate lands within a cell of its side (Recast simplifies the
  // outline), never on top.
  for (float x : {0.0f, 1.0f, 1.8f}) {
    const auto p = mesh.nearest_point({x, 0.3f, 0.5f}, {3, 1, 3});
    ASSERT_TRUE(p);
    EXPECT_GE(std::max(std::abs(p->x), std::abs(p->z)), 1.99f) << p->x << " " << p->z;
  }
  for (const Vec3& v : mesh.debug_triangles()) EXPECT_FALSE(std::abs(v.x) < 1.99f && std::abs(v.z) < 1.99f);
  const auto path = mesh.find_path({-5, 0, 0}, {5, 0, 0});
  ASSERT_GE(path.size(), 3u);  // it bends round the crate
  for (const Vec3& p : path) EXPECT_FALSE(std::abs(p.x) < 2 && std::abs(p.z) < 2) << p.x << " " << p.z;
}

TEST(NavMesh, PathGoesRoundTheWall) {
  const auto path = walled_mesh().find_path({-10, 0, 0}, {10, 0, 0});
  ASSERT_GE(path.size(), 3u);
  EXPECT_NEAR(flat_distance(path.front(), {-10, 0, 0}), 0, 1e-3f);
  EXPECT_NEAR(flat_distance(path.back(), {10, 0, 0}), 0, 1e-3f);
  float length = 0;
  for (std::size_t i = 1; i < path.size(); ++i) length += flat_distance(path[i - 1], path[i]);
  EXPECT_GT(length, 2 * std::hypot(10.0f, 15.0f) - 0.5f);
  for (const Vec3& p : path) EXPECT_GE(std::abs(p.z), 14.9f * (std::abs(p.x) < 1)) << p.x << " " << p.z;
}

TEST(NavCrowd, AgentWalksRoundTheWallToItsDestination) {
  NavCrowd crowd(walled_mesh());
  const int a = crowd.add_agent({-10, 0, 0}, 0.4f, 1.8f, 3.5f, 8);
  ASSERT_GE(a, 0);
  ASSERT_TRUE(crowd.set_destination(a, {10, 0, 0}));
  float widest = 0;
  int frames = 0;
  for (; frames < 60 * 30 && flat_distance(crowd.position(a), {10, 0, 0}) > 0.3f; ++frames) {
    crowd.update(kFrame);
    const Vec3 p = crowd.position(a);
    ASSERT_FALSE(inside_wall(p)) << "frame " << frames << " at " << p.x << " " << p.z;
    EXPECT_LE(glm::length(crowd.velocity(a)), 3.5f + 1e-3f);
    widest = std::max(widest, std::abs(p.z));
  }
  EXPECT_LT(flat_distance(crowd.position(a), {10, 0, 0}), 0.3f);
  EXPECT_GT(widest, 14.5f);
  // Round the wall is about 36 world units: at 3.5 per second, over ten seconds.
  EXPECT_GT(frames, 60 * 10);
}

TEST(NavCrowd, TeleportedAgentKeepsItsDestination) {
  NavCrowd crowd(walled_mesh());
  const int a = crowd.add_agent({-10, 0, 5}, 0.4f, 1.8f, 4, 10);
  ASSERT_TRUE(crowd.set_destination(a, {-10, 0, -5}));
  for (int i = 0; i < 60; ++i) crowd.update(kFrame);
  ASSERT_TRUE(crowd.set_position(a, {10, 0, 5}));  // the other side of the wall
  EXPECT_NEAR(flat_distance(crowd.position(a), {10, 0, 5}), 0, 1e-3f);
  EXPECT_EQ(crowd.velocity(a), Vec3(0.0f));
  for (int i = 0; i < 60 * 30 && flat_distance(crowd.position(a), {-10, 0, -5}) > 0.3f; ++i) crowd.update(kFrame);
  EXPECT_LT(flat_distance(crowd.position(a), {-10, 0, -5}), 0.3f);
  // A destination off the mesh is refused and the old one kept.
  EXPECT_FALSE(crowd.set_destination(a, {500, 0, 0}));
  EXPECT_FALSE(crowd.set_position(a, {500, 0, 0}));
}

TEST(NavCrowd, ChasingAMovingTargetFollowsIt) {
  // The horde's use: the destination moves a little every frame.
  NavCrowd crowd(walled_mesh());
  const int a = crowd.add_agent({-15, 0, -15}, 0.4f, 1.8f, 4.5f, 20);
  Vec3 target{-5, 0, -10};
  for (int i = 0; i < 60 * 8; ++i) {
    target.z += 1.5f * kFrame;  // slower than the agent
    ASSERT_TRUE(crowd.set_destination(a, target));
    crowd.update(kFrame);
  }
  EXPECT_LT(flat_distance(crowd.position(a), target), 1.0f);
}

TEST(NavCrowd, SlotsAndSpeed) {
  NavCrowd crowd(walled_mesh(), 3);
  EXPECT_EQ(crowd.capacity(), 3);
  EXPECT_EQ(crowd.add_agent({-10, 0, -10}, 0.4f, 1.8f, 1, 10), 0);
  EXPECT_EQ(crowd.add_agent({-10, 0, 0}, 0.4f, 1.8f, 1, 10), 1);
  EXPECT_EQ(crowd.add_agent({-10, 0, 10}, 0.4f, 1.8f, 1, 10), 2);
  EXPECT_EQ(crowd.add_agent({-15, 0, 10}, 0.4f, 1.8f, 1, 10), -1);  // full
  crowd.remove_agent(1);
  EXPECT_FALSE(crowd.active(1));
  EXPECT_EQ(crowd.position(1), Vec3(0.0f));
  EXPECT_FALSE(crowd.set_destination(1, {0, 0, 0}));
  EXPECT_EQ(crowd.add_agent({-15, 0, 0}, 0.4f, 1.8f, 1, 10), 1);
  EXPECT_EQ(crowd.add_agent({500, 0, 0}, 0.4f, 1.8f, 1, 10), -1);  // off the mesh
  EXPECT_FALSE(crowd.active(7));
  EXPECT_FALSE(crowd.active(-1));

  crowd.set_destination(0, {-10, 0, 19});
  crowd.set_destination(2, {-19, 0, 10});
  crowd.set_speed(2, 3);
  for (int i = 0; i < 60; ++i) crowd.update(kFrame);
  EXPECT_NEAR(glm::length(crowd.velocity(0)), 1.0f, 0.05f);
  EXPECT_NEAR(glm::length(crowd.velocity(2)), 3.0f, 0.1f);
  EXPECT_FALSE(crowd.corners(0).empty());

  NavCrowd no_mesh(NavMesh{});
  EXPECT_EQ(no_mesh.add_agent({0, 0, 0}, 0.4f, 1.8f, 1, 1), -1);
}

// What a crowd does on a mesh over a few seconds, exactly.
std::vector<float> crowd_trace(const NavMesh& mesh) {
  NavCrowd crowd(mesh);
  const Vec3 starts[] = {{-10, 0, -3}, {-10, 0, 0}, {-10, 0, 3}, {12, 0, 1}};
  std::vector<int> agents;
  for (Vec3 s : starts) agents.push_back(crowd.add_agent(s, 0.4f, 1.8f, 4, 10));
  for (int a : agents) crowd.set_destination(a, {10, 0, 0});  // they crowd round the last one
  std::vector<float> trace;
  for (int i = 0; i < 300; ++i) {
    crowd.update(kFrame);
    for (int a : agents) {
      const Vec3 p = crowd.position(a);
      trace.insert(trace.end(), {p.x, p.y, p.z});
    }
  }
  return trace;
}

bool same_bits(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec3)) == 0;
}

TEST(NavMesh, BakeRoundTripGivesTheSameMesh) {
  const NavGeometry g = walled_floor();
  const NavSettings s;
  const NavMesh& built = walled_mesh();
  EXPECT_EQ(built.hash(), NavMesh::hash(g, s));
  const std::vector<uint8_t> bake = built.serialize();
  const NavMesh loaded = NavMesh::load(bake, NavMesh::hash(g, s));
  EXPECT_EQ(loaded.hash(), built.hash());
  EXPECT_EQ(loaded.serialize(), bake);
  EXPECT_EQ(loaded.polygon_count(), built.polygon_count());
  EXPECT_TRUE(same_bits(loaded.debug_triangles(), built.debug_triangles()));
  EXPECT_FALSE(built.debug_triangles().empty());
  EXPECT_TRUE(same_bits(loaded.find_path({-10, 0, 0}, {10, 0, 0}), built.find_path({-10, 0, 0}, {10, 0, 0})));
  const auto a = crowd_trace(built), b = crowd_trace(loaded);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

TEST(NavMesh, HashCoversEveryInput) {
  const NavGeometry g = walled_floor();
  const NavSettings s;
  const uint64_t h = NavMesh::hash(g, s);
  EXPECT_EQ(NavMesh::hash(walled_floor(), NavSettings{}), h);
  NavGeometry moved = g;
  moved.vertices[3].y = std::nextafter(moved.vertices[3].y, 10.0f);
  EXPECT_NE(NavMesh::hash(moved, s), h);
  NavGeometry flag = g;
  flag.walkable[0] = 0;
  EXPECT_NE(NavMesh::hash(flag, s), h);
  NavGeometry order = g;
  std::swap(order.indices[0], order.indices[1]);
  EXPECT_NE(NavMesh::hash(order, s), h);
  NavSettings radius = s;
  radius.agent_radius = 0.5f;
  EXPECT_NE(NavMesh::hash(g, radius), h);
  NavSettings poly = s;
  poly.verts_per_poly = 5;
  EXPECT_NE(NavMesh::hash(g, poly), h);
}

// The bake starts with magic (4 bytes), format version (4), geometry hash (8), payload size
// (4) and an FNV-1a 64 checksum of the payload (8); the Detour tile follows.
constexpr std::size_t kPayloadAt = 28;
// The payload opens with the tile grid (count and five floats) and the tile's size.
constexpr std::size_t kTileAt = kPayloadAt + 4 + 5 * 4 + 4;

void fix_checksum(std::vector<uint8_t>& bake) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (std::size_t i = kPayloadAt; i < bake.size(); ++i) {
    h ^= bake[i];
    h *= 0x100000001b3ull;
  }
  for (int i = 0; i < 8; ++i) bake[20 + i] = uint8_t(h >> (8 * i));
}

bool loads(const std::vector<uint8_t>& bytes, uint64_t hash) {
  try {
    NavMesh::load(bytes, hash);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

TEST(NavMesh, LoadRejectsStaleTruncatedAndGarbageBakes) {
  const uint64_t hash = walled_mesh().hash();
  const std::vector<uint8_t> bake = walled_mesh().serialize();
  ASSERT_TRUE(loads(bake, hash));

  EXPECT_FALSE(loads(bake, hash ^ 1));  // the scene's geometry changed since the bake

  for (std::size_t n :
       {std::size_t(0), std::size_t(3), std::size_t(27), kPayloadAt, kPayloadAt + 10, bake.size() / 2, bake.size() - 1})
    EXPECT_FALSE(loads(std::vector<uint8_t>(bake.begin(), bake.begin() + long(n)), hash)) << n << " bytes";
  std::vector<uint8_t> longer = bake;
  longer.push_back(0);
  EXPECT_FALSE(loads(longer, hash));

  std::vector<uint8_t> magic = bake;
  magic[0] = 'X';
  EXPECT_FALSE(loads(magic, hash));
  std::vector<uint8_t> version = bake;
  version[4] += 1;
  EXPECT_FALSE(loads(version, hash));
  std::vector<uint8_t> flipped = bake;
  flipped[bake.size() / 2] ^= 0x40;
  EXPECT_FALSE(loads(flipped, hash));  // checksum

  std::mt19937 rng(7);
  std::vector<uint8_t> garbage(bake.size());
  for (auto& b : garbage) b = uint8_t(rng());
  EXPECT_FALSE(loads(garbage, hash));
  // Garbage behind a well-formed header and a matching checksum: the tile check must catch it.
  std::copy(bake.begin(), bake.begin() + kPayloadAt, garbage.begin());
  fix_checksum(garbage);
  EXPECT_FALSE(loads(garbage, hash));
}

TEST(NavMesh, CorruptTileWithAValidChecksumNeverCrashes) {
  // Hostile bakes: a few bytes of the tile changed and the checksum made to match. Loading
  // either refuses or gives a mesh that answers queries without reading out of bounds or
  // walking in circles (a one-way neighbour once sent Detour's raycast round forever). Detour
  // itself isn't built with AddressSanitizer: run this under valgrind to check its reads.
  const uint64_t hash = walled_mesh().hash();
  const std::vector<uint8_t> bake = walled_mesh().serialize();
  // This seed and count reach, among many refusals, a polygon bent out of convexity, which
  // crashed Detour before the tile check learnt to refuse it.
  std::mt19937 rng(12);
  int refused = 0;
  for (int round = 0; round < 5000; ++round) {
    std::vector<uint8_t> bad = bake;
    for (int flips = 1 + int(rng() % 3); flips > 0; --flips) {
      // Half the rounds hit the tile header, where the counts live.
      const std::size_t at = kTileAt + (round % 2 ? rng() % 100 : rng() % (bake.size() - kTileAt));
      bad[at] = uint8_t(rng());
    }
    if (bad == bake) continue;
    fix_checksum(bad);
    try {
      const NavMesh mesh = NavMesh::load(bad, hash);
      mesh.nearest_point({1, 0, 1});
      mesh.find_path({-10, 0, 0}, {10, 0, 0});
      mesh.debug_triangles();
      NavCrowd crowd(mesh, 4);
      const int a = crowd.add_agent({-10, 0, 0}, 0.4f, 1.8f, 4, 10);
      crowd.set_destination(a, {10, 0, 0});
      for (int i = 0; i < 10; ++i) crowd.update(kFrame);
    } catch (const std::runtime_error&) {
      ++refused;
    }
  }
  EXPECT_GT(refused, 0);
}

// Every value validate() accepts must build (or say plainly why nothing is walkable), at
// both ends of its range: a setting the README documents once crashed Recast.
TEST(NavSettings, EveryAcceptedExtremeBuildsOrSaysWhy) {
  struct Case {
    const char* name;
    void (*set)(NavSettings&);
  } cases[] = {
      {"cell_size 0.01", [](NavSettings& s) { s.cell_size = 0.01f; }},
      {"cell_size 100", [](NavSettings& s) { s.cell_size = 100; }},
      {"cell_height 0.01", [](NavSettings& s) { s.cell_height = 0.01f; }},
      {"cell_height 0.6", [](NavSettings& s) { s.cell_height = 0.6f; }},
      {"agent_height 250 cells", [](NavSettings& s) { s.agent_height = 250 * s.cell_height; }},
      {"agent_radius 0", [](NavSettings& s) { s.agent_radius = 0; }},
      {"agent_radius 100 cells", [](NavSettings& s) { s.agent_radius = 100 * s.cell_size; }},
      {"agent_max_climb 250 cells", [](NavSettings& s) { s.agent_max_climb = 250 * s.cell_height; }},
      {"agent_max_slope 0", [](NavSettings& s) { s.agent_max_slope = 0; }},
      {"agent_max_slope 89.9", [](NavSettings& s) { s.agent_max_slope = 89.9f; }},
      {"region sizes 0", [](NavSettings& s) { s.region_min_size = s.region_merge_size = 0; }},
      {"region sizes 1000", [](NavSettings& s) { s.region_min_size = s.region_merge_size = 1000; }},
      {"edge_max_len 0", [](NavSettings& s) { s.edge_max_len = 0; }},
      {"edge_max_error 100", [](NavSettings& s) { s.edge_max_error = 100; }},
      {"verts_per_poly 3", [](NavSettings& s) { s.verts_per_poly = 3; }},
      {"detail_sample_dist 0", [](NavSettings& s) { s.detail_sample_dist = 0; }},
      {"detail_sample_dist 0.5", [](NavSettings& s) { s.detail_sample_dist = 0.5f; }},
      {"detail_sample_dist 0.9", [](NavSettings& s) { s.detail_sample_dist = 0.9f; }},
      {"detail_sample_dist 1000", [](NavSettings& s) { s.detail_sample_dist = 1000; }},
      {"detail_sample_max_error 1000", [](NavSettings& s) { s.detail_sample_max_error = 1000; }},
  };
  NavGeometry small;  // a 10 x 10 floor with a wall: a million cells at the finest cell size
  append_box(small, {0, -0.5f, 0}, kNoTurn, {5, 0.5f, 5}, true);
  append_box(small, {0, 1, 0}, kNoTurn, {0.5f, 1, 3}, false);
  for (const Case& c : cases) {
    NavSettings s;
    c.set(s);
    ASSERT_EQ(s.validate(), "") << c.name;
    try {
      const NavMesh mesh = NavMesh::build(small, s);
      // It is a mesh like any other: it bakes, loads back and answers queries.
      const NavMesh loaded = NavMesh::load(mesh.serialize(), mesh.hash());
      EXPECT_EQ(loaded.polygon_count(), mesh.polygon_count()) << c.name;
      loaded.find_path({-4, 0, 0}, {4, 0, 0});
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("no walkable area"), std::string::npos) << c.name << ": " << e.what();
    }
  }
  // Just past each end is refused, naming the field.
  const std::pair<const char*, void (*)(NavSettings&)> refused[] = {
      {"cell_size:", [](NavSettings& s) { s.cell_size = 101; }},
      {"agent_height:", [](NavSettings& s) { s.agent_height = 251 * s.cell_height; }},
      {"agent_radius:", [](NavSettings& s) { s.agent_radius = 101 * s.cell_size; }},
      {"agent_max_climb:", [](NavSettings& s) { s.agent_max_climb = 251 * s.cell_height; }},
      {"region_min_size:", [](NavSettings& s) { s.region_min_size = 1e6f; }},
      {"edge_max_error:", [](NavSettings& s) { s.edge_max_error = 101; }},
      {"detail_sample_dist:", [](NavSettings& s) { s.detail_sample_dist = 1001; }},
  };
  for (const auto& [field, set] : refused) {
    NavSettings s;
    set(s);
    EXPECT_EQ(s.validate().rfind(field, 0), 0u) << s.validate();
  }
}

TEST(NavMesh, WithoutADetailMeshAgentsStillWalk) {
  NavSettings s;
  s.detail_sample_dist = 0;
  const NavMesh mesh = NavMesh::build(walled_floor(), s);
  EXPECT_GE(mesh.find_path({-10, 0, 0}, {10, 0, 0}).size(), 3u);
  NavCrowd crowd(mesh);
  const int a = crowd.add_agent({-10, 0, 0}, 0.4f, 1.8f, 4, 10);
  ASSERT_GE(a, 0);
  crowd.set_destination(a, {10, 0, 0});
  for (int i = 0; i < 60 * 20; ++i) crowd.update(kFrame);
  EXPECT_LT(flat_distance(crowd.position(a), {10, 0, 0}), 1.0f);
}

TEST(NavMesh, NothingWalkableSaysWhy) {
  NavGeometry steep;  // a box turned 45 degrees: every face slopes 45 degrees or more
  append_box(steep, {0, 0, 0}, glm::angleAxis(glm::radians(45.0f), Vec3{0, 0, 1}), {5, 5, 5}, true);
  NavSettings flat_only;
  flat_only.agent_max_slope = 10;
  EXPECT_NE(build_error(steep, flat_only).find("agent_max_slope"), std::string::npos) << build_error(steep, flat_only);

  NavGeometry ledge;  // narrower than a cell
  append_box(ledge, {0, 0, 0}, kNoTurn, {0.2f, 0.5f, 5}, true);
  EXPECT_NE(build_error(ledge).find("ledge"), std::string::npos) << build_error(ledge);

  NavGeometry path;  // 3 units wide: nothing left two units from each edge
  append_box(path, {0, 0, 0}, kNoTurn, {1.5f, 0.5f, 10}, true);
  NavSettings wide;
  wide.agent_radius = 2;
  EXPECT_NE(build_error(path, wide).find("agent_radius"), std::string::npos) << build_error(path, wide);

  NavSettings big_regions;
  big_regions.region_min_size = 1000;
  EXPECT_NE(build_error(walled_floor(), big_regions).find("region_min_size"), std::string::npos);

  NavGeometry stacked;  // three floors of the largest level, one over another
  for (int i = 0; i < 3; ++i) append_box(stacked, {0, 3.0f * float(i), 0}, kNoTurn, {1000, 0.5f, 1000}, true);
  EXPECT_NE(build_error(stacked).find("too many cells in all"), std::string::npos) << build_error(stacked);

  // Found by fuzz_scene: a level 1e23 units long, whose extent in cells fits no integer.
  NavGeometry endless;
  append_box(endless, {0, -0.5f, 0}, kNoTurn, {1e23f, 0.5f, 100}, true);
  EXPECT_NE(build_error(endless).find("raise cell_size"), std::string::npos) << build_error(endless);
  NavGeometry tower;  // 10 km tall: past Recast's 8191 cell heights
  append_box(tower, {0, -0.5f, 0}, kNoTurn, {10, 0.5f, 10}, true);
  append_box(tower, {0, 5000, 0}, kNoTurn, {1, 5000, 1}, false);
  EXPECT_NE(build_error(tower).find("raise cell_height"), std::string::npos) << build_error(tower);

  NavGeometry huge;  // 3000 x 3000 units: 6000 x 6000 cells at 0.5
  append_box(huge, {0, -0.5f, 0}, kNoTurn, {1500, 0.5f, 1500}, true);
  EXPECT_NE(build_error(huge).find("raise cell_size"), std::string::npos) << build_error(huge);
}

// A level wider than a tile is built tile by tile; paths and agents cross the tiles' borders
// and the bake keeps every tile.
TEST(NavMesh, LargeLevelsAreBuiltTileByTile) {
  // 1060 x 1060 units at 1 unit a cell: 2 x 2 tiles of 1024 cells, meeting at x = z = 494. A
  // wall stands across the border at x = 494.
  NavGeometry g;
  append_box(g, {0, -0.5f, 0}, kNoTurn, {530, 0.5f, 530}, true);
  append_box(g, {494, 1, 0}, kNoTurn, {1, 1, 20}, false);
  NavSettings s;
  s.cell_size = 1;
  const NavMesh mesh = NavMesh::build(g, s);
  EXPECT_EQ(mesh.tile_count(), 4);
  const auto corner = mesh.find_path({-500, 0, -500}, {500, 0, 500});
  ASSERT_GE(corner.size(), 2u);
  EXPECT_LT(flat_distance(corner.back(), {500, 0, 500}), 1.0f);
  const auto round = mesh.find_path({472, 0, 0}, {517, 0, 0});
  ASSERT_GE(round.size(), 3u) << "it bends round the wall";
  EXPECT_LT(flat_distance(round.back(), {517, 0, 0}), 1.0f);

  const NavMesh loaded = NavMesh::load(mesh.serialize(), mesh.hash());
  EXPECT_EQ(loaded.tile_count(), 4);
  EXPECT_EQ(loaded.polygon_count(), mesh.polygon_count());
  EXPECT_EQ(loaded.serialize(), mesh.serialize());

  // Agents walk across a border in x, across one in z, and through the point where the four
  // tiles meet into the diagonal tile, on the built mesh and on the loaded one. None ever
  // moves farther in a frame than its speed takes it.
  struct Walk {
    Vec3 from, to;
  };
  const Walk walks[] = {
      {{482, 0, 100}, {507, 0, 100}},
      {{100, 0, 482}, {100, 0, 507}},
      {{482, 0, 486}, {507, 0, 503}},
  };
  constexpr float kSpeed = 5;
  for (const NavMesh* m : {&mesh, &loaded}) {
    NavCrowd crowd(*m);
    int agents[std::size(walks)];
    for (std::size_t i = 0; i < std::size(walks); ++i) {
      agents[i] = crowd.add_agent(walks[i].from, 0.4f, 1.8f, kSpeed, 20);
      ASSERT_GE(agents[i], 0);
      ASSERT_TRUE(crowd.set_destination(agents[i], walks[i].to));
    }
    float longest_step = 0;
    for (int f = 0; f < 60 * 10; ++f) {
      Vec3 before[std::size(walks)];
      for (std::size_t i = 0; i < std::size(walks); ++i) before[i] = crowd.position(agents[i]);
      crowd.update(kFrame);
      for (std::size_t i = 0; i < std::size(walks); ++i)
        longest_step = std::max(longest_step, flat_distance(crowd.position(agents[i]), before[i]));
    }
    EXPECT_LT(longest_step, 2 * kSpeed * kFrame) << (m == &mesh ? "built" : "loaded");
    for (std::size_t i = 0; i < std::size(walks); ++i)
      EXPECT_LT(flat_distance(crowd.position(agents[i]), walks[i].to), 1.0f)
          << "walk " << i << (m == &mesh ? " on the built mesh" : " on the loaded mesh");
  }
}

// Where Recast cannot cut a walkable area's outline into ears, it cuts looser ones, and a
// triangle of those may lie folded back over its neighbours, which Detour cannot walk soundly
// and a bake refuses at load. The benchmark level grown for 4096 chasers has one in its tile
// (0, 1), by the crate near (-672, -295): that tile is built again here as it was (its floor
// and crates; an unwalkable slab under the whole level keeps the tiles where they fell), and
// what is built must bake and load, with every polygon wound alike.
TEST(NavMesh, TrianglesRecastFoldsBackNeverReachTheBake) {
  const bench::HordeSize size = bench::horde_size(4096);
  const float f = size.floor_half;
  constexpr float kTile = 512;  // world units: 1024 cells of 0.5
  const float x0 = -f, x1 = -f + kTile, z0 = -f + kTile, z1 = -f + 2 * kTile;
  constexpr float kMargin = 6;  // past the tile's border of 4 cells, and a crate's reach
  NavGeometry g;
  append_box(g, {0, -0.5f, 0}, kNoTurn, {f, 0.5f, f}, false);
  append_box(g, {(x0 + x1 + kMargin) / 2, -0.5f, (z0 + z1) / 2}, kNoTurn,
             {(x1 + kMargin - x0) / 2, 0.5f, (z1 - z0) / 2 + kMargin}, true);
  for (const bench::Obstacle& o : bench::obstacles(size))
    if (o.position.x < x1 + kMargin && o.position.z > z0 - kMargin && o.position.z < z1 + kMargin)
      append_box(g, o.position, o.rotation, o.half_extents, false);
  const NavMesh mesh = NavMesh::build(g, NavSettings{});
  ASSERT_GT(mesh.polygon_count(), 500);
  const NavMesh loaded = NavMesh::load(mesh.serialize(), mesh.hash());
  EXPECT_EQ(loaded.polygon_count(), mesh.polygon_count());
  // An agent crosses the place where the fold was.
  NavCrowd crowd(loaded);
  const int agent = crowd.add_agent({-680, 0, -285}, 0.4f, 1.8f, 3, 20);
  ASSERT_GE(agent, 0);
  ASSERT_TRUE(crowd.set_destination(agent, {-665, 0, -305}));
  for (int i = 0; i < 60 * 15; ++i) crowd.update(kFrame);
  EXPECT_LT(flat_distance(crowd.position(agent), {-665, 0, -305}), 1.0f);
}

}  // namespace
}  // namespace dh::engine
