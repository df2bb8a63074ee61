#pragma once
// The zombie roster: 44 slots, numbered 2 to 45, each one zombie made of four components that
// share the slot's globals (state::Z[n], state::C[n], state::EC[n]):
//   ZN  the chaser: walks its NavAgent at the survivor while woken or within its wake distance,
//       and removes its zombie 2 s after it fell;
//   CN  the hit handler: takes damage from projectile copies by their name, wakes the slot,
//       shows the hit and the fall;
//   ECN the animation driver: passes the slot's code to the Animator's "estado";
//   TN  the health text (texts.h).
// One class per role, made with its slot number; the catalogue registers each under its 44
// names. Besides the slots there is one single zombie, `Zombie` with `Zombiecolision`, which
// keeps its own globals and differs as its classes say.

#include <string>
#include <string_view>

#include "platform/animator.h"
#include "platform/catalogue.h"
#include "platform/navigation.h"
#include "platform/object.h"

namespace horde {

/// A zombie's animation codes (assets/anim/zombie.json gives their clips): a slot's go through
/// ECN.estado, the single zombie's through enemycontroller.estado.
namespace zombie_code {
inline constexpr int kIdle = 0;
inline constexpr int kLurch = 1;
inline constexpr int kFlinch = 3;
inline constexpr int kFall = 4;
}  // namespace zombie_code

/// The chaser settings of one slot.
struct SlotSettings {
  float wake_distance;  ///< world units: chases while the survivor is strictly closer
  float chase_speed;    ///< units per second
};
/// The slot table; slot outside 2..45 gives {0, 0}.
SlotSettings slot_settings(int slot);
/// 2..45.
bool valid_slot(int slot);
/// Nothing for a slot of 2..45, else the problem ("slot number 46 is outside 2..45"): every
/// check of a slot number says it this way.
dh::Problem slot_problem(int slot);

/// Damage a projectile copy does, by its exact object name; 0 for anything else.
int damage_for(std::string_view projectile_name);

/// Seconds between a fall and the removal of the zombie.
inline constexpr float kFallSeconds = 2.0f;

/// ZN: the slot's chaser.
class SlotChaser : public dh::Component {
 public:
  explicit SlotChaser(int slot) : slot_(slot) {}

  dh::Ref<dh::Object> player;  ///< see describe()
  float distancia = 0;         ///< see describe()
  dh::Ref<dh::NavAgent> nav;   ///< the zombie's own agent, taken at scene start
  float tiempoperdio = 0;      ///< see describe()

  int slot() const { return slot_; }
  void started() override;
  void tick() override;
  dh::Problem validate() const override;
  static void describe(dh::ComponentDef<SlotChaser>& d);

 private:
  int slot_;
  bool warned_ = false;
};

/// CN: the slot's hit handler.
class SlotHits : public dh::Component {
 public:
  explicit SlotHits(int slot) : slot_(slot) {}

  float tiempogolpeado = 0;  ///< see describe()

  /// Seconds the hit flag stays up.
  static constexpr float kHitSeconds = 0.5f;

  int slot() const { return slot_; }
  void tick() override;
  void contact_began(const dh::Contact& c) override;
  dh::Problem validate() const override;
  static void describe(dh::ComponentDef<SlotHits>& d);

 private:
  int slot_;
};

/// ECN: the slot's animation driver.
class SlotAnimation : public dh::Component {
 public:
  explicit SlotAnimation(int slot) : slot_(slot) {}

  dh::Ref<dh::Animator> anim;  ///< the zombie's own animator, taken at scene start

  /// The codes the driver passes on: 0..18, 100, 200, 300.
  static bool forwards(int code);

  int slot() const { return slot_; }
  void started() override;
  void tick() override;
  dh::Problem validate() const override;
  static void describe(dh::ComponentDef<SlotAnimation>& d);

 private:
  int slot_;
};

/// The single zombie's chaser: no wake flag, so it chases only within 50 units; its code goes
/// to enemycontroller.estado.
class Zombie : public dh::Component {
 public:
  dh::Ref<dh::Object> player;  ///< see describe()
  float distancia = 0;         ///< see describe()
  dh::Ref<dh::NavAgent> nav;   ///< the zombie's own agent, taken at scene start
  float tiempoperdio = 0;      ///< see describe()

  static constexpr float kWakeDistance = 50;  ///< world units
  static constexpr float kChaseSpeed = 5;     ///< units per second

  void started() override;
  void tick() override;
  dh::Problem validate() const override;
  static void describe(dh::ComponentDef<Zombie>& d);

 private:
  bool warned_ = false;
};

/// The single zombie's hit handler: hits do not wake it, its hit flag lasts 5 s, and it falls
/// only when hit again after its health has reached 0.
class Zombiecolision : public dh::Component {
 public:
  float tiempogolpeado = 0;  ///< see describe()

  static constexpr float kHitSeconds = 5.0f;  ///< seconds the hit flag stays up

  void tick() override;
  void contact_began(const dh::Contact& c) override;
  dh::Problem validate() const override;
  static void describe(dh::ComponentDef<Zombiecolision>& d);
};

/// Carried by a level object; does nothing.
class RC41 : public dh::Component {
 public:
  static void describe(dh::ComponentDef<RC41>& d) { d.doc("No behaviour."); }
};

}  // namespace horde
