#pragma once
// The physics backend: rigid bodies, static colliders, contacts and scene queries on Bullet.
// It knows nothing of objects or components: a body carries the engine's object id in `user`,
// and the RigidBody/Collider components translate between the two. Bullet stays in the .cpp.
//
// Units: world units, seconds, kilograms. One thread; the same calls give the same results
// bit for bit.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/force_mode.h"
#include "platform/layer_mask.h"
#include "platform/math.h"
#include "platform/problem.h"

namespace dh::engine {

/// A collision shape in body space, before the body's scale.
struct ShapeDef {
  enum class Kind { Box, Sphere, Capsule, Mesh };
  Kind kind = Kind::Box;
  Vec3 half_extents{0.5f};        ///< box, world units
  float radius = 0.5f;            ///< sphere and capsule, world units
  float height = 2.0f;            ///< capsule total height along the body's y axis, caps included
  Vec3 center{0.0f};              ///< offset of the shape from the body's origin, body space
  std::vector<Vec3> vertices;     ///< mesh only; a mesh is static only (rigid = false)
  std::vector<uint32_t> indices;  ///< mesh only; three per triangle
};

// Collision layers (kMaxLayers, kAllLayers) are in platform/layer_mask.h: every body is on one
// layer and meets only the layers of its mask; two bodies meet (touch, push, report contacts)
// when each one's mask holds the other's layer. Layer 0 is the default layer.

struct BodyDef {
  ShapeDef shape;
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{1.0f};        ///< baked into the shape; a sphere takes the largest axis
  bool rigid = false;      ///< false: a plain static collider (mass, kinematic, gravity unused)
  float mass = 1.0f;       ///< kilograms
  bool kinematic = false;  ///< moved by game code through set_pose, pushes dynamic bodies
  bool use_gravity = true;
  bool freeze_rotation = false;  ///< contacts never spin it (fighters, the survivor)
  uint64_t user = 0;             ///< the engine's object id, handed back in contacts and hits
  int layer = 0;                 ///< 0 to kMaxLayers - 1
  uint32_t mask = kAllLayers;    ///< the layers it meets, one bit each
};

/// Nothing when the definition can be added, else the bad field ("shape.radius", "mass") and
/// what is wrong with it. add() refuses what this refuses.
Problem validate(const BodyDef& def);

/// Handle of a body. Stale handles (the body was removed) are ignored by every call.
struct BodyId {
  uint32_t slot = UINT32_MAX;
  uint32_t generation = 0;
  bool valid() const { return slot != UINT32_MAX; }
  friend bool operator==(const BodyId&, const BodyId&) = default;
};

struct Pose {
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

/// The first body a query met, named by the user value it was added with.
struct BodyHit {
  uint64_t user = 0;
  Vec3 point{0.0f};    ///< world position of the hit on the other body's surface
  Vec3 normal{0.0f};   ///< unit surface normal there, facing the caster
  float distance = 0;  ///< world units along the normalised direction
};

/// Two bodies that began touching during the last step; a <= b.
struct ContactPair {
  uint64_t a = 0, b = 0;
  Vec3 point{0.0f};  ///< a world point where they touch
};

/// Pairs of bodies whose bounds overlap, the most the world keeps at once. Every pair costs a
/// check each step and, once its bodies touch, a contact manifold of about a kilobyte: bodies
/// piled at one point make a pair of every two (2000 of them, two million pairs and 5 GB).
/// Past the limit a new overlap is left out, its bodies passing through each other, until
/// others end. Zombies meet the level, not one another: a horde's pairs grow with its size.
constexpr std::size_t kMaxLivePairs = 65536;

class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  /// Adds a body; an invalid id (and nothing added) when validate(def) rejects it.
  BodyId add(const BodyDef& def);
  void remove(BodyId id);
  bool contains(BodyId id) const;

  /// Game code moved the body. Dynamic and static bodies jump there at once; a kinematic body
  /// gets it as the target of the next step, which moves it there with the implied velocity
  /// and reports what it passed through on the way.
  void set_pose(BodyId id, Vec3 position, Quat rotation);
  /// Jumps there at once with no sweep and no implied velocity (respawn, warp).
  void teleport(BodyId id, Vec3 position, Quat rotation);
  /// Where the body is; for a kinematic body, where it will be after the next step.
  Pose pose(BodyId id) const;

  /// World units per second. Kinematic bodies report the velocity of their last move and
  /// ignore set_velocity (they go where set_pose puts them).
  Vec3 velocity(BodyId id) const;
  void set_velocity(BodyId id, Vec3 velocity);
  /// Dynamic bodies only.
  void add_force(BodyId id, Vec3 force, ForceMode mode);

  /// World units per second squared; default (0, -9.81, 0).
  void set_gravity(Vec3 gravity);
  Vec3 gravity() const;
  void set_use_gravity(BodyId id, bool use_gravity);
  /// Kilograms; values <= 0 are ignored.
  void set_mass(BodyId id, float mass);
  void set_kinematic(BodyId id, bool kinematic);
  bool is_kinematic(BodyId id) const;

  /// Exactly one fixed step of dt seconds; the caller owns the accumulator.
  void step(float dt);
  /// Pairs that began touching during the last step, sorted by (a, b).
  const std::vector<ContactPair>& new_contacts() const;

  /// First body along the ray; max_distance may be infinity (no length limit), dir need not
  /// be normalised. A convex body the origin lies inside is not hit (a mesh is met where the
  /// ray crosses a triangle), nor one whose layer is not in layers.
  std::optional<BodyHit> raycast(Vec3 origin, Vec3 dir, float max_distance, uint32_t layers = kAllLayers) const;
  /// First body a sphere meets when its centre travels along the ray; distance is how far
  /// the centre travelled. Bodies the sphere overlaps where it starts (a mesh: any triangle it
  /// touches) are not hit, nor ones whose layer is not in layers.
  std::optional<BodyHit> spherecast(Vec3 origin, float radius, Vec3 dir, float max_distance,
                                    uint32_t layers = kAllLayers) const;

  std::size_t body_count() const;
  /// Pairs kept now (at most kMaxLivePairs), and whether any overlap was left out since the
  /// world was made because that many were kept.
  std::size_t pair_count() const;
  bool pairs_were_full() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dh::engine
