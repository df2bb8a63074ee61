#include "duel/round.h"

namespace duel {

int round_break_scene(int nivel) {
  switch (nivel) {
    case 1:
      return 3;
    case 2:
      return 6;
    case 3:
      return 7;
    default:
      return -1;
  }
}

int next_after_match(int nivel) {
  switch (nivel) {
    case 1:
      return 4;  // level 2's intro
    case 2:
      return 5;  // level 3's intro
    case 3:
      return 0;  // the title: the game is finished
    default:
      return -1;
  }
}

const char* win_message() {
  return state::game.palomitawarrio >= 2 && last_level(state::game.nivel) ? "YOU WIN" : "YOU WIN THE ROUND";
}

}  // namespace duel
