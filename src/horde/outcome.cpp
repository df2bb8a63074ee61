/*
 * Keeps the first reason for a loss in state::Derrota.motivo, where an empty string means none
 * yet. Starting clears it; contacts and the per-tick target scan both write through say(), which
 * ignores later losses and anything after a win.
 */
#include "horde/outcome.h"

#include "platform/scene.h"
#include "state/state.h"

namespace horde {

namespace {

// One line that fits the game over screen.
dh::Problem one_line(const std::string& field, const std::string& text) {
  // An empty reason would read as none yet, so a later loss could replace it.
  if (text.empty()) return {field, "the text is empty"};
  if (text.find('\n') != std::string::npos) return {field, "the text must be one line"};
  // Counts bytes, so an accented letter in UTF-8 takes two of the 80.
  if (text.size() > 80) return {field, "the text is longer than 80 characters"};
  return {};
}

}  // namespace

void Derrota::describe(dh::ComponentDef<Derrota>& d) {
  d.doc("Says why the level was lost, in Derrota.motivo, for the game over screen: the first loss seen.");
  d.field("texto_diana", &Derrota::texto_diana, "one line: a target crossed the red line");
  d.field("texto_zombie", &Derrota::texto_zombie, "one line: a zombie touched the survivor");
  d.field("texto_obstaculo", &Derrota::texto_obstaculo, "one line: the survivor touched an obstacle");
  d.field("diana", &Derrota::diana, "the targets' names start with this");
}

dh::Problem Derrota::validate() const {
  for (const auto& [field, text] : {std::pair{"texto_diana", &texto_diana}, std::pair{"texto_zombie", &texto_zombie},
                                    std::pair{"texto_obstaculo", &texto_obstaculo}})
    if (dh::Problem bad = one_line(field, *text); !bad.ok()) return bad;
  // Every name starts with an empty prefix, so tick() would test all active objects as targets.
  if (diana.empty()) return {"diana", "the targets' name is empty"};
  return {};
}

// Each visit to the level starts with no reason: the last one belonged to the last try.
void Derrota::started() { state::Derrota.motivo.clear(); }

void Derrota::say(const std::string& why) {
  if (state::Derrota.motivo.empty() && !state::controlador.gano) state::Derrota.motivo = why;
}

void Derrota::contact_began(const dh::Contact& c) {
  // Whole names are compared: "Zombie2" gives no reason.
  const std::string& n = c.other_name;
  if (n == "Zombie") say(texto_zombie);
  if (n == "OB" || n == "OB2" || n == "OB3") say(texto_obstaculo);
}

// Targets match by prefix, so "Diana7" counts; a z equal to controlador.z has not crossed.
void Derrota::tick() {
  if (!state::Derrota.motivo.empty() || state::controlador.gano) return;
  for (dh::Object* o : dh::all_objects())
    if (o->active() && o->name().rfind(diana, 0) == 0 && o->world_position().z < state::controlador.z)
      return say(texto_diana);
}

}  // namespace horde
