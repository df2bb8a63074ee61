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

void txtarma::describe(dh::ComponentDef<txtarma>& d) {
  d.doc("Shows the name of the gun in hand, and says so in its own colour when the bullets are gone.");
  d.field("arma0", &txtarma::arma0, "name of weapon 0");
  d.field("arma1", &txtarma::arma1, "name of weapon 1");
  d.field("arma2", &txtarma::arma2, "name of weapon 2");
  d.field("arma3", &txtarma::arma3, "name of weapon 3");
  d.field("arma4", &txtarma::arma4, "name of weapon 4");
  d.field("arma5", &txtarma::arma5, "name of weapon 5");
  d.field("sin_balas", &txtarma::sin_balas, "said after the name when no bullets are left");
  d.field("color_sin_balas", &txtarma::color_sin_balas, "the label's colour while no bullets are left");
}

void txtarma::started() {
  HordeText::started();
  if (txt) color_ = txt->color;
}

dh::Problem txtarma::validate() const {
  const std::pair<const char*, const std::string*> names[] = {
      {"arma0", &arma0}, {"arma1", &arma1}, {"arma2", &arma2},        {"arma3", &arma3},
      {"arma4", &arma4}, {"arma5", &arma5}, {"sin_balas", &sin_balas}};
  for (const auto& [field, name] : names) {
    if (name->empty()) return {field, "the text is empty"};
    if (name->find('\n') != std::string::npos || name->size() > 60)
      return {field, "the text must be one line of at most 60 characters"};
  }
  return HordeText::validate();
}

std::string txtarma::text() const {
  const int a = state::controlador.Arma;
  // A weapon number outside 0..5 shows no model and fires nothing new: name nothing either.
  const std::string* names[] = {&arma0, &arma1, &arma2, &arma3, &arma4, &arma5};
  const std::string name = a >= 0 && a <= 5 ? *names[a] : std::string("?");
  const bool empty = state::controlador.balas <= 0;
  if (txt) txt->color = empty ? color_sin_balas : color_;
  return empty ? name + ": " + sin_balas : name;
}

void txtderrota::describe(dh::ComponentDef<txtderrota>& d) {
  d.doc("Shows why the horde level was lost (Derrota.motivo).");
}
std::string txtderrota::text() const { return state::Derrota.motivo; }

void SlotHealthText::describe(dh::ComponentDef<SlotHealthText>& d) {
  d.doc("Zombie slot health text: \"+\" and the slot's health.");
}

dh::Problem SlotHealthText::validate() const {
  if (dh::Problem bad = slot_problem(slot_); !bad.ok()) return bad;
  return HordeText::validate();
}

std::string SlotHealthText::text() const { return valid_slot(slot_) ? health_text(state::Z[slot_].vida) : ""; }

}  // namespace horde
