// The standard horde workload through the engine's backends, PhysicsWorld and NavCrowd: the
// same level, rules and frame as BM_HordeFrameDirect, so the difference is what the wrappers
// cost. One benchmark iteration is one 1/60 s frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "engine/navigation/nav_world.h"
#include "engine/physics/physics_world.h"
#include "horde_layout.h"

namespace {

using namespace dh;
using namespace dh::bench;
using engine::BodyDef;
using engine::BodyId;
using engine::ShapeDef;

const Quat kNoTurn{1, 0, 0, 0};
// The level's layers: bench/horde_scene.json names floor and zombie after default.
constexpr int kDefault = 0, kFloor = 1, kZombie = 2;

BodyDef capsule(Vec3 at, uint64_t user) {
  BodyDef d;
  d.shape.kind = ShapeDef::Kind::Capsule;
  d.shape.radius = kZombieRadius;
  d.shape.height = kZombieHeight;
  d.position = at;
  d.rigid = true;
  d.user = user;
  return d;
}

class WrappedHorde {
 public:
  WrappedHorde() : mesh_(engine::NavMesh::build(level_geometry(), engine::NavSettings{})), crowd_(mesh_) {
    BodyDef floor;
    floor.shape.half_extents = {kFloorHalf, 0.5f, kFloorHalf};
    floor.position = {0, -0.5f, 0};
    floor.user = kFloorUser;
    floor.layer = kFloor;
    world_.add(floor);
    uint64_t obstacle_user = kObstacleUser0;
    for (const Obstacle& o : obstacles()) {
      BodyDef d;
      d.shape.half_extents = o.half_extents;
      d.position = o.position;
      d.rotation = o.rotation;
      d.user = obstacle_user++;
      world_.add(d);
    }
    BodyDef survivor = capsule({kRunRadius, kZombieHeight / 2, 0}, kSurvivorUser);
    survivor.mass = kSurvivorMass;
    survivor.freeze_rotation = true;
    survivor_ = world_.add(survivor);
    for (int i = 0; i < kZombies; ++i) {
      Zombie z;
      z.agent = crowd_.add_agent(on_circle(kSpawnRadius, 6.2831853f * float(i) / kZombies), kZombieRadius,
                                 kZombieHeight, kZombieFarSpeed, kZombieAcceleration);
      BodyDef d = capsule(body_position(crowd_.position(z.agent)), kZombieUser0 + uint64_t(i));
      d.kinematic = true;
      d.layer = kZombie;
      d.mask = 1u << kDefault;  // neither each other nor the floor
      z.body = world_.add(d);
      zombies_.push_back(z);
    }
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

 private:
  struct Zombie {
    int agent = -1;
    int hits = 0;
    float speed = kZombieFarSpeed;
    BodyId body;
  };
  struct Shot {
    uint64_t user = 0;
    Vec3 position{0}, velocity{0};
    float age = 0;
    bool dead = false;
    BodyId body;
  };

  static Vec3 body_position(Vec3 agent) { return {agent.x, kZombieHeight / 2, agent.z}; }

  void physics_step() {
    world_.add_force(survivor_, survivor_extra_gravity(world_.gravity()), ForceMode::Continuous);
    Vec3 drive = survivor_drive(world_.pose(survivor_).position);
    drive.y = world_.velocity(survivor_).y;
    world_.set_velocity(survivor_, drive);
    for (const Zombie& z : zombies_) world_.set_pose(z.body, body_position(crowd_.position(z.agent)), kNoTurn);
    for (Shot& s : shots_) {
      s.position += s.velocity * kStep;
      s.age += kStep;
      world_.set_pose(s.body, s.position, kNoTurn);
    }
    world_.step(kStep);
    for (const engine::ContactPair& c : world_.new_contacts()) contact_began(c.a, c.b);
    for (Shot& s : shots_)
      if (s.dead || s.age >= kShotLifetime) world_.remove(s.body);
    std::erase_if(shots_, [](const Shot& s) { return s.dead || s.age >= kShotLifetime; });
  }

  void contact_began(uint64_t a, uint64_t b) {
    ++tally.contacts;
    if (!is_shot(b) || !(is_zombie(a) || is_scenery(a))) return;
    auto shot = std::find_if(shots_.begin(), shots_.end(), [b](const Shot& s) { return s.user == b; });
    if (shot == shots_.end() || shot->dead) return;
    shot->dead = true;
    if (!is_zombie(a)) return;
    Zombie& z = zombies_[std::size_t(a - kZombieUser0)];
    ++tally.hits;
    if (++z.hits < kHitsToKill) return;
    ++tally.kills;
    z.hits = 0;
    if (crowd_.set_position(z.agent, on_circle(kSpawnRadius, rng_.uniform(0, 6.2831853f))))
      world_.teleport(z.body, body_position(crowd_.position(z.agent)), kNoTurn);
  }

  void tick() {
    const Vec3 survivor = world_.pose(survivor_).position;
    for (Zombie& z : zombies_) {
      const Vec3 p = crowd_.position(z.agent);
      const float d = glm::length(Vec2(p.x - survivor.x, p.z - survivor.z));
      const float speed = d <= kNearDistance ? kZombieNearSpeed : kZombieFarSpeed;
      if (speed != z.speed) crowd_.set_speed(z.agent, z.speed = speed);
      crowd_.set_destination(z.agent, survivor);
    }
    crowd_.update(kFrame);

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
      const float d = glm::length(crowd_.position(z.agent) - Vec3(from.x, 0, from.z));
      if (d < best) best = d, nearest = &z;
    }
    if (!nearest) return;
    const Vec3 aim = world_.pose(nearest->body).position - from;
    if (glm::length(aim) < 1e-3f) return;
    const Vec3 dir = glm::normalize(aim);
    Shot s;
    s.user = kShotUser0 + next_shot_++;
    s.position = from + dir * (kZombieRadius + kShotRadius + 0.1f);
    s.velocity = dir * kShotSpeed;
    BodyDef d;
    d.shape.kind = ShapeDef::Kind::Sphere;
    d.shape.radius = kShotRadius;
    d.position = s.position;
    d.rigid = true;
    d.kinematic = true;
    d.user = s.user;
    s.body = world_.add(d);
    shots_.push_back(s);
    ++tally.shots;
  }

  engine::PhysicsWorld world_;
  engine::NavMesh mesh_;
  engine::NavCrowd crowd_;
  BodyId survivor_;
  std::vector<Zombie> zombies_;
  std::vector<Shot> shots_;
  SplitMix rng_{77};
  float accumulator_ = 0;
  float shot_clock_ = 0;
  uint64_t next_shot_ = 0;
};

void BM_HordeFramePhysNav(benchmark::State& state) {
  WrappedHorde horde;
  for (int i = 0; i < kWarmupFrames; ++i) horde.frame();
  horde.tally = {};
  for (auto _ : state) horde.frame();
  state.counters["contacts/frame"] =
      benchmark::Counter(double(horde.tally.contacts), benchmark::Counter::kAvgIterations);
  state.counters["hits/frame"] = benchmark::Counter(double(horde.tally.hits), benchmark::Counter::kAvgIterations);
  state.counters["kills"] = double(horde.tally.kills);
}
BENCHMARK(BM_HordeFramePhysNav)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace
