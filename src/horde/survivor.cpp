#include "horde/survivor.h"

#include "platform/log.h"
#include "platform/scene.h"
#include "platform/shortest_text.h"
#include "platform/time.h"
#include "state/state.h"

namespace horde {

namespace {

auto& ctl = state::controlador;

void clear_directions() { ctl.movederecha = ctl.moveizquierda = ctl.moveadelante = ctl.moveatras = false; }

}  // namespace

void controlador::describe(dh::ComponentDef<controlador>& d) {
  d.doc("The survivor: walks by the stick, jumps, shoots through its effect spawner, ends the level.");
  effects::describe_spawner(d, Variant::Survivor);
  d.field("Joystick", &controlador::Joystick, "the on-screen stick to walk by (each axis -5..5, 0 at rest)")
      .wants("Joystick");
  d.field("weapon0", &controlador::weapon0, "model of weapon 0, shown while it is in hand");
  d.field("weapon1", &controlador::weapon1, "model of weapon 1");
  d.field("weapon2", &controlador::weapon2, "model of weapon 2");
  d.field("weapon3", &controlador::weapon3, "model of weapon 3");
  d.field("weapon4", &controlador::weapon4, "model of weapon 4");
  d.field("weapon5", &controlador::weapon5, "model of weapon 5");
  d.field("tiempoperdio", &controlador::tiempoperdio, "seconds on the end-of-level timer, shared by win and loss");
  d.field("speed", &controlador::speed, "walking speed, units per second (default 10)");
  d.field("gravityScale", &controlador::gravityScale, "falls with this many times gravity (default 5)");
  d.field("poder", &controlador::poder, "a shot is pending");
  d.field("tiemposaltando", &controlador::tiemposaltando, "seconds into the current jump");
  d.field("v", &controlador::v, "the stick's vertical value this tick");
  d.field("h", &controlador::h, "the stick's horizontal value this tick");
  d.op("Movederechadown", &controlador::Movederechadown);
  d.op("Movederechaup", &controlador::Movederechaup);
  d.op("Moveizquierdadown", &controlador::Moveizquierdadown);
  d.op("Moveizquierdaup", &controlador::Moveizquierdaup);
  d.op("Moveadelantedown", &controlador::Moveadelantedown);
  d.op("Moveadelanteup", &controlador::Moveadelanteup);
  d.op("Moveatrasdown", &controlador::Moveatrasdown);
  d.op("Moveatrasup", &controlador::Moveatrasup);
  d.op("shoot", &controlador::shoot);
  d.op("shootup", &controlador::shootup);
  d.op("jump", &controlador::jump);
  d.op("jumpUp", &controlador::jumpUp);
}

dh::Problem controlador::validate() const {
  // The stick drives all walking and every weapon number shows a model: a level without them
  // cannot be played, so it is refused rather than found out by a player.
  if (!Joystick) return {"Joystick", "no on-screen joystick assigned"};
  if (!object().find<dh::RigidBody>()) return {"", "the survivor has no RigidBody to jump and fall with"};
  for (int k = 0; k < 6; ++k)
    if (!weapon(k)) return {"weapon" + std::to_string(k), "no weapon model assigned"};
  return {};
}

dh::Ref<dh::Object>& controlador::weapon(int k) {
  switch (k) {
    case 0:
      return weapon0;
    case 1:
      return weapon1;
    case 2:
      return weapon2;
    case 3:
      return weapon3;
    case 4:
      return weapon4;
    default:
      return weapon5;
  }
}

void controlador::started() {
  rb = dh::Ref<dh::RigidBody>(object().find<dh::RigidBody>());
  setup();  // the spawner's set-up also switches main_camara on and camara_poder off
}

void controlador::physics_step() {
  // The engine already pulls with gravity once; this adds the rest up to gravityScale times.
  if (!rb) return;
  rb->add_force(dh::physics::gravity() * (gravityScale - 1) * rb->mass, dh::ForceMode::Continuous);
}

void controlador::show_weapon(int k) {
  for (int i = 0; i < 6; ++i)
    if (dh::Object* m = weapon(i).get()) m->set_active(i == k);
}

void controlador::tick() {
  const float dt = dh::time::delta();

  // The stick. A level always has one (checked at load); one removed since reads as let go.
  if (Joystick) {
    v = Joystick->vertical();
    h = Joystick->horizontal();
  } else {
    if (!warned_no_stick_) dh::log::debug("controlador on '" + object().path() + "': no Joystick; it reads 0");
    warned_no_stick_ = true;
    v = h = 0;
  }

  // The stick's reading, in the log.
  dh::log::debug("Vertical" + dh::shortest_text(v) + " Horizontal:" + dh::shortest_text(h));

  // The weapon. The template and the model follow the weapon number; any other number changes neither.
  choose_weapon_effect();
  if (ctl.Arma >= 0 && ctl.Arma <= 5) show_weapon(ctl.Arma);

  // The jump timer.
  if (ctl.saltando) {
    tiemposaltando += dt;
    if (tiemposaltando > kJumpSeconds) {
      tiemposaltando = 0;
      ctl.saltando = false;
    }
  }

  // The level's end, won or lost. One timer for both endings: with both flags up it runs twice as fast, win first,
  // and the loss's load, asked for last, is the one that happens.
  if (ctl.gano) {
    tiempoperdio += dt;
    if (tiempoperdio > kEndSeconds) {
      tiempoperdio = 0;
      dh::scene::load(kWonScene);
    }
  }
  if (ctl.perdio) {
    state::playercontroller.estado = survivor_code::kFall;
    tiempoperdio += dt;
    if (tiempoperdio > kEndSeconds) {
      tiempoperdio = 0;
      dh::scene::load(kLostScene);
    }
  }

  // Standing, unless a button is held or the level is lost.
  if (!ctl.boton && !ctl.perdio) state::playercontroller.estado = survivor_code::kIdle;

  // Walking.
  walk();

  // The stick let go unblocks everything.
  if (v == 0 && h == 0) {
    state::playercollision.colision = 0;
    state::playercontroller.estado = survivor_code::kIdle;
    clear_directions();
  }

  // The shot. A shot with no bullets waits, weapons hidden, until a pickup brings some.
  if (poder) {
    if (ctl.balas <= 0) {
      show_weapon(-1);
    } else {
      --ctl.balas;
      SpawnVFX();
      poder = false;
    }
  }
}

void controlador::walk() {
  struct Way {
    bool holds;
    int blocked_by;  // the playercollision.colision code that stops it
    bool state::ControladorRecord::*flag;
    int code;        // animation code
    dh::Vec3 local;  // direction in the survivor's own axes
  };
  // Strict comparisons: 2 on the main axis does not walk. Sideways wants the other axis inside
  // +-2, forward and back accept up to +-4 across; the four conditions exclude one another.
  const Way ways[] = {
      {h > 2 && v > -2 && v < 2, 3, &state::ControladorRecord::movederecha, survivor_code::kStrafeRight, {1, 0, 0}},
      {h < -2 && v > -2 && v < 2, 4, &state::ControladorRecord::moveizquierda, survivor_code::kStrafeLeft, {-1, 0, 0}},
      {v > 2 && h > -4 && h < 4, 1, &state::ControladorRecord::moveadelante, survivor_code::kWalk, {0, 0, 1}},
      {v < -2 && h > -4 && h < 4, 2, &state::ControladorRecord::moveatras, survivor_code::kWalkBack, {0, 0, -1}},
  };
  for (const Way& w : ways) {
    if (!w.holds || state::playercollision.colision == w.blocked_by) continue;
    clear_directions();
    ctl.*w.flag = true;
    if (!ctl.saltando) state::playercontroller.estado = w.code;
    dh::Object& me = object();
    const dh::Vec3 along = me.right() * w.local.x + me.forward() * w.local.z;
    me.move(along * speed * dh::time::delta());
  }
}

// ------------------------------------------------------------------------------ buttons

void controlador::Movederechadown() { ctl.movederecha = true; }
void controlador::Movederechaup() {
  state::playercollision.colision = 0;
  ctl.movederecha = false;
}
void controlador::Moveizquierdadown() { ctl.moveizquierda = true; }
void controlador::Moveizquierdaup() {
  state::playercollision.colision = 0;
  ctl.moveizquierda = false;
}
void controlador::Moveadelantedown() { ctl.moveadelante = true; }
void controlador::Moveadelanteup() {
  state::playercollision.colision = 0;
  ctl.moveadelante = false;
}
void controlador::Moveatrasdown() { ctl.moveatras = true; }
void controlador::Moveatrasup() {
  state::playercollision.colision = 0;
  ctl.moveatras = false;
}

void controlador::shoot() {
  if (ctl.saltando) return;  // no shot is queued in the air
  poder = true;
  ctl.boton = true;
}
void controlador::shootup() { ctl.boton = false; }

void controlador::jump() {
  if (ctl.saltando) return;
  ctl.saltando = true;
  state::playercontroller.estado = survivor_code::kJump;
  // A force over one physics step, not an impulse: with mass 1 it is a 20 units/s kick at the
  // default 0.02 s step.
  if (rb) rb->add_force(object().up() * kJumpForce, dh::ForceMode::Continuous);
  ctl.boton = true;
}
void controlador::jumpUp() { ctl.boton = false; }

}  // namespace horde
