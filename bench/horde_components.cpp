#include "horde_components.h"

#include <algorithm>

#include "engine/physics/physics_system.h"
#include "engine/scene/world.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace dh::bench {

HordeShared& horde_shared() {
  static HordeShared shared;
  return shared;
}

// ------------------------------------------------------------------------------ zombie

void BenchZombie::started() {
  agent_ = object().find<NavAgent>();
  if (const auto* c = object().find<Collider>()) body_offset_ = c->center;
  survivor_ = Ref<Object>(find_object(kSurvivorObject));
  horde_shared().zombies.push_back(this);
}

void BenchZombie::removed() { std::erase(horde_shared().zombies, this); }

void BenchZombie::physics_step() {
  // Where the simulation is about to put the capsule: the object, plus the collider's offset.
  body_point_ = object().world_position() + body_offset_;
}

void BenchZombie::tick() {
  timer_ += time::delta();
  Object* target = survivor_.get();
  if (!agent_ || !target) return;
  const Vec3 at = object().world_position();
  const Vec3 goal = target->world_position();
  const float d = glm::length(Vec2(at.x - goal.x, at.z - goal.z));
  agent_->speed = d <= kNearDistance ? kZombieNearSpeed : kZombieFarSpeed;
  agent_->set_destination(goal);
}

void BenchZombie::hit() {
  ++horde_shared().tally.hits;
  if (++hits_ < kHitsToKill) return;
  ++horde_shared().tally.kills;
  hits_ = 0;
  timer_ = 0;
  if (agent_)
    agent_->warp(on_circle(horde_shared().size.spawn_radius, horde_shared().respawn_rng.uniform(0, 6.2831853f)));
}

void BenchZombie::describe(ComponentDef<BenchZombie>& d) {
  d.doc("Standard horde workload: chases the survivor on its NavAgent; five hits respawn it.");
}

// ------------------------------------------------------------------------------ survivor

void BenchSurvivor::started() {
  body_ = object().find<RigidBody>();
  shot_ = find_template(kShotTemplate);
  if (!shot_) return;
  for (int i = 0; i < kPooledShots; ++i)
    if (Object* o = spawn(*shot_, BenchShot::resting_place(i), Quat(1, 0, 0, 0)))
      if (auto* s = o->find<BenchShot>()) s->rest(i);
}

void BenchSurvivor::physics_step() {
  if (!body_) return;
  // Round the circle at running speed; gravity (five times the world's) keeps the fall.
  Vec3 drive = survivor_drive(object().world_position(), horde_shared().size.run_radius);
  drive.y = body_->velocity().y;
  body_->set_velocity(drive);
}

void BenchSurvivor::late_tick() {
  shot_clock_ += time::delta();
  if (shot_clock_ < kShotEvery) return;
  shot_clock_ -= kShotEvery;
  shoot();
}

void BenchSurvivor::shoot() {
  if (!shot_) return;
  const Vec3 from = object().world_position();
  const BenchZombie* nearest = nullptr;
  float best = 1e30f;
  for (const BenchZombie* z : horde_shared().zombies) {
    const float d = glm::length(z->object().world_position() - Vec3(from.x, 0, from.z));
    if (d < best) best = d, nearest = z;
  }
  if (!nearest) return;
  const Vec3 aim = nearest->body_point() - from;
  if (glm::length(aim) < 1e-3f) return;
  const Vec3 dir = glm::normalize(aim);
  // Start clear of the survivor's own capsule.
  const Vec3 start = from + dir * (kZombieRadius + kShotRadius + 0.1f);
  // A spent shot waits in the pool for the next one: no frame of a run makes or frees one once
  // as many fly as ever will at once (three).
  std::vector<BenchShot*>& idle = horde_shared().idle_shots;
  BenchShot* s = nullptr;
  if (!idle.empty()) {
    s = idle.back();
    idle.pop_back();
  } else {
    Object* shot = spawn(*shot_, start, Quat(1, 0, 0, 0));
    if (!shot) return;  // the run keeps as many objects as it may
    s = shot->find<BenchShot>();
    if (!s) return;
  }
  s->launch(start, dir * kShotSpeed);
  ++horde_shared().tally.shots;
}

void BenchSurvivor::describe(ComponentDef<BenchSurvivor>& d) {
  d.doc("Standard horde workload: runs round its circle on a RigidBody and shoots every 0.5 s.");
}

// ------------------------------------------------------------------------------ shot

void BenchShot::launch(Vec3 from, Vec3 velocity) {
  position_ = from;
  velocity_ = velocity;
  age_ = 0;
  spent_ = false;
  flying_ = true;
  jump_to(from);
}

void BenchShot::jump_to(Vec3 at) {
  object().set_world_position(at);
  // A jump, not a flight: a kinematic body moved by game code sweeps the way between, and
  // would touch everything from its resting place up to the survivor.
  if (auto* physics = engine::World::current()->system<engine::PhysicsSystem>()) physics->teleport(object());
}

Vec3 BenchShot::resting_place(int place) { return {2.0f * float(place), -1000.0f, 0}; }

void BenchShot::rest(int place) {
  resting_place_ = place;
  horde_shared().pooled_shots = std::max(horde_shared().pooled_shots, place + 1);
  flying_ = false;
  horde_shared().idle_shots.push_back(this);
}

void BenchShot::land() {
  // Out of the way below the level, each pooled shot at a place of its own so that none
  // touch: as if it were gone.
  if (resting_place_ < 0) resting_place_ = horde_shared().pooled_shots++;
  flying_ = false;
  jump_to(resting_place(resting_place_));
  horde_shared().idle_shots.push_back(this);
}

void BenchShot::physics_step() {
  if (!flying_) return;
  // Spent in a frame with several steps: go before the next one.
  if (spent_) {
    land();
    return;
  }
  position_ += velocity_ * time::delta();
  age_ += time::delta();
  object().set_world_position(position_);
}

void BenchShot::tick() {
  // After the frame's steps, before the survivor fires again, as the direct benchmark clears
  // its spent shots at the end of each step.
  if (flying_ && (spent_ || age_ >= kShotLifetime)) land();
}

void BenchShot::contact_began(const Contact& c) {
  if (!flying_ || spent_ || !c.other) return;
  if (auto* z = c.other->find<BenchZombie>()) {
    spent_ = true;
    z->hit();
  } else if (c.other->tag() == kSceneryTag) {
    spent_ = true;
  }
}

void BenchShot::describe(ComponentDef<BenchShot>& d) {
  d.doc("Standard horde workload: a kinematic sphere flying straight; spent on a zombie or the scenery.");
}

// ------------------------------------------------------------------------------ catalogue

void register_horde_components(Catalogue& c) {
  if (c.find("BenchZombie")) return;
  c.add<BenchZombie>("BenchZombie");
  c.add<BenchSurvivor>("BenchSurvivor");
  c.add<BenchShot>("BenchShot");
}

}  // namespace dh::bench
