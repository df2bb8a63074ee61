#include "horde/roster.h"

#include <array>

#include "platform/log.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "state/state.h"

namespace horde {

namespace {

constexpr const char* kSurvivor = "player";

struct Damage {
  std::string_view name;
  int points;
};
// The projectile copies as the spawner names them: the template's name and "(Clone)".
constexpr std::array<Damage, 6> kDamage = {{
    {"vfx_Projectile_BulletSkill01_Orange(Clone)", 1},
    {"vfx_Projectile_Orb15_DarkOrange(Clone)", 5},
    {"vfx_Projectile_Arrow02_Green(Clone)", 3},
    {"vfx_Projectile_Fireball09_Red(Clone)", 2},
    {"vfx_Projectile_Orb16_PurpleBlue(Clone)", 10},
    {"vfx_Projectile_Orb14_Blue(Clone)", 15},
}};

// The survivor a chaser goes after: its own field, or else the object named "player" (zombie
// templates cannot point at an object of the scene they are placed in).
dh::Ref<dh::Object> survivor_or_default(const dh::Ref<dh::Object>& given) {
  return given ? given : dh::Ref<dh::Object>(dh::find_object(kSurvivor));
}

void chase(dh::NavAgent* nav, const dh::Object& target, float speed) {
  if (!nav) return;
  nav->set_destination(target.world_position());
  nav->speed = speed;
}

// Run-time guard for set-up problems the load lets through (code-built objects, a survivor
// removed): said once per component, then the component goes on doing what it can.
void warn_once(bool& warned, const dh::Component& c, const std::string& what) {
  if (warned) return;
  warned = true;
  dh::log::debug(std::string(c.type_name()) + " on '" + c.object().path() + "': " + what);
}

}  // namespace

bool valid_slot(int slot) { return slot >= state::kFirstSlot && slot <= state::kLastSlot; }

dh::Problem slot_problem(int slot) {
  if (valid_slot(slot)) return {};
  return {"", "slot number " + std::to_string(slot) + " is outside " + std::to_string(state::kFirstSlot) + ".." +
                  std::to_string(state::kLastSlot)};
}

namespace {

// The slot table as rows of consecutive slots: every slot of 2..45 is in exactly one.
struct SlotRange {
  int first, last;
  SlotSettings settings;
};
constexpr SlotRange kSlotRanges[] = {
    {2, 2, {50, 5}}, {3, 3, {20, 5}},   {4, 4, {60, 5}},   {5, 5, {100, 5}},  {6, 6, {200, 5}},   {7, 8, {50, 5}},
    {9, 9, {50, 8}}, {10, 12, {80, 5}}, {13, 13, {30, 7}}, {14, 22, {80, 5}}, {23, 45, {80, 10}},
};

}  // namespace

SlotSettings slot_settings(int slot) {
  for (const SlotRange& r : kSlotRanges)
    if (slot >= r.first && slot <= r.last) return r.settings;
  return {0, 0};
}

int damage_for(std::string_view projectile_name) {
  for (const Damage& d : kDamage)
    if (d.name == projectile_name) return d.points;
  return 0;
}

// ------------------------------------------------------------------------------ ZN

void SlotChaser::describe(dh::ComponentDef<SlotChaser>& d) {
  d.doc(
      "Zombie slot chaser: walks its NavAgent at the survivor while woken or near; removes the zombie 2 s after it "
      "fell.");
  d.field("player", &SlotChaser::player, "the survivor (default: the object named \"player\")");
  d.field("distancia", &SlotChaser::distancia, "world units to the survivor this tick");
  d.field("tiempoperdio", &SlotChaser::tiempoperdio, "seconds since the fall");
}

dh::Problem SlotChaser::validate() const {
  if (dh::Problem bad = slot_problem(slot_); !bad.ok()) return bad;
  if (!object().find<dh::NavAgent>()) return {"", "the zombie has no NavAgent to chase with"};
  return {};
}

void SlotChaser::started() {
  nav = dh::Ref<dh::NavAgent>(object().find<dh::NavAgent>());
  player = survivor_or_default(player);
}

void SlotChaser::tick() {
  if (!valid_slot(slot_)) return;  // refused at load; a code-built one must not touch another slot
  auto& z = state::Z[slot_];
  const bool hit = state::C[slot_].golpeado;
  int& estado = state::EC[slot_].estado;
  const SlotSettings s = slot_settings(slot_);

  if (dh::Object* target = player.get()) {
    // The distance to the survivor.
    distancia = glm::length(object().world_position() - target->world_position());
    // Woken: it keeps coming at any distance, even while it falls.
    if (z.activado) {
      if (!hit && !z.perdio) estado = zombie_code::kLurch;
      chase(nav.get(), *target, s.chase_speed);
    }
    // Near enough. Being near does not wake it: out of range again, it keeps its last goal.
    if (distancia < s.wake_distance && !z.perdio) {
      if (!hit) estado = zombie_code::kLurch;
      chase(nav.get(), *target, s.chase_speed);
    }
  } else {
    warn_once(warned_, *this, "no survivor to chase");
  }

  // The fall: the zombie goes a while after it.
  if (z.perdio) {
    tiempoperdio += dh::time::delta();
    if (tiempoperdio > kFallSeconds) {
      tiempoperdio = 0;
      dh::remove_now(&object());
    }
  }
}

// ------------------------------------------------------------------------------ CN

void SlotHits::describe(dh::ComponentDef<SlotHits>& d) {
  d.doc("Zombie slot hit handler: projectile copies do damage by name, wake the slot, show the hit and the fall.");
  d.field("tiempogolpeado", &SlotHits::tiempogolpeado, "seconds since the hit flag went up");
}

dh::Problem SlotHits::validate() const {
  if (dh::Problem bad = slot_problem(slot_); !bad.ok()) return bad;
  if (!object().find<dh::Collider>()) return {"", "the zombie has no Collider, so no projectile can hit it"};
  return {};
}

void SlotHits::contact_began(const dh::Contact& c) {
  if (!valid_slot(slot_)) return;
  const int damage = damage_for(c.other_name);
  if (damage == 0) return;
  auto& z = state::Z[slot_];
  int& estado = state::EC[slot_].estado;
  z.activado = true;
  if (z.vida <= 0) {  // already down: stays down, no further damage
    estado = zombie_code::kFall;
    z.perdio = true;
    return;
  }
  z.vida -= damage;
  estado = zombie_code::kFlinch;
  state::C[slot_].golpeado = true;
  if (z.vida <= 0) {
    estado = zombie_code::kFall;
    z.perdio = true;
  }
}

void SlotHits::tick() {
  if (!valid_slot(slot_)) return;
  bool& golpeado = state::C[slot_].golpeado;
  if (!golpeado) return;
  // Measured from the first hit: hits while it is up do not restart it.
  tiempogolpeado += dh::time::delta();
  if (tiempogolpeado > kHitSeconds) {
    tiempogolpeado = 0;
    golpeado = false;
  }
}

// ------------------------------------------------------------------------------ ECN

bool SlotAnimation::forwards(int code) {
  return (code >= 0 && code <= 18) || code == 100 || code == 200 || code == 300;
}

void SlotAnimation::describe(dh::ComponentDef<SlotAnimation>& d) {
  d.doc("Zombie slot animation driver: passes the slot's code to the Animator parameter \"estado\".");
}

dh::Problem SlotAnimation::validate() const {
  if (dh::Problem bad = slot_problem(slot_); !bad.ok()) return bad;
  if (!object().find<dh::Animator>()) return {"", "the zombie has no Animator"};
  return {};
}

void SlotAnimation::started() { anim = dh::Ref<dh::Animator>(object().find<dh::Animator>()); }

void SlotAnimation::tick() {
  if (!valid_slot(slot_) || !anim) return;
  const int code = state::EC[slot_].estado;
  if (forwards(code)) anim->set_int("estado", code);
}

// ------------------------------------------------------------------------------ Zombie

void Zombie::describe(dh::ComponentDef<Zombie>& d) {
  d.doc("The single zombie's chaser: chases within 50 units only; removes itself 2 s after it fell.");
  d.field("player", &Zombie::player, "the survivor (default: the object named \"player\")");
  d.field("distancia", &Zombie::distancia, "world units to the survivor this tick");
  d.field("tiempoperdio", &Zombie::tiempoperdio, "seconds since the fall");
}

dh::Problem Zombie::validate() const {
  if (!object().find<dh::NavAgent>()) return {"", "the zombie has no NavAgent to chase with"};
  return {};
}

void Zombie::started() {
  nav = dh::Ref<dh::NavAgent>(object().find<dh::NavAgent>());
  player = survivor_or_default(player);
}

void Zombie::tick() {
  if (dh::Object* target = player.get()) {
    distancia = glm::length(object().world_position() - target->world_position());
    if (distancia < kWakeDistance && !state::Zombie.perdio) {
      if (!state::Zombiecolision.golpeado) state::enemycontroller.estado = zombie_code::kLurch;
      chase(nav.get(), *target, kChaseSpeed);
    }
  } else {
    warn_once(warned_, *this, "no survivor to chase");
  }
  if (state::Zombie.perdio) {
    tiempoperdio += dh::time::delta();
    if (tiempoperdio > kFallSeconds) {
      tiempoperdio = 0;
      dh::remove_now(&object());
    }
  }
}

// ------------------------------------------------------------------------------ Zombiecolision

void Zombiecolision::describe(dh::ComponentDef<Zombiecolision>& d) {
  d.doc("The single zombie's hit handler: damage by projectile name; falls when hit again at 0 health.");
  d.field("tiempogolpeado", &Zombiecolision::tiempogolpeado, "seconds since the hit flag went up");
}

dh::Problem Zombiecolision::validate() const {
  if (!object().find<dh::Collider>()) return {"", "the zombie has no Collider, so no projectile can hit it"};
  return {};
}

void Zombiecolision::contact_began(const dh::Contact& c) {
  const int damage = damage_for(c.other_name);
  if (damage == 0) return;
  // No wake flag here, and the fall waits for a hit that finds the health already spent.
  if (state::Zombie.vida <= 0) {
    state::enemycontroller.estado = zombie_code::kFall;
    state::Zombie.perdio = true;
    return;
  }
  state::Zombie.vida -= damage;
  state::enemycontroller.estado = zombie_code::kFlinch;
  state::Zombiecolision.golpeado = true;
}

void Zombiecolision::tick() {
  if (!state::Zombiecolision.golpeado) return;
  tiempogolpeado += dh::time::delta();
  if (tiempogolpeado > kHitSeconds) {
    tiempogolpeado = 0;
    state::Zombiecolision.golpeado = false;
  }
}

}  // namespace horde
