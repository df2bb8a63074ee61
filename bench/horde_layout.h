#pragma once
// The standard horde workload's level and rules, shared by the benchmark that drives Bullet
// and Detour directly and the one that goes through PhysicsWorld and NavCrowd, so both do
// the same work.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/navigation/nav_world.h"
#include "platform/math.h"
#include "platform/shortest_text.h"

namespace dh::bench {

inline constexpr float kFloorHalf = 100;  // world units: the floor is 200 x 200
inline constexpr int kObstacles = 30;
inline constexpr float kRunRadius = 40;    // world units: the survivor's circle
inline constexpr float kSpawnRadius = 70;  // world units: where zombies (re)appear
inline constexpr float kClearBand = 4;     // world units kept free either side of both circles
inline constexpr int kZombies = 44;
inline constexpr float kZombieRadius = 0.4f;      // world units
inline constexpr float kZombieHeight = 1.8f;      // world units, caps included
inline constexpr float kZombieNearSpeed = 4.5f;   // world units per second, within kNearDistance
inline constexpr float kZombieFarSpeed = 3.0f;    // world units per second
inline constexpr float kNearDistance = 12;        // world units
inline constexpr float kZombieAcceleration = 12;  // world units per second squared
inline constexpr float kSurvivorSpeed = 2.5f;     // world units per second round the circle
inline constexpr float kSurvivorGravityScale = 5;
inline constexpr float kSurvivorMass = 70;    // kilograms
inline constexpr float kShotEvery = 0.5f;     // seconds
inline constexpr float kShotRadius = 0.2f;    // world units
inline constexpr float kShotSpeed = 25;       // world units per second
inline constexpr float kShotLifetime = 1.5f;  // seconds
inline constexpr int kHitsToKill = 5;
// Shots made before play and fired again and again: as many as can fly at once (a shot lives
// three firing intervals and may still be in the air when the fourth goes).
inline constexpr int kPooledShots = int(kShotLifetime / kShotEvery) + 1;
inline constexpr float kStep = 0.02f;       // seconds, fixed physics step
inline constexpr float kFrame = 1.0f / 60;  // seconds, one frame
inline constexpr int kWarmupFrames = 900;   // 15 s: the horde has reached the survivor

// Zombies ignore each other and the floor: no rule reads those contacts, and a crowd of them
// round the survivor would keep hundreds of pairs in touch every step. Both benchmarks and the
// level file (bench/horde_scene.json) use these layers.
inline constexpr const char* kFloorLayer = "floor";
inline constexpr const char* kZombieLayer = "zombie";

/// The workload at a number of chasers. Lengths grow with the square root of the count, so
/// zombies and obstacles are as dense as in the standard 44-chaser level, and the warm-up with
/// them, so the horde has come as far toward the survivor.
struct HordeSize {
  int chasers = kZombies;
  float scale = 1;                    // length factor
  float floor_half = kFloorHalf;      // world units
  float run_radius = kRunRadius;      // world units
  float spawn_radius = kSpawnRadius;  // world units
  int obstacles = kObstacles;
  int warmup_frames = kWarmupFrames;
};

inline HordeSize horde_size(int chasers) {
  HordeSize h;
  h.chasers = chasers;
  if (chasers == kZombies) return h;  // the standard workload, to the bit
  h.scale = std::sqrt(float(chasers) / float(kZombies));
  h.floor_half = kFloorHalf * h.scale;
  h.run_radius = kRunRadius * h.scale;
  h.spawn_radius = kSpawnRadius * h.scale;
  h.obstacles = int(std::lround(double(kObstacles) * double(chasers) / double(kZombies)));
  h.warmup_frames = int(std::lround(double(kWarmupFrames) * double(h.scale)));
  return h;
}

// User ids carried by bodies, so contacts say what touched what.
inline constexpr uint64_t kFloorUser = 1;
inline constexpr uint64_t kSurvivorUser = 2;
inline constexpr uint64_t kZombieUser0 = 100;     // + zombie index
inline constexpr uint64_t kObstacleUser0 = 1000;  // + obstacle index
inline constexpr uint64_t kShotUser0 = 10000;     // + a running number, so shots sort last

inline bool is_zombie(uint64_t user) { return user >= kZombieUser0 && user < kZombieUser0 + kZombies; }
inline bool is_shot(uint64_t user) { return user >= kShotUser0; }
/// Floor and obstacles: a shot that meets one is spent.
inline bool is_scenery(uint64_t user) { return user == kFloorUser || (user >= kObstacleUser0 && user < kShotUser0); }

/// A tiny seeded generator, the same on every standard library.
struct SplitMix {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  float uniform(float lo, float hi) { return lo + (hi - lo) * float(next() >> 40) / float(1u << 24); }
};

struct Obstacle {
  Vec3 position;
  Vec3 half_extents;
  Quat rotation;
  float yaw_degrees = 0;  // the same turn, as the scene file writes it
};

/// A turn about +y. Normalised as the engine keeps every object rotation, so the scene file's
/// Euler angles (bench/horde_scene.json) give this exact quaternion back.
inline Quat yaw(float degrees) { return glm::normalize(glm::angleAxis(glm::radians(degrees), Vec3(0, 1, 0))); }

/// 30 crates and pillars (more on a bigger level) from a fixed seed, clear of the survivor's
/// circle and the spawn circle.
inline std::vector<Obstacle> obstacles(const HordeSize& size = {}, uint64_t seed = 2024) {
  SplitMix rng{seed};
  std::vector<Obstacle> out;
  while (int(out.size()) < size.obstacles) {
    const Vec3 he(rng.uniform(1, 3), rng.uniform(0.75f, 2), rng.uniform(1, 3));
    const float reach = std::sqrt(he.x * he.x + he.z * he.z);  // farthest corner from the centre
    const float r = rng.uniform(6 * size.scale, 95 * size.scale);
    const float angle = rng.uniform(0, 6.2831853f);
    const Vec3 p(r * std::cos(angle), he.y, r * std::sin(angle));
    if (std::abs(r - size.run_radius) < kClearBand + reach || std::abs(r - size.spawn_radius) < kClearBand + reach)
      continue;
    if (std::abs(p.x) + reach > size.floor_half - 2 || std::abs(p.z) + reach > size.floor_half - 2) continue;
    const float turn = rng.uniform(0, 90);
    out.push_back({p, he, yaw(turn), turn});
  }
  return out;
}

inline engine::NavGeometry level_geometry(const HordeSize& size = {}) {
  engine::NavGeometry g;
  engine::append_box(g, {0, -0.5f, 0}, Quat(1, 0, 0, 0), {size.floor_half, 0.5f, size.floor_half}, true);
  for (const Obstacle& o : obstacles(size)) engine::append_box(g, o.position, o.rotation, o.half_extents, false);
  return g;
}

/// The shortest text that reads back as the same float (the loader reads a double and narrows
/// it), so no position in a level file moves by even one ulp.
inline std::string exact_number(float f) {
  const std::string s = dh::shortest_text(f);
  if (float(std::strtod(s.c_str(), nullptr)) != f) throw std::runtime_error("a number does not read back: " + s);
  return s;
}

/// The level as a scene file: floor (walkable, on the floor layer) and obstacles, navmesh
/// settings, the layers. bench/horde_scene.json is this text for 44 chasers.
inline std::string level_scene_text(const HordeSize& size = {}) {
  const auto num = exact_number;
  const auto vec = [&](Vec3 v) { return "[" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + "]"; };
  const engine::NavSettings n{};
  std::ostringstream out;
  out << "{\n";
  out << "  \"name\": \"Standard horde workload"
      << (size.chasers == kZombies ? "" : ", " + std::to_string(size.chasers) + " chasers") << "\",\n";
  out << "  \"settings\": {\n";
  out << "    \"layers\": [\"" << kFloorLayer << "\", \"" << kZombieLayer << "\"],\n";
  out << "    \"navmesh\": {\n";
  out << "      \"cell_size\": " << num(n.cell_size) << ", \"cell_height\": " << num(n.cell_height)
      << ", \"agent_height\": " << num(n.agent_height) << ", \"agent_radius\": " << num(n.agent_radius) << ",\n";
  out << "      \"agent_max_climb\": " << num(n.agent_max_climb) << ", \"agent_max_slope\": " << num(n.agent_max_slope)
      << ", \"region_min_size\": " << num(n.region_min_size) << ", \"region_merge_size\": " << num(n.region_merge_size)
      << ",\n";
  out << "      \"edge_max_len\": " << num(n.edge_max_len) << ", \"edge_max_error\": " << num(n.edge_max_error)
      << ", \"verts_per_poly\": " << n.verts_per_poly << ", \"detail_sample_dist\": " << num(n.detail_sample_dist)
      << ", \"detail_sample_max_error\": " << num(n.detail_sample_max_error) << "\n";
  out << "    }\n";
  out << "  },\n";
  out << "  \"objects\": [\n";
  out << "    { \"name\": \"Floor\", \"tag\": \"Scenery\", \"position\": " << vec({0, -0.5f, 0})
      << ", \"components\": [\n";
  out << "      { \"type\": \"Collider\", \"shape\": \"box\", \"size\": "
      << vec({2 * size.floor_half, 1, 2 * size.floor_half}) << ", \"walkable\": true, \"layer\": \"" << kFloorLayer
      << "\" } ] }";
  int i = 0;
  for (const Obstacle& o : obstacles(size)) {
    char name[32];
    std::snprintf(name, sizeof name, "Obstacle%02d", i++);
    out << ",\n    { \"name\": \"" << name << "\", \"tag\": \"Scenery\", \"position\": " << vec(o.position)
        << ", \"rotation\": " << vec({0, o.yaw_degrees, 0}) << ", \"components\": [\n";
    out << "      { \"type\": \"Collider\", \"shape\": \"box\", \"size\": " << vec(o.half_extents * 2.0f)
        << ", \"obstacle\": true } ] }";
  }
  out << "\n  ]\n}\n";
  return out.str();
}

inline Vec3 on_circle(float radius, float angle) { return {radius * std::cos(angle), 0, radius * std::sin(angle)}; }

/// Velocity that drives the survivor round its circle: along the tangent, pulled back onto it.
inline Vec3 survivor_drive(Vec3 position, float run_radius = kRunRadius) {
  const Vec3 flat(position.x, 0, position.z);
  const float r = glm::length(flat);
  if (r < 1e-3f) return {kSurvivorSpeed, 0, 0};
  const Vec3 out = flat / r;
  const Vec3 tangent(-out.z, 0, out.x);
  return tangent * kSurvivorSpeed + out * ((run_radius - r) * 2.0f);
}

/// The survivor falls with five times the world's gravity: the extra, as a force (newtons)
/// added every step, as a game component would.
inline Vec3 survivor_extra_gravity(Vec3 gravity) { return gravity * (kSurvivorMass * (kSurvivorGravityScale - 1)); }

/// What one run of the workload did, for the counters.
struct Tally {
  int64_t contacts = 0;
  int64_t hits = 0;
  int64_t kills = 0;
  int64_t shots = 0;
};

}  // namespace dh::bench
