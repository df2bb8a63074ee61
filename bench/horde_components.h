#pragma once
// The standard horde workload's actors as game components on our engine API: a zombie that
// chases on its NavAgent, the survivor that runs its circle on a RigidBody and shoots, and the
// shot, a kinematic sphere. They do what BM_HordeFrameDirect does with Bullet and Detour by
// hand (horde_layout.h holds the numbers), so the two runs can be compared frame for frame.
//
// Bench-only: registered when `duelhorde --bench horde` runs, never in the game's catalogue.

#include <cstdint>
#include <string>
#include <vector>

#include "horde_layout.h"
#include "platform/catalogue.h"
#include "platform/navigation.h"
#include "platform/object.h"
#include "platform/physics.h"

namespace dh::bench {

/// Where the workload's components report what happened, and the one generator respawns draw
/// from (the direct benchmark's, so both put a killed zombie back at the same spot).
class BenchZombie;
class BenchShot;
struct HordeShared {
  HordeSize size;
  Tally tally;
  SplitMix respawn_rng{77};
  std::vector<BenchZombie*> zombies;   // the roster, in the order they started
  std::vector<BenchShot*> idle_shots;  // spent shots, ready to fire again
  int pooled_shots = 0;                // shots that have rested once (each has its own place)
};
HordeShared& horde_shared();

/// Chases the survivor: every frame its speed by distance, a timer, and the survivor as its
/// destination. Five hits and it is back on the spawn circle.
class BenchZombie : public Component {
 public:
  void started() override;
  void physics_step() override;
  void tick() override;
  void removed() override;

  /// A shot met this zombie.
  void hit();
  /// Where the zombie's body was at the last physics step, at mid height: what the survivor
  /// aims at.
  Vec3 body_point() const { return body_point_; }
  int hits() const { return hits_; }

  static void describe(ComponentDef<BenchZombie>& d);

 private:
  NavAgent* agent_ = nullptr;
  Ref<Object> survivor_;
  Vec3 body_offset_{0};  // the collider's centre, from the object
  Vec3 body_point_{0};
  float timer_ = 0;  // seconds since the last respawn
  int hits_ = 0;
};

/// Runs round the circle of radius 40 on its dynamic capsule and fires at the nearest zombie
/// every half second.
class BenchSurvivor : public Component {
 public:
  void started() override;
  void physics_step() override;
  /// After the crowd has moved, as the direct benchmark aims.
  void late_tick() override;

  static void describe(ComponentDef<BenchSurvivor>& d);

 private:
  void shoot();
  RigidBody* body_ = nullptr;
  const Template* shot_ = nullptr;
  float shot_clock_ = 0;  // seconds
};

/// A kinematic sphere flying straight; spent on the first zombie or piece of scenery it meets,
/// gone after its lifetime. A gone shot rests below the level until the survivor fires it
/// again.
class BenchShot : public Component {
 public:
  /// Jumps to `from` and flies from there.
  void launch(Vec3 from, Vec3 velocity);
  /// Made for the pool at its resting place `place`: it waits there to be fired.
  void rest(int place);
  /// Where pooled shot `place` rests, below the level.
  static Vec3 resting_place(int place);
  void physics_step() override;
  void tick() override;
  void contact_began(const Contact& c) override;

  static void describe(ComponentDef<BenchShot>& d);

 private:
  Vec3 position_{0};
  Vec3 velocity_{0};  // world units per second
  float age_ = 0;     // seconds
  bool spent_ = false;
  bool flying_ = false;     // false: resting in the pool
  int resting_place_ = -1;  // its place below the level, once it has rested

  void jump_to(Vec3 at);
  void land();
};

/// Object names the components look each other up by.
inline constexpr const char* kSurvivorObject = "Survivor";
inline constexpr const char* kShotTemplate = "BenchShot";
inline constexpr const char* kZombieTemplate = "BenchZombie";
inline constexpr const char* kSurvivorTemplate = "BenchSurvivor";
/// Tag of the floor and obstacles in bench/horde_scene.json: a shot that meets one is spent.
inline constexpr const char* kSceneryTag = "Scenery";

/// Adds the three components to the catalogue (once; later calls do nothing).
void register_horde_components(Catalogue& c);

}  // namespace dh::bench
