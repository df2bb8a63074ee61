// The effects package: aim helper, camera shaker, projectile mover, lifetime.

#include "platform/effects.h"

#include <algorithm>
#include <cmath>

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/model_view.h"
#include "platform/physics.h"
#include "platform/time.h"

namespace dh {

namespace {

constexpr float kTiny = 1e-6f;

// The rotation whose +z points along dir with +y as near to world up as it can be; the same
// basis as Object::look_at, so an aimed copy and a looked-at object agree.
Quat look_rotation(Vec3 dir) {
  const Vec3 f = glm::normalize(dir);
  Vec3 r = glm::cross(Vec3{0, 1, 0}, f);
  if (glm::length(r) < kTiny) r = glm::cross(Vec3{0, 0, 1}, f);  // straight up or down
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  return glm::normalize(glm::quat_cast(glm::mat3(r, u, f)));
}

}  // namespace

// ------------------------------------------------------------------------------ AimHelper

void AimHelper::describe(ComponentDef<AimHelper>& d) {
  d.doc("Keeps an aim rotation from its object toward the point under the pointer.");
  d.field("camera", &AimHelper::camera, "the camera the aim is taken through");
  d.field("use_2d", &AimHelper::use_2d, "aim within the x-y plane");
  d.field("max_length", &AimHelper::max_length, "world units the aim ray reaches when it hits nothing");
}

Problem AimHelper::validate() const {
  if (!(max_length > 0)) return {"max_length", "must be above 0"};
  return {};
}

void AimHelper::start_updating_ray() {
  updating_ = true;
  update_ray();
}

void AimHelper::tick() {
  if (updating_) update_ray();
}

void AimHelper::update_ray() {
  Camera* cam = camera.get();
  if (!cam) return;  // no camera: keep the last aim
  const Vec2 p = input::pointer_position();
  const Ray ray = cam->screen_ray(p.x, p.y);
  Vec3 point = ray.origin + ray.direction * max_length;
  if (auto hit = physics::raycast(ray.origin, ray.direction, max_length)) point = hit->point;
  aim_point_ = point;
  Vec3 dir = point - object().world_position();
  if (use_2d) dir.z = 0;
  if (glm::length(dir) < kTiny) return;  // aimed at itself: no direction to take
  rotation_ = look_rotation(dir);
}

void AimHelper::rotate_to_destination(Object& obj, Vec3 destination) const {
  Vec3 dir = destination - obj.world_position();
  if (use_2d) dir.z = 0;
  if (glm::length(dir) < kTiny) return;
  obj.set_world_rotation(look_rotation(dir));
}

// ------------------------------------------------------------------------------ CameraShaker

void CameraShaker::describe(ComponentDef<CameraShaker>& d) {
  d.doc("Shakes its object's local position once per shake(), decaying back to rest.");
  d.field("strength", &CameraShaker::strength, "world units, the largest offset");
  d.field("duration", &CameraShaker::duration, "seconds");
}

Problem CameraShaker::validate() const {
  if (!(strength >= 0)) return {"strength", "must be 0 or more"};
  if (!(duration > 0)) return {"duration", "must be above 0"};
  return {};
}

void CameraShaker::shake() {
  if (!shaking_) {
    rest_ = applied_ = object().local_position();
    offset_ = Vec3{0};
  }
  elapsed_ = 0;
  shaking_ = true;
}

void CameraShaker::late_tick() {
  if (!shaking_) return;
  Object& o = object();
  // A follower may have placed the camera since our last write: an axis it wrote is its new
  // rest; the others still hold our offset on top of the old rest.
  const Vec3 now = o.local_position();
  for (int i = 0; i < 3; ++i)
    if (now[i] != applied_[i]) rest_[i] = now[i];
  elapsed_ += time::delta();
  if (elapsed_ >= duration) {
    shaking_ = false;
    offset_ = Vec3{0};
    applied_ = rest_;
    o.set_local_position(rest_);
    return;
  }
  // Two sines of unrelated frequencies (23 Hz and 29 Hz) in the object's own x-y plane, fading
  // quadratically: a jolt, not a wobble.
  const float t = elapsed_;
  const float fade = 1.0f - t / duration;
  const float two_pi = 6.2831853f;
  const Vec3 local{std::sin(two_pi * 23.0f * t), std::sin(two_pi * 29.0f * t + 1.1f), 0.0f};
  offset_ = o.local_rotation() * (local * (strength * fade * fade));
  applied_ = rest_ + offset_;
  o.set_local_position(applied_);
}

// ------------------------------------------------------------------------------ ProjectileMover

void ProjectileMover::describe(ComponentDef<ProjectileMover>& d) {
  d.doc("Flies a spawned effect forward, homing on a target if given; hits and expires.");
  d.field("speed", &ProjectileMover::speed, "world units per second");
  d.field("lifetime", &ProjectileMover::lifetime, "seconds before it removes itself");
  d.field("hit_effect", &ProjectileMover::hit_effect, "template spawned where it hits (optional)");
  d.field("homing", &ProjectileMover::homing, "degrees per second it turns toward a target");
  d.field("hit_sound", &ProjectileMover::hit_sound, "built-in sound played where it hits (\"\" for none)");
  d.field("target_name", &ProjectileMover::target_name,
          "home on the first object of this name when no one hands the copy a target (optional)");
}

Problem ProjectileMover::validate() const {
  if (!(speed >= 0)) return {"speed", "must be 0 or more"};
  if (!(lifetime > 0)) return {"lifetime", "must be above 0"};
  if (!(homing >= 0)) return {"homing", "must be 0 or more"};
  if (!hit_sound.empty() && !audio::known_sound(hit_sound))
    return {"hit_sound", "no sound named \"" + hit_sound + "\""};
  return {};
}

void ProjectileMover::set_target(Object* target, AimHelper* /*aim*/) {
  target_ = Ref<Object>(target);
  handed_ = true;
}

void ProjectileMover::started() {
  // Copies spawned by code that hands them no target (a fighter's own attacks) find theirs by
  // name; a target handed over at the spawn wins.
  if (handed_ || target_name.empty()) return;
  target_ = Ref<Object>(find_object(target_name));
  if (!target_) log::debug("ProjectileMover: no object named '" + target_name + "' to home on; flying straight");
}

void ProjectileMover::tick() {
  if (done_) return;
  const float dt = time::delta();
  age_ += dt;
  if (age_ > lifetime) {
    finish();
    return;
  }
  Object& o = object();
  if (Object* t = target_.get()) {
    const Vec3 to = t->world_position() - o.world_position();
    if (glm::length(to) > kTiny) {
      const Vec3 want = glm::normalize(to);
      const Vec3 f = o.forward();
      const float angle = std::acos(std::clamp(glm::dot(f, want), -1.0f, 1.0f));
      if (angle > kTiny) {
        Vec3 axis = glm::cross(f, want);
        if (glm::length(axis) < kTiny) axis = o.up();  // flying straight away: turn over the top
        const float turn = std::min(angle, glm::radians(homing) * dt);
        o.set_world_rotation(glm::normalize(glm::angleAxis(turn, glm::normalize(axis)) * o.world_rotation()));
      }
    }
  }
  o.move(o.forward() * (speed * dt));
}

void ProjectileMover::contact_began(const Contact& c) {
  if (done_) return;
  if (hit_effect) spawn(*hit_effect, c.point, object().world_rotation());
  if (!hit_sound.empty()) audio::play(hit_sound, 0.8f);
  // The figure that was hit lights up for a moment, whichever of its parts carries the model.
  if (c.other) {
    std::vector<Object*> todo{c.other};
    while (!todo.empty()) {
      Object* o = todo.back();
      todo.pop_back();
      if (auto* mv = o->find<ModelView>(); mv && !mv->particles) mv->flash();
      for (Object* child : o->children()) todo.push_back(child);
    }
  }
  finish();
}

void ProjectileMover::finish() {
  done_ = true;
  remove(&object());
}

// ------------------------------------------------------------------------------ Lifetime

void Lifetime::describe(ComponentDef<Lifetime>& d) {
  d.doc("Removes its object after a time (hit effects, explosions).");
  d.field("seconds", &Lifetime::seconds, "seconds, from its first tick");
}

Problem Lifetime::validate() const {
  if (!(seconds > 0)) return {"seconds", "must be above 0"};
  return {};
}

void Lifetime::tick() {
  if (done_) return;
  age_ += time::delta();
  if (age_ > seconds) {
    done_ = true;
    remove(&object());
  }
}

}  // namespace dh
