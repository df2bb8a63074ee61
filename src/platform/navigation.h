#pragma once
/// Navigation: a navmesh built from the scene's walkable colliders and obstacles (baked ahead
/// of time beside the scene file), and agents that walk their object along it, avoiding each
/// other.

#include <optional>

#include "platform/catalogue.h"
#include "platform/math.h"

namespace dh::engine {
class NavSystem;
}  // namespace dh::engine

namespace dh {

class NavAgent : public Component {
 public:
  float speed = 3.5f;      ///< units/s
  float acceleration = 8;  ///< units/s^2
  float radius = 0.5f;     ///< world units
  float height = 2;        ///< world units

  /// Walks toward a world point; the agent keeps its last destination until given another.
  void set_destination(Vec3 p);
  bool has_destination() const { return has_destination_; }
  Vec3 destination() const { return destination_; }
  /// Current velocity, units/s.
  Vec3 velocity() const { return velocity_; }
  /// Puts the agent at a point now (respawns).
  void warp(Vec3 p);

  void created() override;
  Problem validate() const override;
  static void describe(ComponentDef<NavAgent>& d);

 private:
  friend class engine::NavSystem;
  int agent_ = -1;
  bool has_destination_ = false;
  bool destination_dirty_ = false;
  std::optional<Vec3> warp_;
  Vec3 destination_{0};
  Vec3 velocity_{0};
};

}  // namespace dh
