#pragma once
// The physics part of the frame: keeps one Bullet body per collider in step with its object,
// steps the simulation and turns new touching pairs into contact events.

#include <map>
#include <optional>
#include <set>

#include "engine/physics/physics_world.h"
#include "engine/scene/layers.h"
#include "engine/scene/world.h"
#include "platform/physics.h"

namespace dh::engine {

class PhysicsSystem : public System {
 public:
  PhysicsSystem();
  const char* name() const override { return "physics"; }
  void simulate(float step, std::vector<ContactEvent>& contacts) override;
  void late_update(float dt) override;
  void prepare_scene(const LoadedScene& scene, const std::string& file) override;
  void scene_unloading() override;
  void scene_loaded(const nlohmann::json& settings, const std::string& file) override;
  nlohmann::json report() const override;

  /// The most objects with a RigidBody (kinematic or not) a scene file may hold: the shipped
  /// levels have 46 at most. Levels spawn more as they run (see World::kMaxLiveObjects).
  static constexpr int kMaxSceneBodies = 1024;
  /// Refuses a scene with more than kMaxSceneBodies of them, naming the first past the limit
  /// (load, --validate).
  static void check(const LoadedScene& scene, const std::string& file);

  /// Colliders join and leave as their objects come and go.
  void add(Collider& c);
  void forget(Object& o);
  /// Puts the object's body where the object is now, at once (a respawn, a warp): no sweep of
  /// the way between and no velocity from it, kinematic or not.
  void teleport(Object& o);

  /// layers: one bit per layer of the running scene.
  std::optional<Hit> raycast(Vec3 origin, Vec3 dir, float max, uint32_t layers = kAllLayers) const;
  std::optional<Hit> spherecast(Vec3 origin, float radius, Vec3 dir, float max, uint32_t layers = kAllLayers) const;
  /// The running scene's collision layers.
  const CollisionLayers& layers() const { return layers_; }
  /// One bit per layer named; a name the scene lacks is left out (and logged once).
  uint32_t query_layers(const LayerMask& mask) const;
  void debug_ray(Vec3 from, Vec3 dir, Color c) { rays_.push_back({from, dir, c}); }
  engine::PhysicsWorld& backend() { return world_; }

  struct DebugRay {
    Vec3 from, dir;
    Color color;
  };
  /// Debug rays recorded since the last frame ended (the overlay draws them).
  const std::vector<DebugRay>& rays() const { return shown_rays_; }

 private:
  struct Entry {
    Object* object = nullptr;
    Collider* collider = nullptr;
    RigidBody* body = nullptr;
    engine::BodyId id;
    bool in_world = false;
    bool gone = false;     // went non-finite: out of the world until its object goes
    uint64_t version = 0;  // the object's transform version we last agreed with
    // A static or kinematic collider's offset from its object (object axes, scaled), carried
    // by where the body sits rather than by a compound shape.
    Vec3 shift{0};
    bool kinematic = false, use_gravity = true;
    float mass = 1;
    bool warned = false;  // its layer or mask named a layer the scene lacks: said once
  };
  engine::BodyDef definition(Entry& e) const;
  void join(Entry& e);
  void sync_in(Entry& e);
  void sync_out(Entry& e);
  Object* object_of(uint64_t user) const;

  engine::PhysicsWorld world_;
  std::map<uint64_t, Entry> entries_;  // by object id: creation order, deterministic
  // The same entries as a flat list for the walks of every step, made again after a change.
  std::vector<Entry*> walk_;
  bool walk_stale_ = true;
  const std::vector<Entry*>& walk();
  std::vector<DebugRay> rays_, shown_rays_;
  CollisionLayers layers_;
  std::optional<CollisionLayers> prepared_layers_;  // the next scene's, until the old one goes
  Vec3 prepared_gravity_{0, -9.81f, 0};             // the next scene's gravity
  mutable std::set<std::string> warned_names_;      // unknown layer names queries used, said once
  bool pairs_full_said_ = false;                    // kMaxLivePairs was reached: said once a run
  uint64_t contacts_reported_ = 0;
};

/// The body definition a collider (and its object's rigid body) describes; "" or a problem.
engine::BodyDef body_definition(const Collider& c, const RigidBody* rb);

}  // namespace dh::engine
