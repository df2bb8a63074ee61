/*
 * Turns touches, bound keys and presses by name into operation calls on a scene's controls, and
 * queues one button picture per control. The routes meet in set(), which flips the pressed state,
 * notes the holder in touch_id and runs the press or release targets. gui() reads the frame's
 * input before it builds the picture, so a button is drawn as held in the frame its press arrives.
 */
#include "engine/controls/controls_system.h"

#include <cctype>

#include "platform/catalogue.h"
#include "platform/log.h"

namespace dh::engine {

void ControlsSystem::call(const std::vector<ScreenControl::Target>& targets) {
  for (auto& t : targets) {
    Object* o = t.object.get();
    if (!o || !o->active()) continue;  // the object went or sleeps: nothing to call
    if (const auto* op = t.component->info()->operation(t.operation)) op->call(*t.component);
  }
}

void ControlsSystem::set(ScreenControl& c, bool down, int touch) {
  // A repeated press or release stops here, so the operations run once per change.
  if (c.pressed == down) return;
  c.pressed = down;
  // The holder is a touch's id, -2 for a press by name, -3 for the bound key and -1 for nobody.
  // gui() releases for a matching holder, so lifting a finger does not end a press made by name.
  c.touch_id = down ? touch : -1;
  call(down ? c.on_press : c.on_release);
}

bool ControlsSystem::press(std::string_view name) {
  for (auto& c : World::current()->controls())
    if (c.name == name) {
      if (on_named) on_named(name, true);
      set(c, true, -2);
      return true;
    }
  return false;
}

bool ControlsSystem::release(std::string_view name) {
  for (auto& c : World::current()->controls())
    if (c.name == name) {
      if (on_named) on_named(name, false);
      set(c, false, -1);
      return true;
    }
  return false;
}

void ControlsSystem::gui() {
  World& w = *World::current();
  const int width = w.screen_width(), height = w.screen_height();
  for (auto& c : w.controls()) {
    const Rect r = c.placed(width, height);
    for (const auto& t : w.input().touches()) {
      // Touches count y from the bottom and the placed rectangle from the top: on a screen 720
      // high, a touch at y 700 becomes 20.
      const float gx = t.position.x, gy = float(height) - t.position.y;
      if (t.phase == input::Phase::Began && !c.pressed && r.contains(gx, gy))
        set(c, true, t.id);
      else if ((t.phase == input::Phase::Ended || t.phase == input::Phase::Cancelled) && c.pressed &&
               c.touch_id == t.id)
        set(c, false, -1);
    }
    if (!c.key.empty()) {
      if (w.input().key_pressed(c.key) && !c.pressed)
        set(c, true, -3);
      else if (!w.input().key_held(c.key) && c.pressed && c.touch_id == -3)
        set(c, false, -1);
    }
    gui::DrawCmd cmd;
    cmd.kind = gui::DrawKind::Button;
    cmd.rect = r;
    cmd.clip = {0, 0, float(width), float(height)};
    cmd.text = c.caption;
    cmd.color = {1, 1, 1, 1};
    cmd.held = c.pressed;
    if (const auto h = w.input().hover()) cmd.hovered = r.contains(h->x, h->y);
    // The key that presses it too, for a player at a keyboard ("Space", "E").
    if (!c.key.empty()) {
      cmd.hint = c.key;
      cmd.hint[0] = char(std::toupper(static_cast<unsigned char>(cmd.hint[0])));
      for (char& ch : cmd.hint)
        if (ch == '_') ch = ' ';
    }
    w.gui().push(std::move(cmd));
  }
}

}  // namespace dh::engine
