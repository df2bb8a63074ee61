#pragma once
// The standard horde workload done by calling Bullet and Detour directly: the baseline the
// engine's wrappers are measured against. One benchmark iteration is one 1/60 s frame.
//
// Frame: physics at 0.02 s fixed steps from an accumulator (each step: the survivor is driven
// round its circle, zombies' kinematic capsules follow their crowd agents, projectiles fly,
// Bullet steps, new contacts are found and handled), then the frame's own work (zombies pick
// their speed and re-aim at the survivor, the crowd moves, the survivor shoots every 0.5 s).
//
// Shared by the Google Benchmark harness (direct_bench.cpp) and the benchmark report.

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/navigation/nav_place.h"
#include "engine/navigation/nav_world.h"
#include "horde_layout.h"

namespace dh::bench::direct {

constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
constexpr int kDynamicGroup = btBroadphaseProxy::DefaultFilter;
constexpr int kKinematicGroup = btBroadphaseProxy::KinematicFilter;
constexpr int kAllGroups = kStaticGroup | kDynamicGroup | kKinematicGroup;
// The engine's layers, said the plain Bullet way: zombies and the floor in groups of their own,
// zombies meeting neither each other nor the floor.
constexpr int kZombieGroup = 1 << 6;
constexpr int kFloorGroup = 1 << 7;
constexpr int kZombieMask = kAllGroups;
constexpr int kStaticMask = kDynamicGroup | kKinematicGroup | kZombieGroup;
inline const float kSearchExtents[3] = {2, 4, 2};  // world units

inline btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Vec3 vec(const float* v) { return {v[0], v[1], v[2]}; }

using UserPair = std::pair<int, int>;
inline UserPair ordered(int a, int b) { return a < b ? UserPair{a, b} : UserPair{b, a}; }

// The floor and obstacles' Detour tile, taken from an engine bake. The bake is its 28-byte
// header, then the payload: the tile count (u32), the tile grid (five f32), and each tile as its
// size (u32) and the bytes dtCreateNavMeshData made. This level is one tile.
inline dtNavMesh* detour_mesh() {
  const std::vector<uint8_t> bake = engine::NavMesh::build(level_geometry(), engine::NavSettings{}).serialize();
  constexpr std::size_t kHeader = 28, kCount = 4, kGrid = 5 * 4, kSize = 4;
  constexpr std::size_t kTile = kHeader + kCount + kGrid + kSize;
  if (bake.size() <= kTile) throw std::runtime_error("bake too short");
  uint32_t count = 0, size = 0;
  std::memcpy(&count, bake.data() + kHeader, 4);
  std::memcpy(&size, bake.data() + kTile - kSize, 4);
  if (count != 1 || size > bake.size() - kTile) throw std::runtime_error("not a one-tile bake");
  auto* data = static_cast<unsigned char*>(dtAlloc(int(size), DT_ALLOC_PERM));
  std::memcpy(data, bake.data() + kTile, size);
  dtNavMesh* mesh = dtAllocNavMesh();
  if (dtStatusFailed(mesh->init(data, int(size), DT_TILE_FREE_DATA))) throw std::runtime_error("tile refused");
  return mesh;
}

class DirectHorde {
 public:
  DirectHorde() {
    world_.setGravity(btVector3(0, -9.81f, 0));
    add_static(std::make_unique<btBoxShape>(btVector3(kFloorHalf, 0.5f, kFloorHalf)),
               btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)), kFloorUser, kFloorGroup);
    uint64_t obstacle_user = kObstacleUser0;
    for (const Obstacle& o : obstacles())
      add_static(std::make_unique<btBoxShape>(bt(o.half_extents)),
                 btTransform(btQuaternion(o.rotation.x, o.rotation.y, o.rotation.z, o.rotation.w), bt(o.position)),
                 obstacle_user++, kStaticGroup);

