#include "duel/hits.h"

#include "duel/round.h"
#include "state/state.h"

namespace duel {

void PlayerArmasCol::describe(dh::ComponentDef<PlayerArmasCol>& d) {
  d.doc("Player fighter hits: the AI fighter's arrows and trail take 10 health each.");
}

void PlayerArmasCol::contact_began(const dh::Contact& c) {
  if (player_won_round()) return;  // the round is over: an arrow still in flight counts for nothing
  for (const char* name : kHurts) {
    if (c.other_name != name) continue;
    state::player.golpeadomsg = true;
    state::player.caido = true;
    state::player.vida -= 10;
    state::barravida.vida -= 10;
    // Hits go on counting after the loss: health and bar keep falling below 0.
    if (state::player.vida <= 0) state::player.perdio = true;
    return;
  }
}

void EnemyArmaCol::describe(dh::ComponentDef<EnemyArmaCol>& d) {
  d.doc("AI fighter hits: the fireball takes 10 health and knocks it down.");
}

void EnemyArmaCol::contact_began(const dh::Contact& c) {
  if (c.other_name != kFireball) return;
  if (player_won_round()) return;  // already down and the round the player's
  // A hit during a knockdown does not start it over: the fall's timer belongs to the fighter.
  state::enemy.caido = true;
  state::enemy.vida -= 10;
  state::barravida.vida2 += 10;
  if (state::enemy.vida <= 0) state::enemy.perdio = true;
}

}  // namespace duel
