#include "horde/texts.h"

#include "horde/roster.h"
#include "state/state.h"

namespace horde {

std::string bullets_text(int balas) { return "Bullet: " + std::to_string(balas); }
std::string targets_text(int contador) { return "Zombies " + std::to_string(contador) + "/6"; }
std::string health_text(int vida) { return "+" + std::to_string(vida); }

void HordeText::started() { txt = dh::Ref<dh::TextLabel>(object().find<dh::TextLabel>()); }

void HordeText::tick() {
  if (txt) txt->text = text();
}

dh::Problem HordeText::validate() const {
  if (!object().find<dh::TextLabel>()) return {"", "the object has no TextLabel to write into"};
  return {};
}

void txtbaalas::describe(dh::ComponentDef<txtbaalas>& d) { d.doc("Shows \"Bullet: \" and the bullets left."); }
std::string txtbaalas::text() const { return bullets_text(state::controlador.balas); }

void textzombies::describe(dh::ComponentDef<textzombies>& d) {
  d.doc("Shows \"Zombies \", the targets destroyed and \"/6\".");
}
std::string textzombies::text() const { return targets_text(state::controlador.contador); }

void textxombievida::describe(dh::ComponentDef<textxombievida>& d) {
  d.doc("Shows \"+\" and the single zombie's health.");
}
std::string textxombievida::text() const { return health_text(state::Zombie.vida); }

void SlotHealthText::describe(dh::ComponentDef<SlotHealthText>& d) {
  d.doc("Zombie slot health text: \"+\" and the slot's health.");
}

dh::Problem SlotHealthText::validate() const {
  if (dh::Problem bad = slot_problem(slot_); !bad.ok()) return bad;
  return HordeText::validate();
}

std::string SlotHealthText::text() const { return valid_slot(slot_) ? health_text(state::Z[slot_].vida) : ""; }

}  // namespace horde
