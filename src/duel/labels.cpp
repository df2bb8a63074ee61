#include "duel/labels.h"

#include <cmath>

#include "duel/round.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/log.h"
#include "state/state.h"

namespace duel {

// ------------------------------------------------------------------------------ flechas

void flechas::describe(dh::ComponentDef<flechas>& d) {
  d.doc("Keeps controlador.derecha / izquierda set while the pointer is over one of two arrow areas.");
  d.field("jugador1", &flechas::jugador1, "first arrow area (needs a Collider2D)");
  d.field("jugador2", &flechas::jugador2, "second arrow area (needs a Collider2D)");
  d.op("tocandopantalla", &flechas::tocandopantalla);
}

dh::Problem flechas::validate() const {
  // Without its 2D box an area could never be touched: refuse the scene rather than play a
  // dead control.
  for (auto [name, area] : {std::pair{"jugador1", &jugador1}, std::pair{"jugador2", &jugador2}}) {
    if (!*area) return {name, "no arrow area assigned"};
    if (!(*area)->find<dh::Collider2D>()) return {name, "'" + (*area)->path() + "' has no Collider2D"};
  }
  return {};
}

void flechas::started() {
  pjugador1 = dh::Ref<dh::Collider2D>(jugador1 ? jugador1->find<dh::Collider2D>() : nullptr);
  pjugador2 = dh::Ref<dh::Collider2D>(jugador2 ? jugador2->find<dh::Collider2D>() : nullptr);
  animacion = dh::Ref<dh::Animator>(object().find<dh::Animator>());
}

void flechas::tocandopantalla() {
  int down = 0;
  for (const dh::input::Touch& t : dh::input::touches())
    if (t.phase != dh::input::Phase::Ended && t.phase != dh::input::Phase::Cancelled) ++down;

  if (down == 0 && !dh::input::pointer_pressed()) {
    state::controlador.derecha = false;
    state::controlador.izquierda = false;
    return;
  }

  const dh::Camera* cam = dh::Camera::main_camera();
  if (!cam || !pjugador1 || !pjugador2) return;  // between cameras: the flags keep their values
  // The areas lie in the world's x-y plane: the pointer's world point is where the camera's ray
  // through it meets the plane the areas stand in.
  const dh::Vec2 p = dh::input::pointer_position();
  const dh::Ray ray = cam->screen_ray(p.x, p.y);
  const float plane_z = pjugador1->object().world_position().z;
  if (std::abs(ray.direction.z) < 1e-6f) return;
  const float t = (plane_z - ray.origin.z) / ray.direction.z;
  if (t < 0) return;
  const dh::Vec3 w = ray.origin + ray.direction * t;

  const bool in1 = pjugador1->contains(w.x, w.y);
  const bool in2 = pjugador2->contains(w.x, w.y);
  if (in1) {
    dh::log::debug("flecha");
    state::controlador.derecha = true;
  }
  if (in2) state::controlador.izquierda = true;
}

// ------------------------------------------------------------------------------ labels

namespace {
constexpr const char* kNoLabel = "needs a TextLabel on the same object";
}

void lefswipe::describe(dh::ComponentDef<lefswipe>& d) { d.doc("Shows \" \" + game.mensaje on its TextLabel."); }
void lefswipe::started() { txt = dh::Ref<dh::TextLabel>(object().find<dh::TextLabel>()); }
void lefswipe::tick() {
  // A won round shows its message only while it lasts: game.mensaje keeps the last loss
  // message for the rest of the run, and the win must not stay on screen into the next round.
  if (txt) txt->text = " " + std::string(player_won_round() ? win_message() : state::game.mensaje);
}
dh::Problem lefswipe::validate() const {
  if (object().find<dh::TextLabel>()) return {};
  return {"", kNoLabel};
}

void rightsweep::describe(dh::ComponentDef<rightsweep>& d) { d.doc("Shows \" \" + game.mensaje2 on its TextLabel."); }
void rightsweep::started() { txt = dh::Ref<dh::TextLabel>(object().find<dh::TextLabel>()); }
void rightsweep::tick() {
  if (txt) txt->text = " " + state::game.mensaje2;
}
dh::Problem rightsweep::validate() const {
  if (object().find<dh::TextLabel>()) return {};
  return {"", kNoLabel};
}

}  // namespace duel
