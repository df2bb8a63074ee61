#pragma once
/// 3D physics: rigid bodies, colliders, contact-begin events and queries. Bullet underneath;
/// nothing of it shows here.
///
/// Contacts: every pair of colliders that starts touching, where at least one side has a
/// RigidBody (kinematic ones included), calls contact_began() on the components of both
/// objects, once per touch; a pair that separates and touches again is told again.
/// Game code moves kinematic bodies (and plain colliders) by moving their object; dynamic
/// bodies are moved by the simulation and their objects follow.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/catalogue.h"
#include "platform/force_mode.h"
#include "platform/layer_mask.h"
#include "platform/math.h"

namespace dh::engine {
class PhysicsSystem;
}  // namespace dh::engine

namespace dh {

/// A body the simulation moves (or, when kinematic, that game code moves and that pushes and
/// reports contacts). Needs a Collider on the same object.
class RigidBody : public Component {
 public:
  float mass = 1;  ///< kilograms, > 0
  bool use_gravity = true;
  float gravity_scale = 1;       ///< multiplies the world gravity for this body
  bool kinematic = false;        ///< moved by game code, not by forces
  bool freeze_rotation = false;  ///< keeps upright (characters)

  /// The body's velocity after the last physics step, units/s.
  Vec3 velocity() const;
  /// Sets the velocity for the next step. On a kinematic body it does nothing: such a body goes
  /// only where game code moves its object.
  void set_velocity(Vec3 v);
  /// Adds a force or an impulse for the next step. On a kinematic body it does nothing either.
  void add_force(Vec3 force, ForceMode mode = ForceMode::Continuous);

  Problem validate() const override;
  static void describe(ComponentDef<RigidBody>& d);

 private:
  friend class engine::PhysicsSystem;
  int body_ = -1;
  Vec3 pending_force_{0};
  Vec3 pending_impulse_{0};
  std::optional<Vec3> pending_velocity_;
  Vec3 velocity_{0};
};

/// A collision shape. Without a RigidBody it is static scenery (floor, walls, obstacles).
class Collider : public Component {
 public:
  enum class Shape { Box, Sphere, Capsule, Mesh };
  Shape shape = Shape::Box;       ///< mesh: the ModelView's shape; static only, no RigidBody
  Vec3 size{1};                   ///< box: full extents, world units (times the object's scale)
  float radius = 0.5f;            ///< sphere, capsule: world units
  float height = 2;               ///< capsule: total height along y, world units
  Vec3 center{0};                 ///< offset from the object, in its axes
  bool walkable = false;          ///< navigation walks on its top
  bool obstacle = false;          ///< navigation goes round it
  std::string layer = "default";  ///< its collision layer, one of the scene's settings.layers
  LayerMask mask;                 ///< the layers it meets (by default "all": every one)

  void created() override;
  Problem validate() const override;
  static void describe(ComponentDef<Collider>& d);
};

/// A 2D box in the x-y plane of the world: tests whether it contains a point.
class Collider2D : public Component {
 public:
  Vec2 size{1, 1};    ///< world units (times the object's scale)
  Vec2 offset{0, 0};  ///< from the object's position

  /// True when the world point (x, y) lies inside the box.
  bool contains(float x, float y) const;

  static void describe(ComponentDef<Collider2D>& d);
};

/// The first thing a query met.
struct Hit {
  Object* object = nullptr;  ///< valid during the frame of the query
  Vec3 point{0};
  Vec3 normal{0};
  float distance = 0;  ///< from the origin along the direction, world units
};

namespace physics {

constexpr float kUnlimited = std::numeric_limits<float>::infinity();

/// The first collider a ray meets; direction need not be unit length. A box, sphere or capsule
/// the origin lies inside is not hit (a mesh is a surface: met where the ray crosses it), nor a
/// collider whose layer is not in the mask.
std::optional<Hit> raycast(Vec3 origin, Vec3 direction, float max_distance = kUnlimited, const LayerMask& mask = {});
/// The first collider a sphere swept along a ray meets; distance is how far its centre went.
/// Colliders the sphere overlaps where it starts (a mesh: touches any of its triangles) are not
/// hit, nor ones whose layer is not in the mask.
std::optional<Hit> spherecast(Vec3 origin, float radius, Vec3 direction, float max_distance = kUnlimited,
                              const LayerMask& mask = {});

/// Records a debug ray from `from` along `direction` (its length included) for the overlay.
/// Changes nothing in play.
void debug_ray(Vec3 from, Vec3 direction, Color color);
/// World gravity, units/s^2 (default 0, -9.81, 0).
void set_gravity(Vec3 g);
Vec3 gravity();

}  // namespace physics
}  // namespace dh
