#include "stage/turning.h"

#include "platform/camera.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "stage/placing.h"
#include "state/state.h"

namespace stage {

namespace {
constexpr dh::Color kRed{1, 0, 0, 1};
constexpr dh::Color kWhite{1, 1, 1, 1};
}  // namespace

// ------------------------------------------------------------------------------ rotaplayer

void rotaplayer::describe(dh::ComponentDef<rotaplayer>& d) {
  d.doc("Turns its object about its vertical axis by the joystick's horizontal value times speed.");
  d.field("Joystick", &rotaplayer::Joystick, "the on-screen joystick widget to read").wants("Joystick");
  d.field("Speed", &rotaplayer::Speed, "kept for scene data; nothing reads it (default 5)");
  d.field("speed", &rotaplayer::speed, "degrees per tick per unit of stick (the stick runs -5..5)");
}

void rotaplayer::tick() {
  if (!Joystick) return warn_once(warned_, object(), "rotaplayer", "no Joystick widget; it does not turn");
  object().rotate_y(Joystick->horizontal() * speed);
}

// ------------------------------------------------------------------------------ gira

void gira::describe(dh::ComponentDef<gira>& d) {
  d.doc("Turns with a single dragged finger while active; a lifted single finger deactivates it.");
  d.field("isActive", &gira::isActive,
          "answers to touch (true: from the start); giracamara flips it, a lifted single finger clears it");
}

void gira::tick() {
  if (state::controlador.boton) return;
  if (!isActive) {
    activeColor = kWhite;
    return;
  }
  activeColor = kRed;
  // Two fingers are a pinch or a button press with the other hand, not a turn.
  if (dh::input::touch_count() != 1) return;
  const dh::input::Touch& t = dh::input::touch(0);
  if (t.phase == dh::input::Phase::Moved)
    object().rotate_y(t.delta.x);  // a pixel of drag is a degree
  else if (t.phase == dh::input::Phase::Ended)
    isActive = false;
}

// ------------------------------------------------------------------------------ giracamara

void giracamara::describe(dh::ComponentDef<giracamara>& d) {
  d.doc("A touch that begins over a \"cube\"-tagged object flips that object's gira on or off.");
}

void giracamara::tick() {
  if (state::controlador.boton || dh::input::touch_count() == 0) return;
  const dh::input::Touch& t = dh::input::touch(0);
  if (t.phase != dh::input::Phase::Began) return;
  const dh::Camera* cam = dh::Camera::main_camera();
  if (!cam) return;  // between cameras: nothing to aim through this frame
  const dh::Ray ray = cam->screen_ray(t.position.x, t.position.y);
  auto hit = dh::physics::raycast(ray.origin, ray.direction, dh::physics::kUnlimited);
  if (!hit || !hit->object || hit->object->tag() != "cube") return;
  if (auto* g = hit->object->find<gira>())
    g->isActive = !g->isActive;
  else
    warn_once(warned_, object(), "giracamara", "'" + hit->object->path() + "' is tagged \"cube\" but has no gira");
}

}  // namespace stage
