#include "horde/contacts.h"

#include <array>
#include <string_view>

#include "horde/roster.h"
#include "platform/physics.h"
#include "state/state.h"

namespace horde {

namespace {

constexpr std::string_view kSurvivor = "player";

// Touching these never blocks a direction: the pickups, the floor and the activator volumes.
constexpr std::array<std::string_view, 8> kPassThrough = {"Arma0", "Arma1", "Arma2", "Arma3",
                                                          "Arma4", "Arma5", "Plane", "Bactivadora"};
// Touching these destroys the survivor.
constexpr std::array<std::string_view, 4> kDeadly = {"Zombie", "OB", "OB2", "OB3"};

bool listed(std::string_view name, const auto& list) {
  for (std::string_view n : list)
    if (n == name) return true;
  return false;
}

// A copy of t at a point with the template's own rotation; null (and nothing spawned) without t.
dh::Object* leave_effect(const dh::Template* t, dh::Vec3 at) { return t ? dh::spawn(*t, at, t->rotation()) : nullptr; }

// Everything here acts on contacts, which come only to an object with a collider.
dh::Problem needs_collider(const dh::Component& c, const char* what) {
  if (c.object().find<dh::Collider>()) return {};
  return {"", std::string("the ") + what + " has no Collider, so nothing can touch it"};
}

}  // namespace

// ------------------------------------------------------------------------------ playercollision

void playercollision::describe(dh::ComponentDef<playercollision>& d) {
  d.doc("The survivor's contacts: blocks the way walked, wins on the goal, loses on a zombie or an obstacle.");
  d.field("posicion", &playercollision::posicion,
          "where the explosion appears when the survivor is destroyed (default: the survivor)");
  d.field("sexplo", &playercollision::sexplo, "the explosion template");
}

dh::Problem playercollision::validate() const { return needs_collider(*this, "survivor"); }

void playercollision::contact_began(const dh::Contact& c) {
  const std::string& n = c.other_name;
  const auto& ctl = state::controlador;

  // Blocking: anything solid blocks the way being walked; a later flag wins. No flag: as it was.
  if (!listed(n, kPassThrough)) {
    int& colision = state::playercollision.colision;
    if (ctl.moveadelante) colision = 1;
    if (ctl.moveatras) colision = 2;
    if (ctl.movederecha) colision = 3;
    if (ctl.moveizquierda) colision = 4;
  }

  // Deadly touches: every one leaves an explosion, also once the level is already lost.
  if (listed(n, kDeadly)) {
    const dh::Vec3 at = posicion ? posicion->world_position() : object().world_position();
    psexplo = dh::Ref<dh::Object>(leave_effect(sexplo, at));
    state::controlador.perdio = true;
  }
  if (n == "Meta") state::controlador.gano = true;
}

// ------------------------------------------------------------------------------ weapon pickups

const std::vector<PickupRow>& pickup_table() {
  static const std::vector<PickupRow> rows = {
      {"destroyarma", 0, 100}, {"destroyarma1", 1, 10}, {"destroyarma2", 2, 30},
      {"destroyarma3", 3, 50}, {"destroyarma4", 4, -1}, {"destroyarma5", 5, 5},
  };
  return rows;
}

void WeaponPickup::describe(dh::ComponentDef<WeaponPickup>& d) {
  d.doc("A weapon pickup: the survivor takes its weapon and bullets (replacing the count), and it goes.");
  d.field("sexplo", &WeaponPickup::sexplo, "effect left where the pickup was taken");
}

dh::Problem WeaponPickup::validate() const { return needs_collider(*this, "pickup"); }

void WeaponPickup::contact_began(const dh::Contact& c) {
  if (taken_ || c.other_name != kSurvivor) return;
  taken_ = true;
  if (row_.balas >= 0) state::controlador.balas = row_.balas;
  state::controlador.Arma = row_.arma;
  psexplo = dh::Ref<dh::Object>(leave_effect(sexplo, object().world_position()));
  dh::remove_now(&object());
}

// ------------------------------------------------------------------------------ activators

const std::vector<ActivatorRow>& activator_table() {
  static const std::vector<ActivatorRow> rows = {
      {"bactivadora", {8, 9, 11, 12, 13, 14}},  // 10 is not in its group
      {"BACTIVADORA2", {18, 19, 20, 21, 22, 23, 24}},
      {"bactivadoraf", {36, 37, 38, 39, 40, 41, 42, 43, 44, 45}},
  };
  return rows;
}

void ZombieActivator::describe(dh::ComponentDef<ZombieActivator>& d) {
  d.doc("Wakes its group of zombie slots when the survivor touches it, and goes.");
}

dh::Problem ZombieActivator::validate() const {
  if (row_.slots.empty()) return {"", "names no zombie slots to wake"};
  for (int n : row_.slots)
    if (dh::Problem bad = slot_problem(n); !bad.ok()) return bad;
  return needs_collider(*this, "activator");
}

void ZombieActivator::contact_began(const dh::Contact& c) {
  if (used_ || c.other_name != kSurvivor) return;
  used_ = true;
  for (int n : row_.slots)
    if (n >= state::kFirstSlot && n <= state::kLastSlot) state::Z[n].activado = true;
  dh::remove_now(&object());
}

}  // namespace horde
