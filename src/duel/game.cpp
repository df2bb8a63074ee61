/*
 * Registers one designer field, txt, and runs no per-tick code.
 */
#include "duel/game.h"

namespace duel {

void game::describe(dh::ComponentDef<game>& d) {
  d.doc("Holds the match-wide globals; does nothing itself.");
  d.field("txt", &game::txt, "text label; unused");
}

}  // namespace duel
