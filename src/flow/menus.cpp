#include "flow/menus.h"

#include "duel/drivers.h"
#include "flow/scene_index.h"
#include "platform/app.h"
#include "platform/gui.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "state/state.h"

namespace flow {

namespace {

// Both animation codes back to standing (code 0 for fighters, the survivor and zombies alike).
void stand_both() {
  state::playercontroller.estado = duel::fighter_code::kIdle;
  state::enemycontroller.estado = duel::fighter_code::kIdle;
}

// Both fighters as a round starts: full health, standing, no loss, no ad; the health bars full.
void reset_fighters() {
  state::enemy.perdio = false;
  state::player.perdio = false;
  state::player.vida = 300;
  state::enemy.vida = 300;
  state::game.anuncio = false;
  state::game.activado = false;
  state::enemy.activa = true;
  state::enemy.aperdido = false;
  stand_both();
  state::barravida.vida = 300;
  state::barravida.vida3 = 0;
  state::barravida.vida2 = 0;
  state::barravida.vidadec = 0;
}

}  // namespace

using dh::gui::screen_height;
using dh::gui::screen_width;

void menu::tick() {
  if (dh::input::back_pressed()) dh::app::quit();
}

void menu::begin_buttons() { dh::gui::set_content_color({0, 1, 1, 1}); }

bool menu::button_at(int y, const char* label) {
  return dh::gui::button({float(screen_width() / 10), float(y), 200, 100}, label);
}

// ------------------------------------------------------------------------------ inicio

inicio::inicio() : url1(dh::app::setting("url1")) {}

void inicio::describe(dh::ComponentDef<inicio>& d) {
  d.doc("Title screen: Jugar, Privacy Policy, Salir.");
  d.field("url1", &inicio::url1, "privacy-policy page address (default: the url1 setting)");
}

dh::Problem inicio::validate() const {
  if (!url1.empty() && !dh::app::is_web_address(url1))
    return {"url1", "must be an http:// or https:// web address without spaces, got \"" + url1 + "\""};
  return {};
}

void inicio::gui() {
  begin_buttons();
  const int top = screen_height() / 5;
  if (button_at(top, "Jugar")) {
    state::game.anuncio = false;
    state::game.activado = false;
    dh::scene::load(scenes::kLoadN1);
    stand_both();
    state::game.nivel = 1;
    state::controlador.perdio = false;
    state::controlador.contador = 0;
  }
  if (button_at(top + 200, "Privacy Policy")) dh::app::open_url(url1);
  if (button_at(top + 400, "Salir")) dh::app::quit();
}

// ------------------------------------------------------------------------------ LoadN1

void LoadN1::gui() {
  begin_buttons();
  if (button_at(screen_height() / 5, "JugarN1")) {
    state::controlador.Arma = 0;
    for (int n = state::kFirstSlot; n <= state::kLastSlot; ++n) state::Z[n].activado = false;
    for (int n = state::kFirstSlot; n <= state::kLastSlot; ++n) state::Z[n].perdio = false;
    for (int n = state::kFirstSlot; n <= state::kLastSlot; ++n) state::Z[n].vida = 30;
    state::controlador.balas = 100;
    state::controlador.gano = false;
    state::game.anuncio = false;
    state::game.activado = false;
    stand_both();
    state::game.nivel = 1;
    state::controlador.contador = 0;
    dh::scene::load(scenes::kHorde);
  }
  if (button_at(screen_height() / 10 + 400, "Salir")) dh::app::quit();
}

// ------------------------------------------------------------------------------ LoadN2, LoadN3

void LoadDuel::gui() {
  begin_buttons();
  const std::string label = "JugarN" + std::to_string(level_);
  if (button_at(screen_height() / 5, label.c_str())) {
    reset_fighters();
    state::game.palomitawarrio = 0;
    state::game.palomitaenemy = 0;
    state::game.nivel = level_;
    dh::scene::load(scene_);
  }
  if (button_at(screen_height() / 10 + 400, "Salir")) dh::app::quit();
}

// ------------------------------------------------------------------------------ inter1..inter3

void inter::describe(dh::ComponentDef<inter>& d) {
  d.doc("Round break: Next Round, Salir.");
  d.field("cargada", &inter::cargada, "unused by the game; kept for scene data");
}

void inter::started() { state::game.wait = ""; }

void inter::gui() {
  begin_buttons();
  const int top = screen_height() / 5;
  if (button_at(top, "Next Round")) {
    state::game.wait = "Wait....LOADING....";
    reset_fighters();
    state::barravida.vida9 = 256;
    dh::scene::load(scene_);
  }
  if (button_at(top + 240, "Salir")) dh::app::quit();
}

// ------------------------------------------------------------------------------ gameover

void gameover::gui() {
  begin_buttons();
  if (button_at(screen_height() / 5, "Jugar")) {
    state::game.anuncio = false;
    state::game.activado = false;
    dh::scene::load(scenes::kTitle);
    stand_both();
    state::controlador.perdio = false;
  }
  if (button_at(screen_height() / 10 + 400, "Salir")) dh::app::quit();
}

void register_components(dh::Catalogue& c) {
  c.add<inicio>("inicio");
  c.add<LoadN1>("LoadN1");
  c.add<LoadDuel>("LoadN2", 2, scenes::kDuel2);
  c.add<LoadDuel>("LoadN3", 3, scenes::kDuel3);
  c.add<inter>("inter1", scenes::kHorde);
  c.add<inter>("inter2", scenes::kDuel2);
  c.add<inter>("inter3", scenes::kDuel3);
  c.add<gameover>("gameover");
}

}  // namespace flow
