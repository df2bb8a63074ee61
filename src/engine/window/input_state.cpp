#include "engine/window/input_state.h"

#include <algorithm>

namespace dh::engine {

using input::Phase;

void InputState::begin_frame() {
  if (!taken_.empty()) {
    touches_ = std::move(taken_);
    taken_.clear();
  }
  std::erase_if(touches_, [](const input::Touch& t) { return t.phase == Phase::Ended || t.phase == Phase::Cancelled; });
  for (auto& t : touches_) {
    t.phase = Phase::Stationary;
    t.delta = {0, 0};
  }
  pressed_.clear();
  back_ = false;
  menu_keys_taken_ = false;
}

void InputState::touch(int id, Phase phase, Vec2 pos) {
  auto it = std::find_if(touches_.begin(), touches_.end(), [id](auto& t) { return t.id == id; });
  if (it == touches_.end()) {
    // A touch we never saw begin starts now: a phone never reports a move for a finger it has
    // not reported down. An end for an unknown touch has nothing to end.
    if (phase == Phase::Ended || phase == Phase::Cancelled) return;
    input::Touch t{id, Phase::Began, pos, {0, 0}};
    touches_.insert(std::upper_bound(touches_.begin(), touches_.end(), t, [](auto& a, auto& b) { return a.id < b.id; }),
                    t);
  } else {
    it->delta += pos - it->position;
    it->position = pos;
    // A touch that began this frame keeps "began" if it also moves within the same frame.
    if (!(it->phase == Phase::Began && phase == Phase::Moved)) it->phase = phase;
  }
  if (id == 0) pointer_ = pos;
}

void InputState::key_down(const std::string& name) {
  if (held_.insert(name).second) pressed_.insert(name);
}

void InputState::key_up(const std::string& name) { held_.erase(name); }

void InputState::restore(std::vector<input::Touch> touches, std::set<std::string> held, std::set<std::string> pressed,
                         bool back) {
  touches_ = std::move(touches);
  std::sort(touches_.begin(), touches_.end(), [](auto& a, auto& b) { return a.id < b.id; });
  taken_.clear();
  held_ = std::move(held);
  pressed_ = std::move(pressed);
  back_ = back;
  if (const auto* t = find_touch(0)) pointer_ = t->position;
}

const input::Touch* InputState::find_touch(int id) const {
  for (auto& t : touches_)
    if (t.id == id) return &t;
  return nullptr;
}

bool InputState::pointer_pressed() const {
  const auto* t = find_touch(0);
  return t && t->phase == Phase::Began;
}

bool InputState::pointer_held() const {
  const auto* t = find_touch(0);
  return t && t->phase != Phase::Ended && t->phase != Phase::Cancelled;
}

}  // namespace dh::engine