    // The survivor: a dynamic capsule that stays upright.
    {
      btVector3 inertia(0, 0, 0);
      survivor_shape_.calculateLocalInertia(kSurvivorMass, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(kSurvivorMass, nullptr, &survivor_shape_, inertia);
      info.m_startWorldTransform.setOrigin(btVector3(kRunRadius, kZombieHeight / 2, 0));
      survivor_ = std::make_unique<btRigidBody>(info);
      survivor_->setAngularFactor(0);
      survivor_->setCcdMotionThreshold(kZombieRadius);
      survivor_->setCcdSweptSphereRadius(0.9f * kZombieRadius);
      survivor_->setUserIndex(int(kSurvivorUser));
      world_.addRigidBody(survivor_.get(), kDynamicGroup, kAllGroups | kZombieGroup | kFloorGroup);
    }

    nav_.reset(detour_mesh());
    query_.reset(dtAllocNavMeshQuery());
    query_->init(nav_.get(), 2048);
    crowd_.reset(dtAllocCrowd());
    crowd_->init(64, kZombieRadius, nav_.get());
    dtObstacleAvoidanceParams avoid = *crowd_->getObstacleAvoidanceParams(0);
    avoid.velBias = 0.5f;
    avoid.adaptiveDivs = 7;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 3;
    crowd_->setObstacleAvoidanceParams(0, &avoid);

    for (int i = 0; i < kZombies; ++i) {
      Zombie z;
      const Vec3 at = on_circle(kSpawnRadius, 6.2831853f * float(i) / kZombies);
      dtCrowdAgentParams params{};
      params.radius = kZombieRadius;
      params.height = kZombieHeight;
      params.maxAcceleration = kZombieAcceleration;
      params.maxSpeed = kZombieFarSpeed;
      params.collisionQueryRange = kZombieRadius * 12;
      params.pathOptimizationRange = kZombieRadius * 30;
      params.separationWeight = 2;
      params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                           DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
      float pos[3] = {at.x, at.y, at.z}, nearest[3];
      dtPolyRef ref = 0;
      query_->findNearestPoly(pos, kSearchExtents, crowd_->getFilter(0), &ref, nearest);
      z.agent = crowd_->addAgent(nearest, &params);
      z.motion = std::make_unique<btDefaultMotionState>(body_transform(vec(nearest)));
      btRigidBody::btRigidBodyConstructionInfo info(0, z.motion.get(), &zombie_shape_);
      z.body = std::make_unique<btRigidBody>(info);
      make_kinematic(*z.body, int(kZombieUser0) + i, kZombieGroup, kZombieMask);
      zombies_.push_back(std::move(z));
    }
    make_shot_pool();
  }

