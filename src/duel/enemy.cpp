#include "duel/enemy.h"

#include <string>

#include "duel/attacks.h"
#include "duel/drivers.h"
#include "duel/player.h"
#include "duel/round.h"
#include "flow/scene_index.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/time.h"
#include "state/state.h"

namespace duel {

namespace {

// Slides and walks are per tick, not per second: a knockdown slides further at a higher frame
// rate. That is how the fight has always felt, so it stays.
constexpr float kWalk = -0.1f;    // world units per tick toward the player fighter
constexpr float kSlide = 0.2f;    // world units per tick pushed back
constexpr float kWalkStop = 7;    // world x: the walk goes no further
constexpr float kSlideStop = 67;  // world x: pushed back no further

}  // namespace

void enemy::describe(dh::ComponentDef<enemy>& d) {
  d.doc("The AI fighter: walks in, attacks from its level's table, gains energy for power moves.");
  effects::describe_spawner(d, Variant::Enemy);
  d.field("scaido", &enemy::scaido, "effect spawned during a knockdown");
  d.field("eas", &enemy::eas, "first attack effect (codes 3 and 4)");
  d.field("eat", &enemy::eat, "second attack effect (code 1)");
  d.field("eat2", &enemy::eat2, "third attack effect (code 2)");
  d.field("ehit", &enemy::ehit, "unused");
}

dh::Problem enemy::validate() const {
  if (dh::Problem bad = check_projectiles(*this); !bad.ok()) return bad;
  // The attacks hand their copies no target: they must fly by themselves (a ProjectileMover
  // with target_name finds the player fighter).
  for (auto [name, t] : {std::pair{"eas", eas}, std::pair{"eat", eat}, std::pair{"eat2", eat2}})
    if (dh::Problem bad = check_projectile(name, t); !bad.ok()) return bad;
  return {};
}

void enemy::move_x(float d) {
  dh::Vec3 p = object().world_position();
  p.x += d;
  object().set_world_position(p);
}

dh::Object* enemy::spawn_effect(const dh::Template* t) {
  if (sonido) return nullptr;
  sonido = true;
  if (!t) {
    dh::log::debug("enemy: no effect template to spawn on " + object().path());
    return nullptr;
  }
  // Beside the fighter, 2 units out in x and in z, plus one unit along the way it faces.
  const dh::Vec3 p = object().world_position();
  const dh::Vec3 f = object().forward();
  return dh::spawn(*t, {p.x + 2 + f.x, p.y + f.y, p.z + 2 + f.z}, object().world_rotation());
}

void enemy::tick() {
  const float dt = dh::time::delta();

  if (round_end(dt)) return;
  if (player_won_round()) {
    // Knocked out: it lies where it fell while the player fighter's round end runs, and the
    // fall is over (a knockdown left pending would replay at the next round's start).
    state::enemy.caido = false;
    state::enemycontroller.estado = fighter_code::kKnockedDown;
    return;
  }

  // Effect lock.
  if (sonido) {
    tiemposonido += dt;
    if (tiemposonido > 2.0f) {
      tiemposonido = 0;
      sonido = false;
    }
  }

  // Energy and the right power bar move together.
  if (energia < 200) {
    tiempoenergia += dt;
    if (tiempoenergia > 2.0f) {
      tiempoenergia = 0;
      energia += 50;
      state::barravida.vida9 -= 50;
    }
  }

  // Power cooldown: runs only while the fighter stands (not walking).
  if (state::enemy.activapoder && !corriendo) {
    tiempoactivapoder += dt;
    if (!randompoder) {
      randomp = dh::random::value();
      randompoder = true;
      if (const int secs = cooldown_for(band(randomp))) RP = secs;
    }
    if (tiempoactivapoder > float(RP)) {
      tiempoactivapoder = 0;
      state::enemy.activapoder = false;
      randompoder = false;
    }
  }

  dh::log::debug("RP" + std::to_string(RP));

  if (poder) power_move(dt);
  power_trigger();
  if (state::enemy.caido) knockdown(dt);

  state::enemy.x = object().world_position().x;
  if (state::enemy.caido || poder) return;

  const float px = state::player.x;
  const float ex = state::enemy.x;
  if (!(px + 0.8f < ex && ex < px + 1.8f)) {
    // Approach.
    state::enemycontroller.estado = fighter_code::kWalk;
    if (ex > kWalkStop) move_x(kWalk);
    animestate = false;
    corriendo = true;
    tiempoanim = 0;
    return;
  }
  attack_decision(dt);
}

bool enemy::round_end(float dt) {
  // The player fighter's loss ends the round even when this fighter is down too: it fell
  // first or in the same tick (see duel/round.h), and a round with both down must still end.
  if (!ai_won_round()) return false;
  if (!ganado) {
    ++state::game.palomitaenemy;
    ganado = true;
  }
  tiempoperder += dt;
  const int n = state::game.palomitaenemy;
  if (n >= 2) {
    // The match is lost.
    if (tiempoperder > 0.5f) state::game.anuncio = true;
    if (tiempoperder > 1.0f) {
      dh::scene::load(flow::scenes::kLoadN2);
      tiempoperder = 0;
    }
    return true;
  }
  state::game.mensaje = "YOU LOSE THE ROUND";
  state::enemycontroller.estado = fighter_code::kIdle;
  if (tiempoperder > 1.5f) state::game.anuncio = true;
  if (tiempoperder > 2.0f) {
    ++state::game.round;
    const int next = round_break_scene(state::game.nivel);
    if (next >= 0)
      dh::scene::load(next);
    else
      dh::log::debug("enemy: no round break scene for level " + std::to_string(state::game.nivel));
    tiempoperder = 0;
  }
  return true;
}

void enemy::power_move(float dt) {
  if (main_camara) main_camara->set_active(false);
  if (camara_poder) camara_poder->set_active(true);
  if (state::enemy.x < kSlideStop) move_x(kSlide);
  tiempopoder += dt;
  if (tiempopoder > 1.2f) {
    state::enemycontroller.estado = fighter_code::kIdle;
    poder = false;
    tiempopoder = 0;
    SpawnVFX();
  }
}

void enemy::power_trigger() {
  if (state::enemy.caido || corriendo) return;
  // Drawn on every tick the fighter stands, whether or not a move can start.
  accion = dh::random::value();
  if (band(accion) == 1 && !poder && !state::enemy.activapoder && energia > 50) {
    state::enemycontroller.estado = fighter_code::kPowerMove;
    poder = true;
    state::enemy.activapoder = true;
    dh::log::debug("Left Swipe");
    energia -= 50;
    state::barravida.vida9 += 50;
  }
}

void enemy::knockdown(float dt) {
  state::enemycontroller.estado = fighter_code::kKnockedDown;
  if (state::enemy.x < kSlideStop) move_x(kSlide);
  tiempocaido += dt;
  if (tiempocaido > 0.6f) {
    if (dh::Object* c = spawn_effect(scaido)) pscaido = dh::Ref<dh::Object>(c);
  }
  if (tiempocaido > 1.0f) {
    tiempocaido = 0;
    state::enemy.caido = false;
  }
}

void enemy::attack_decision(float dt) {
  tiempoanim += dt;
  if (tiempoanim > 0.4f) {
    animestate = false;
    tiempoanim = 0;
  }
  if (!animestate) {
    R1 = dh::random::value();
    animestate = true;
    if (const int b1 = band(R1)) {
      accion2 = dh::random::value();
      if (const Attack* a = attack_for(state::game.nivel, b1, band(accion2))) {
        switch (a->effect) {
          case Effect::None:
            break;
          case Effect::eas:
            if (dh::Object* c = spawn_effect(eas)) peas = dh::Ref<dh::Object>(c);
            break;
          case Effect::eat:
            if (dh::Object* c = spawn_effect(eat)) peat = dh::Ref<dh::Object>(c);
            break;
          case Effect::eat2:
            if (dh::Object* c = spawn_effect(eat2)) peat2 = dh::Ref<dh::Object>(c);
            break;
        }
        if (a->code != 0) state::enemy.golpe = true;
        state::enemycontroller.estado = a->code;
      }
    }
  }
  corriendo = false;
}

}  // namespace duel
