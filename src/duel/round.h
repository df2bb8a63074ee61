#pragma once
// Who has won the round in a duel, read from the two fighters' loss flags. Both round ends are
// stateless on purpose: the AI fighter's round end, the player fighter's and the hit handlers
// all read the same two flags, so they agree whichever of them ticks first.
//
// - The player fighter's loss ends the round in the AI fighter's favour, whatever the AI
//   fighter's own flag says. Once the AI fighter is down no hit on the player fighter counts,
//   so both flags set means the player fighter fell first, or in the same tick: a double
//   knockout goes to the AI fighter.
// - The AI fighter's loss with the player fighter still standing is the player's round.

#include "state/state.h"

namespace duel {

inline bool ai_won_round() { return state::player.perdio; }
inline bool player_won_round() { return state::enemy.perdio && !state::player.perdio; }

/// The round break scene of a level (a lost or a won round that does not end the match), or
/// -1 for a level that has none.
int round_break_scene(int nivel);
/// Where a won match leads: the next level's intro, or the title after the last level; -1 for
/// a level that has none.
int next_after_match(int nivel);
/// Whether winning this level's match finishes the game.
inline bool last_level(int nivel) { return nivel == 3; }

/// What the message label shows while the player's won round lasts: "YOU WIN" once the last
/// level's match is won, "YOU WIN THE ROUND" for any other won round.
const char* win_message();

}  // namespace duel
