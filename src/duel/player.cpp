/*
 * Runs the player fighter's side of a duel. Creation resets the bar globals and scene start
 * derives the swipe threshold; each tick then publishes x, advances a won round and reads touch 0.
 * A won round is counted once, then a timer raises the announcement flag and loads the next scene.
 * The template checks here also serve the AI fighter's validate().
 */
#include "duel/player.h"

#include <cmath>
#include <string>

#include "duel/round.h"
#include "platform/gui.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "state/state.h"

namespace duel {

void player::describe(dh::ComponentDef<player>& d) {
  d.doc("The player fighter: fires at scene controls' call, resets the duel bars, reads swipes.");
  effects::describe_spawner(d, Variant::Player);
  d.field("scaido", &player::scaido, "unused: nothing of the duel reads it");
  d.field("pas", &player::pas, "unused: nothing of the duel reads it");
  d.field("pas1", &player::pas1, "unused: nothing of the duel reads it");
  d.field("pasim", &player::pasim, "unused: nothing of the duel reads it");
  d.field("phit", &player::phit, "unused: nothing of the duel reads it");
}

// An unset template passes; only one that is set but lacks the mover is refused.
dh::Problem check_projectile(const char* field, const dh::Template* t) {
  if (t && !t->has_component("ProjectileMover"))
    return {field, "template '" + t->name() + "' has no ProjectileMover, so its copies cannot fly"};
  return {};
}

dh::Problem check_projectiles(const effects::EffectSpawner& s) {
  for (const dh::Template* t : s.VFXs)
    if (dh::Problem bad = check_projectile("VFXs", t); !bad.ok()) return bad;
  return {};
}

dh::Problem player::validate() const { return check_projectiles(*this); }

void player::created() {
  // vida is a present length, so 300 is health in hand; vida2 is a missing length, so 0 means
  // nothing lost.
  state::barravida.vida = 300;
  state::barravida.vida3 = 0;
  state::barravida.vida2 = 0;
  state::barravida.vidadec = 0;
}

void player::started() {
  setup();
  // A height of 719 gives 10785 / 100, so 107 pixels.
  dragDistance = float((dh::gui::screen_height() * 15) / 100);  // whole pixels, remainder dropped
}

void player::tick() {
  // Published every tick: the AI fighter measures its attack window from it and the duel
  // cameras frame the fight by it.
  state::player.x = object().world_position().x;
  // The result is ignored, so swipes are still read while a won round ends.
  round_won(dh::time::delta());
  read_swipe();
}

bool player::holding_fire() const { return player_won_round(); }

bool player::round_won(float dt) {
  if (!player_won_round()) return false;
  // This runs on every tick of the ending; ganado keeps the win from being counted again.
  if (!ganado) {
    ++state::game.palomitawarrio;
    ganado = true;
  }
  tiempoganar += dt;
  const int n = state::game.palomitawarrio;
  const int nivel = state::game.nivel;
  if (n >= 2) {
    // The match is won. After the last level the "YOU WIN" stays a while before the title;
    // the interstitial waits for its end, as it would cover it.
    const float load_at = last_level(nivel) ? kFinalWinSeconds : 1.0f;
    // With load_at at 1.0 the flag goes up after 0.5 s and the scene loads after 1.0 s.
    if (tiempoganar > load_at - 0.5f) state::game.anuncio = true;
    if (tiempoganar > load_at) {
      const int next = next_after_match(nivel);
      if (next >= 0)
        dh::scene::load(next);
      else
        dh::log::debug("player: no scene after a won match at level " + std::to_string(nivel));
      // If there was no next scene, the wait starts over from zero.
      tiempoganar = 0;
    }
    return true;
  }
  if (tiempoganar > 1.5f) state::game.anuncio = true;
  if (tiempoganar > 2.0f) {
    ++state::game.round;
    const int next = round_break_scene(nivel);
    if (next >= 0)
      dh::scene::load(next);
    else
      dh::log::debug("player: no round break scene for level " + std::to_string(nivel));
    tiempoganar = 0;
  }
  return true;
}

// With drag 107, a move from (100, 100) to (130, 300) has dx 30 and dy 200, so it is an "Up
// Swipe". Equal distances count as vertical.
const char* swipe_kind(dh::Vec2 from, dh::Vec2 to, float drag) {
  const float dx = std::abs(to.x - from.x);
  const float dy = std::abs(to.y - from.y);
  if (dx <= drag && dy <= drag) return "";  // a tap
  if (dx > dy) return "";                   // horizontal
  return to.y > from.y ? "Up Swipe" : "Down Swipe";
}

void player::read_swipe() {
  const int n = dh::input::touch_count();
  if (n == 0) return;
  // With several touches, reading goes on only while the pointer is pressed.
  if (n != 1 && !dh::input::pointer_pressed()) return;
  const dh::input::Touch& t = dh::input::touch(0);
  const dh::Vec3 at{t.position.x, t.position.y, 0};
  switch (t.phase) {
    case dh::input::Phase::Began:
      // Both points restart here, so nothing carries over from an earlier touch.
      fp = at;
      lp = at;
      break;
    case dh::input::Phase::Moved:
      lp = at;
      break;
    case dh::input::Phase::Ended: {
      lp = at;
      const char* kind = swipe_kind({fp.x, fp.y}, {at.x, at.y}, dragDistance);
      if (*kind) dh::log::debug(kind);
      break;
    }
    case dh::input::Phase::Stationary:
    case dh::input::Phase::Cancelled:
      break;
  }
}

}  // namespace duel
