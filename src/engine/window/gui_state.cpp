/*
 * Records each GUI pass as a flat list of draw commands and decides clicks while recording.
 * begin_pass() takes in the touch and keys, the widget calls append commands in draw order, and
 * end_pass() keeps the list and the button count, which bounds the next pass's focus. Groups form
 * a stack whose top holds an absolute offset and clip, so widgets consult only that entry. The
 * press position survives from pass to pass, while the release and held positions last for one.
 */
#include "engine/window/gui_state.h"

#include <algorithm>

#include "platform/audio.h"

namespace dh::engine {

namespace {
// Rectangles that don't overlap give zero size, never negative: spans 0..10 and 20..30 give x0 =
// 20, x1 = 10, width 0.
Rect intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}
}  // namespace

void GuiState::begin_pass(int w, int h, const std::optional<std::pair<input::Phase, Vec2>>& touch0,
                          const GuiKeys& keys) {
  w_ = w;
  h_ = h;
  groups_.clear();
  unmatched_ends_ = 0;
  list_.clear();
  release_.reset();
  held_at_.reset();
  hover_ = keys.hover;
  // The focus walks the buttons of the last pass, in the order they were drawn, round and
  // round; it starts on the first (or, going back, the last) when nothing has it yet.
  const int n = last_buttons_;
  if (n == 0) {
    focus_.reset();
  } else {
    if (focus_ && *focus_ >= n) focus_.reset();
    if (keys.next) focus_ = focus_ ? (*focus_ + 1) % n : 0;
    // Adding n before the remainder keeps it from going negative: with n = 3, focus 0 moves to 2.
    if (keys.previous) focus_ = focus_ ? (*focus_ + n - 1) % n : n - 1;
  }
  key_press_ = keys.press && focus_.has_value();
  buttons_ = 0;
  if (!touch0) {
    press_.reset();
    return;
  }
  const auto [phase, at] = *touch0;
  switch (phase) {
    case input::Phase::Began:
      press_ = at;
      held_at_ = at;
      break;
    case input::Phase::Moved:
    case input::Phase::Stationary:
      held_at_ = at;
      break;
    // press_ stays set until end_pass(), because the buttons drawn in this pass compare it with
    // release_.
    case input::Phase::Ended:
      release_ = at;
      break;
    case input::Phase::Cancelled:
      press_.reset();
      break;
  }
}

void GuiState::end_pass() {
  groups_.clear();
  last_buttons_ = buttons_;
  last_ = list_;
  if (release_) press_.reset();
}

Rect GuiState::absolute(Rect r) const {
  if (!groups_.empty()) {
    r.x += groups_.back().offset.x;
    r.y += groups_.back().offset.y;
  }
  return r;
}

Rect GuiState::clip() const { return groups_.empty() ? Rect{0, 0, float(w_), float(h_)} : groups_.back().clip; }

bool GuiState::clicked_abs(const Rect& r, const Rect& c) const {
  if (!press_ || !release_) return false;
  const Rect hit = intersect(r, c);
  return hit.contains(press_->x, press_->y) && hit.contains(release_->x, release_->y);
}

bool GuiState::button(Rect r, std::string_view text) {
  gui::DrawCmd cmd;
  cmd.kind = gui::DrawKind::Button;
  cmd.rect = absolute(r);
  cmd.clip = clip();
  cmd.text = std::string(text);
  cmd.color = content_color;
  cmd.font_size = label_font_size;
  const Rect hit = intersect(cmd.rect, cmd.clip);
  // Sliding off the button ends the held look and sliding back restores it, since press_ keeps the
  // starting point.
  cmd.held = press_ && held_at_ && hit.contains(press_->x, press_->y) && hit.contains(held_at_->x, held_at_->y);
  cmd.hovered = hover_ && hit.contains(hover_->x, hover_->y);
  const int index = buttons_++;
  cmd.focused = focus_ == index;
  // A key press is a click of the focused button: the same true from the same call, so the
  // screen does exactly what a tap on it does. A button clipped away entirely can't be pressed.
  const bool by_key = key_press_ && cmd.focused && hit.w > 0 && hit.h > 0;
  if (by_key) cmd.held = true;
  list_.push_back(std::move(cmd));
  // cmd has been moved from, so its rectangles are read back from the list.
  const bool clicked = by_key || clicked_abs(list_.back().rect, list_.back().clip);
  if (clicked) audio::play("click", 0.6f);
  return clicked;
}

void GuiState::label(Rect r, std::string_view text) {
  gui::DrawCmd cmd;
  cmd.kind = gui::DrawKind::Label;
  cmd.rect = absolute(r);
  cmd.clip = clip();
  cmd.text = std::string(text);
  cmd.color = content_color;
  cmd.font_size = label_font_size;
  list_.push_back(std::move(cmd));
}

void GuiState::box(Rect r, std::string_view texture, std::string_view style) {
  gui::DrawCmd cmd;
  cmd.kind = gui::DrawKind::Box;
  cmd.rect = absolute(r);
  cmd.clip = clip();
  cmd.texture = std::string(texture);
  cmd.style = std::string(style);
  cmd.color = content_color;
  list_.push_back(std::move(cmd));
}

void GuiState::begin_group(Rect r) {
  const Rect abs = absolute(r);
  // Clipping against the parent keeps nested groups inside it. Offsets add up here too: a group at
  // (10, 10) inside one at (100, 50) stores (110, 60).
  const Rect c = intersect(abs, clip());
  groups_.push_back({{abs.x, abs.y}, c});
}

void GuiState::end_group() {
  if (groups_.empty())
    ++unmatched_ends_;
  else
    groups_.pop_back();
}

bool GuiState::settle_groups() {
  // An empty stack alone proves nothing: end, begin, end leaves it empty with one unmatched end.
  const bool balanced = groups_.empty() && unmatched_ends_ == 0;
  groups_.clear();
  unmatched_ends_ = 0;
  return balanced;
}

}  // namespace dh::engine
