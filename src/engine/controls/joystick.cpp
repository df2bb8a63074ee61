// The joystick widget: its values from touches, keys or a scenario, and its picture.

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/controls/joystick_system.h"

namespace dh::engine {

namespace {

constexpr float kTravel = 5.0f;  // full deflection, in radii

// The live joysticks in creation order, kept as they come and go: the frame visits them three
// times, and scanning every component of every object for them cost more than the sticks do.
std::vector<Joystick*>& live_joysticks() {
  static std::vector<Joystick*> list;
  return list;
}

// Every joystick of the live objects, in creation order; inactive ones too (they are reset).
template <class F>
void each_joystick(World&, F&& f) {
  for (Joystick* j : live_joysticks())
    if (j->object().alive()) f(j->object(), *j);
}

bool ended(input::Phase p) { return p == input::Phase::Ended || p == input::Phase::Cancelled; }

Vec2 from_keys(const InputState& in) {
  auto held = [&](const char* a, const char* b) { return in.key_held(a) || in.key_held(b); };
  const float h = float(held("d", "right")) - float(held("a", "left"));
  const float v = float(held("w", "up")) - float(held("s", "down"));
  if (h == 0 && v == 0) return {0, 0};
  // Straight along an axis this is exactly 5; a diagonal keeps the knob on the rim.
  return glm::normalize(Vec2{h, v}) * kTravel;
}

}  // namespace

}  // namespace dh::engine

namespace dh {

using namespace engine;

Vec2 Joystick::rest_point(int w, int h) const {
  Vec2 p{center.x, center.y};
  if (anchor == Anchor::BottomRight || anchor == Anchor::TopRight) p.x = float(w) - center.x;
  if (anchor == Anchor::TopLeft || anchor == Anchor::TopRight) p.y = float(h) - center.y;
  return p;
}

void Joystick::created() { live_joysticks().push_back(this); }

void Joystick::removed() { std::erase(live_joysticks(), this); }

Joystick* Joystick::first() {
  for (Joystick* j : live_joysticks())
    if (j->object().alive() && j->object().active()) return j;
  return nullptr;
}

Problem Joystick::validate() const {
  if (!(radius > 0)) return {"radius", "must be above 0 pixels"};
  if (!(base_radius > 0)) return {"base_radius", "must be above 0 pixels"};
  return {};
}

void Joystick::describe(ComponentDef<Joystick>& d) {
  d.doc("The on-screen joystick: two axes from -5 to 5, exactly 0 at rest.");
  d.field("anchor", &Joystick::anchor, "corner the centre is measured from")
      .choices({std::begin(kAnchorNames), std::end(kAnchorNames)});
  d.field("center", &Joystick::center, "rest point: x, y in pixels from the anchor corner");
  d.field("radius", &Joystick::radius, "pixels of travel per axis unit (full deflection is 5 radii)");
  d.field("base_radius", &Joystick::base_radius, "pixels: the drawn base, where a drag must begin");
}

}  // namespace dh

namespace dh::engine {

void JoystickInput::input(InputState& in) {
  World& w = *World::current();
  const int width = w.screen_width(), height = w.screen_height();

  // Drags go on or end first, so a touch already dragging one stick never starts another.
  std::set<int> claimed;
  each_joystick(w, [&](Object& o, Joystick& j) {
    if (j.touch_id_ < 0) return;
    const input::Touch* t = in.find_touch(j.touch_id_);
    // A touch taken away (an overlay covers the screen) ends the drag as a lifted finger does.
    if (!o.active() || !t || ended(t->phase))
      j.touch_id_ = -1;
    else
      claimed.insert(j.touch_id_);
  });

  each_joystick(w, [&](Object& o, Joystick& j) {
    if (!o.active()) {
      j.value_ = {0, 0};
      return;
    }
    const Vec2 rest = j.rest_point(width, height);
    if (j.touch_id_ < 0) {
      for (const auto& t : in.touches()) {
        if (t.phase != input::Phase::Began || claimed.count(t.id)) continue;
        // Where the finger came down, not where it is: a quick thumb lands on the stick and
        // moves off its base within one frame, and that is a drag of the stick.
        if (glm::length(t.position - t.delta - rest) <= j.base_radius) {
          j.touch_id_ = t.id;
          claimed.insert(t.id);
          break;
        }
      }
    }
    Vec2 v{0, 0};
    if (j.touch_id_ >= 0) {
      if (const input::Touch* t = in.find_touch(j.touch_id_)) {
        v = (t->position - rest) / j.radius;
        const float len = glm::length(v);
        if (len > kTravel) v *= kTravel / len;
      }
    } else {
      v = from_keys(in);
    }
    j.value_ = w.stick ? *w.stick : v;
  });
}

void JoystickOverlay::gui() {
  World& w = *World::current();
  const int width = w.screen_width(), height = w.screen_height();
  const Rect screen{0, 0, float(width), float(height)};
  each_joystick(w, [&](Object& o, Joystick& j) {
    if (!o.active()) return;
    const Vec2 rest = j.rest_point(width, height);
    const Vec2 at{rest.x, float(height) - rest.y};  // GUI pixels, y down
    const float r = j.base_radius;

    gui::DrawCmd base;
    base.kind = gui::DrawKind::Box;
    base.style = "circle";
    base.rect = {at.x - r, at.y - r, 2 * r, 2 * r};
    base.clip = screen;
    base.color = {0.05f, 0.06f, 0.09f, 0.3f};  // dark see-through: shows on sky and ground alike
    w.gui().push(std::move(base));

    // The knob travels five radii but is drawn within the base, so the picture stays small
    // while the numbers keep their full range.
    Vec2 off = j.value_ / kTravel;
    if (const float len = glm::length(off); len > 1) off /= len;
    off *= r;
    const float kr = 0.42f * r;
    gui::DrawCmd knob;
    knob.kind = gui::DrawKind::Box;
    knob.style = "knob";
    knob.rect = {at.x + off.x - kr, at.y - off.y - kr, 2 * kr, 2 * kr};
    knob.clip = screen;
    knob.color = j.dragging() ? Color{1, 1, 1, 0.85f} : Color{1, 1, 1, 0.6f};
    knob.held = j.dragging();
    w.gui().push(std::move(knob));
  });
}

}  // namespace dh::engine