  // The pool of shots, made resting before play, as the engine workload's survivor makes its
  // own when it starts.
  void make_shot_pool() {
    for (int i = 0; i < kPooledShots; ++i) {
      Shot s;
      s.user = int(kShotUser0) + int(next_shot_++);
      s.flying = false;
      s.place = resting_places_++;
      s.position = {2.0f * float(s.place), -1000.0f, 0};
      s.motion = std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), bt(s.position)));
      btRigidBody::btRigidBodyConstructionInfo info(0, s.motion.get(), &shot_shape_);
      s.body = std::make_unique<btRigidBody>(info);
      make_kinematic(*s.body, s.user);
      idle_.push_back(shots_.size());
      shots_.push_back(std::move(s));
    }
  }

  ~DirectHorde() {
    for (auto& s : shots_) world_.removeRigidBody(s.body.get());
    for (auto& z : zombies_) world_.removeRigidBody(z.body.get());
    world_.removeRigidBody(survivor_.get());
    for (auto& s : statics_) world_.removeRigidBody(s.body.get());
  }

  void frame() {
    accumulator_ += kFrame;
    while (accumulator_ >= kStep) {
      accumulator_ -= kStep;
      physics_step();
    }
    tick();
  }

  Tally tally;

  /// Zombies within kNearDistance of the survivor (on the ground plane), as the engine
  /// workload's near= counts them.
  int near_survivor() const {
    const btVector3 at = survivor_->getWorldTransform().getOrigin();
    int n = 0;
    for (const Zombie& z : zombies_) {
      const float* p = crowd_->getAgent(z.agent)->npos;
      n += glm::length(Vec2(p[0] - at.x(), p[2] - at.z())) <= kNearDistance;
    }
    return n;
  }

 private:
  struct Static {
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btRigidBody> body;
  };
  struct Zombie {
    int agent = -1;
    int hits = 0;
    // A target that moved to another polygon while the agent's path was being searched for:
    // asked for when the search ends, rather than throwing it away (as the engine's crowd does).
    bool pending = false;
    dtPolyRef pending_ref = 0;
    float pending_at[3] = {0, 0, 0};
    std::unique_ptr<btDefaultMotionState> motion;
    std::unique_ptr<btRigidBody> body;
  };
  struct Shot {
    int user = 0;
    Vec3 position{0}, velocity{0};
    float age = 0;
    bool dead = false;
    bool flying = true;  // false: resting below the level until fired again
    int place = -1;      // its resting place, once it has rested
    std::unique_ptr<btDefaultMotionState> motion;
    std::unique_ptr<btRigidBody> body;
  };
  struct DetourFree {
    void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
    void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
    void operator()(dtCrowd* p) const { dtFreeCrowd(p); }
  };

  static btTransform body_transform(Vec3 agent_position) {
    return btTransform(btQuaternion::getIdentity(), btVector3(agent_position.x, kZombieHeight / 2, agent_position.z));
  }

  void add_static(std::unique_ptr<btCollisionShape> shape, const btTransform& at, uint64_t user, int group) {
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape.get());
    info.m_startWorldTransform = at;
    auto body = std::make_unique<btRigidBody>(info);
    body->setUserIndex(int(user));
    // Statics see dynamic and kinematic bodies alike (zombies: the obstacles only).
    world_.addRigidBody(body.get(), group, group == kFloorGroup ? kDynamicGroup | kKinematicGroup : kStaticMask);
    statics_.push_back({std::move(shape), std::move(body)});
  }

  void make_kinematic(btRigidBody& body, int user, int group = kKinematicGroup,
                      int mask = kAllGroups | kZombieGroup | kFloorGroup) {
    body.setCollisionFlags((body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                           btCollisionObject::CF_KINEMATIC_OBJECT);
    body.forceActivationState(DISABLE_DEACTIVATION);
    body.setUserIndex(user);
    world_.addRigidBody(&body, group, mask);
  }

  void physics_step() {
    // Game code before the simulation: drive the survivor, move the kinematic bodies.
    survivor_->applyCentralForce(bt(survivor_extra_gravity(vec(world_.getGravity()))));
    const btVector3 v = survivor_->getLinearVelocity();
    Vec3 drive = survivor_drive(vec(survivor_->getWorldTransform().getOrigin()));
    drive.y = v.y();
    survivor_->setLinearVelocity(bt(drive));
    survivor_->activate(true);
    for (Zombie& z : zombies_) z.motion->setWorldTransform(body_transform(vec(crowd_->getAgent(z.agent)->npos)));
    for (Shot& s : shots_) {
      if (!s.flying) continue;
      s.position += s.velocity * kStep;
      s.age += kStep;
      s.motion->setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(s.position)));
    }

    // Kinematic bodies moving further than their smallest half-size are swept.
    struct Sweep {
      btRigidBody* body;
      btConvexShape* shape;
      btTransform from, to;
    };
    std::vector<Sweep> sweeps;
    auto check_sweep = [&sweeps](btRigidBody& body, btDefaultMotionState& motion, btConvexShape& shape, float half) {
      btTransform to;
      motion.getWorldTransform(to);
      if ((to.getOrigin() - body.getWorldTransform().getOrigin()).length() > half)
        sweeps.push_back({&body, &shape, body.getWorldTransform(), to});
    };
    for (Zombie& z : zombies_) check_sweep(*z.body, *z.motion, zombie_shape_, kZombieRadius);
    for (Shot& s : shots_) check_sweep(*s.body, *s.motion, shot_shape_, kShotRadius);

    world_.stepSimulation(kStep, 0);

    std::map<UserPair, bool> now;
    const int manifolds = dispatcher_.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
      const btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
      if (m->getNumContacts() == 0) continue;
      float deepest = m->getContactPoint(0).getDistance();
      for (int p = 1; p < m->getNumContacts(); ++p) deepest = std::min(deepest, m->getContactPoint(p).getDistance());
      const UserPair key = ordered(m->getBody0()->getUserIndex(), m->getBody1()->getUserIndex());
      if (deepest > 0 && !std::binary_search(touching_.begin(), touching_.end(), key)) continue;
      now.emplace(key, true);
    }
    for (const Sweep& s : sweeps) {
      struct AllHits : btCollisionWorld::ConvexResultCallback {
        const btCollisionObject* self = nullptr;
        std::vector<int> users;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
          return proxy->m_clientObject != self && ConvexResultCallback::needsCollision(proxy);
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
          users.push_back(r.m_hitCollisionObject->getUserIndex());
          return m_closestHitFraction;
        }
      } cb;
      cb.self = s.body;
      cb.m_collisionFilterGroup = s.body->getBroadphaseHandle()->m_collisionFilterGroup;
      cb.m_collisionFilterMask = s.body->getBroadphaseHandle()->m_collisionFilterMask;
      world_.convexSweepTest(s.shape, s.from, s.to, cb);
      for (int u : cb.users) now.emplace(ordered(s.body->getUserIndex(), u), true);
    }
    std::vector<UserPair> touching;
    touching.reserve(now.size());
    for (const auto& [key, _] : now) {
      touching.push_back(key);
      if (!std::binary_search(touching_.begin(), touching_.end(), key)) contact_began(key.first, key.second);
    }
    touching_ = std::move(touching);

    // End of step: projectiles that hit something or lived out their time rest below the
    // level, each at a place of its own, until fired again (as the engine workload pools them).
    for (std::size_t i = 0; i < shots_.size(); ++i) {
      Shot& s = shots_[i];
      if (!s.flying || (!s.dead && s.age < kShotLifetime)) continue;
      if (s.place < 0) s.place = resting_places_++;
      s.flying = false;
      jump(s, {2.0f * float(s.place), -1000.0f, 0});
      idle_.push_back(i);
    }
  }

  // Places a shot without sweeping the way between.
  void jump(Shot& s, Vec3 at) {
    const btTransform t(btQuaternion::getIdentity(), bt(at));
    s.body->setWorldTransform(t);
    s.body->setInterpolationWorldTransform(t);
    s.motion->setWorldTransform(t);
    world_.updateSingleAabb(s.body.get());
  }

  void contact_began(int a, int b) {
    ++tally.contacts;
    // a < b, and shots have the highest ids: a shot is always b.
    if (!is_shot(uint64_t(b)) || !(is_zombie(uint64_t(a)) || is_scenery(uint64_t(a)))) return;
    auto shot = std::find_if(shots_.begin(), shots_.end(), [b](const Shot& s) { return s.user == b; });
    if (shot == shots_.end() || !shot->flying || shot->dead) return;
    shot->dead = true;
    if (!is_zombie(uint64_t(a))) return;
    Zombie& z = zombies_[std::size_t(a - int(kZombieUser0))];
    ++tally.hits;
    if (++z.hits < kHitsToKill) return;
    ++tally.kills;
    z.hits = 0;
    respawn(z);
  }

  void respawn(Zombie& z) {
    const Vec3 at = on_circle(kSpawnRadius, rng_.uniform(0, 6.2831853f));
    float pos[3] = {at.x, at.y, at.z}, nearest[3];
    dtPolyRef ref = 0;
    query_->findNearestPoly(pos, kSearchExtents, crowd_->getFilter(0), &ref, nearest);
    if (!ref) return;
    // Teleport the agent the way the engine does, keeping its slot and target.
    dtCrowdAgent* ag = crowd_->getEditableAgent(z.agent);
    engine::nav::place_agent(*ag, ref, nearest);
    if (z.pending) {
      z.pending = false;
      crowd_->requestMoveTarget(z.agent, z.pending_ref, z.pending_at);
    } else if (ag->targetState != DT_CROWDAGENT_TARGET_NONE && ag->targetRef) {
      const float target[3] = {ag->targetPos[0], ag->targetPos[1], ag->targetPos[2]};
      crowd_->requestMoveTarget(z.agent, ag->targetRef, target);
    }
    // And its body, with no sweep along the way.
    const btTransform t = body_transform(vec(nearest));
    z.body->setWorldTransform(t);
    z.body->setInterpolationWorldTransform(t);
    z.motion->setWorldTransform(t);
    world_.updateSingleAabb(z.body.get());
  }

  void tick() {
    const Vec3 survivor = vec(survivor_->getWorldTransform().getOrigin());
    float target[3] = {survivor.x, survivor.y, survivor.z}, on_mesh[3];
    dtPolyRef target_ref = 0;
    query_->findNearestPoly(target, kSearchExtents, crowd_->getFilter(0), &target_ref, on_mesh);
    for (Zombie& z : zombies_) {
      dtCrowdAgent* ag = crowd_->getEditableAgent(z.agent);
      const float d = glm::length(Vec2(ag->npos[0] - survivor.x, ag->npos[2] - survivor.z));
      const float speed = d <= kNearDistance ? kZombieNearSpeed : kZombieFarSpeed;
      if (ag->params.maxSpeed != speed) {
        dtCrowdAgentParams params = ag->params;
        params.maxSpeed = speed;
        crowd_->updateAgentParameters(z.agent, &params);
      }
      if (!target_ref) continue;
      z.pending = false;
      if (ag->targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
          ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
          ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH) {
        if (ag->targetRef == target_ref) {
          dtVcopy(ag->targetPos, on_mesh);
        } else {
          z.pending = true;
          z.pending_ref = target_ref;
          dtVcopy(z.pending_at, on_mesh);
        }
        continue;
      }
      // Inside the polygon the path already ends in, slide the path's end; else ask again.
      if (ag->targetState == DT_CROWDAGENT_TARGET_VALID && ag->targetRef == target_ref &&
          ag->corridor.getLastPoly() == target_ref &&
          ag->corridor.moveTargetPosition(on_mesh, query_.get(), crowd_->getFilter(0))) {
        dtVcopy(ag->targetPos, ag->corridor.getTarget());
      } else {
        crowd_->requestMoveTarget(z.agent, target_ref, on_mesh);
      }
    }
    // Targets that waited for a search to end, as the engine sends them just before its update.
    for (Zombie& z : zombies_) {
      dtCrowdAgent* ag = crowd_->getEditableAgent(z.agent);
      if (!z.pending || ag->targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
          ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
          ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH)
        continue;
      z.pending = false;
      if (ag->targetState == DT_CROWDAGENT_TARGET_VALID && ag->targetRef == z.pending_ref &&
          ag->corridor.getLastPoly() == z.pending_ref &&
          ag->corridor.moveTargetPosition(z.pending_at, query_.get(), crowd_->getFilter(0)))
        dtVcopy(ag->targetPos, ag->corridor.getTarget());
      else
        crowd_->requestMoveTarget(z.agent, z.pending_ref, z.pending_at);
    }
    crowd_->update(kFrame, nullptr);

    shot_clock_ += kFrame;
    if (shot_clock_ >= kShotEvery) {
      shot_clock_ -= kShotEvery;
      shoot(survivor);
    }
  }

  void shoot(Vec3 from) {
    const Zombie* nearest = nullptr;
    float best = 1e30f;
    for (const Zombie& z : zombies_) {
      const float d = glm::length(vec(crowd_->getAgent(z.agent)->npos) - Vec3(from.x, 0, from.z));
      if (d < best) best = d, nearest = &z;
    }
    if (!nearest) return;
    const Vec3 aim = vec(nearest->body->getWorldTransform().getOrigin()) - from;
    if (glm::length(aim) < 1e-3f) return;
    const Vec3 dir = glm::normalize(aim);
    // Start clear of the survivor's own capsule.
    const Vec3 start = from + dir * (kZombieRadius + kShotRadius + 0.1f);
    if (!idle_.empty()) {
      Shot& again = shots_[idle_.back()];
      idle_.pop_back();
      again.position = start;
      again.velocity = dir * kShotSpeed;
      again.age = 0;
      again.dead = false;
      again.flying = true;
      jump(again, start);
      ++tally.shots;
      return;
    }
    Shot s;
    s.user = int(kShotUser0) + int(next_shot_++);
    s.position = start;
    s.velocity = dir * kShotSpeed;
    s.motion = std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), bt(s.position)));
    btRigidBody::btRigidBodyConstructionInfo info(0, s.motion.get(), &shot_shape_);
    s.body = std::make_unique<btRigidBody>(info);
    make_kinematic(*s.body, s.user);
    shots_.push_back(std::move(s));
    ++tally.shots;
  }

  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_{&config_};
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &config_};
  btCapsuleShape zombie_shape_{kZombieRadius, kZombieHeight - 2 * kZombieRadius};
  btCapsuleShape survivor_shape_{kZombieRadius, kZombieHeight - 2 * kZombieRadius};
  btSphereShape shot_shape_{kShotRadius};
  std::vector<Static> statics_;
  std::unique_ptr<btRigidBody> survivor_;
  std::vector<Zombie> zombies_;
  std::vector<Shot> shots_;
  std::vector<std::size_t> idle_;  // shots_ resting, the last to rest on top
  int resting_places_ = 0;
  std::vector<UserPair> touching_;
  std::unique_ptr<dtNavMesh, DetourFree> nav_;
  std::unique_ptr<dtNavMeshQuery, DetourFree> query_;
  std::unique_ptr<dtCrowd, DetourFree> crowd_;
  SplitMix rng_{77};
  float accumulator_ = 0;
  float shot_clock_ = 0;
  uint64_t next_shot_ = 0;
};

}  // namespace dh::bench::direct

namespace dh::bench {
using direct::DirectHorde;
}  // namespace dh::bench
