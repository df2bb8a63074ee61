#include "autopilot.h"

#include <algorithm>
#include <optional>

#include "engine/runtime.h"
#include "platform/joystick.h"

namespace autopilot {

using dh::Vec2;
using dh::input::Phase;

// ================================================================================== hands

namespace {

// The centre of the button drawn with this label in the last GUI pass, in touch pixels.
std::optional<Vec2> button_centre(dh::World& w, const std::string& label) {
  for (auto& d : w.gui().last_list())
    if (d.kind == dh::gui::DrawKind::Button && d.text == label)
      return Vec2{d.rect.x + d.rect.w / 2, float(w.screen_height()) - (d.rect.y + d.rect.h / 2)};
  return std::nullopt;
}

}  // namespace

void Hands::frame() {
  dh::InputState& in = w_.input();
  if (tap_frames_ > 0 && --tap_frames_ == 0) in.touch(0, Phase::Ended, tap_at_);
  if (control_frames_ > 0 && --control_frames_ == 0) in.touch(2, Phase::Ended, control_at_);
  if (stick_down_ && !dh::Joystick::first()) stick_down_ = false;  // the scene went
}

bool Hands::tap_button(const std::string& label) {
  if (tap_frames_ > 0) return false;
  const auto at = button_centre(w_, label);
  if (!at) return false;
  tap_at_ = *at;
  tap_frames_ = 1;
  w_.input().touch(0, Phase::Began, tap_at_);
  return true;
}

bool Hands::press_control(const std::string& caption, int frames) {
  if (control_frames_ > 0) return false;
  const auto at = button_centre(w_, caption);
  if (!at) return false;
  control_at_ = *at;
  control_frames_ = std::max(1, frames);
  w_.input().touch(2, Phase::Began, control_at_);
  return true;
}

void Hands::stick(float h, float v) {
  dh::InputState& in = w_.input();
  dh::Joystick* j = dh::Joystick::first();
  if (!j) return;
  if (h == 0 && v == 0) {
    // Back to the rest point reads exactly 0 on both axes, as letting go does; the finger
    // stays on the knob a moment, so a quick change of mind costs no frame to put it back.
    if (!stick_down_) return;
    if (stick_at_ != stick_rest_) {
      stick_at_ = stick_rest_;
      in.touch(1, Phase::Moved, stick_at_);
    }
    if (++stick_resting_ > 30) {
      in.touch(1, Phase::Ended, stick_at_);
      stick_down_ = false;
    }
    return;
  }
  stick_resting_ = 0;
  if (!stick_down_) {
    // A drag has to begin on the knob; it moves from the next frame on.
    stick_rest_ = j->rest_point(w_.screen_width(), w_.screen_height());
    stick_at_ = stick_rest_;
    in.touch(1, Phase::Began, stick_at_);
    stick_down_ = true;
    return;
  }
  const Vec2 to = stick_rest_ + Vec2{h, v} * j->radius;
  if (to != stick_at_) {
    stick_at_ = to;
    in.touch(1, Phase::Moved, stick_at_);
  }
}

// ================================================================================== the demo

namespace {

constexpr int kHordeScene = 2;
bool duel_scene(int s) { return s == 10 || s == 11; }
// Game minutes after which the demo stops trying (a stuck bot must not run forever).
constexpr double kGiveUpSeconds = 30 * 60;
// Times the horde level is tried before the demo gives up.
constexpr int kHordeTries = 3;

}  // namespace

Autopilot::Autopilot(dh::Runtime& rt, uint64_t seed, Say say, bool handicap)
    : rt_(rt), w_(rt.world()), hands_(w_), gen_(seed), say_(std::move(say)), handicap_(handicap), seed_(seed) {}

Autopilot::~Autopilot() = default;

namespace {
bool duel_part(int s) { return s == 4 || s == 6 || s == 7 || s == 10 || s == 11; }
}  // namespace

bool Autopilot::succeeded() const {
  if (start_ == kHordeScene) return horde_won_;
  if (duel_part(start_)) return match_over_ || duel_won_;
  return horde_won_ && (match_over_ || duel_won_);
}

void Autopilot::scene_changed(int from, int to) {
  const auto& files = w_.scene_files();
  const auto it = files.find(to);
  say_("DEMO scene " + std::to_string(to) + " " + (it != files.end() ? it->second : w_.scene_file()));
  if (from == kHordeScene) {
    horde_.reset();
    if (to == 4) {
      horde_won_ = true;
      say_("DEMO horde won");
    } else {
      say_("DEMO horde lost");
    }
  }
  if (duel_scene(from)) {
    ++rounds_;
    if (to == 4) {
      match_over_ = true;
      say_("DEMO duel round " + std::to_string(rounds_) + " lost: the match is over (the AI fighter won it)");
    } else {
      say_("DEMO duel round " + std::to_string(rounds_) + " lost");
    }
  }
  if (to == kHordeScene) {
    ++horde_tries_;
    HordePlayer::Handicap h;
    h.on = handicap_;
    horde_ = std::make_unique<HordePlayer>(w_, hands_, h, seed_ + uint64_t(horde_tries_));
  }
}

void Autopilot::menus() {
  // A person looks at a screen for a moment before pressing.
  if (scene_frames_ < 40) return;
  if (hands_.tap_button("X")) return;  // an interstitial covers the screen: close it
  if (match_over_) {
    if (hands_.tap_button("Salir")) {
      say_("DEMO done: horde level won, duel match played to its end");
      finished_ = true;
    }
    return;
  }
  if (scene_frames_ % 30 != 0) return;
  for (const char* label : {"Next Round", "JugarN1", "JugarN2", "JugarN3", "Jugar"})
    if (hands_.tap_button(label)) return;
}

namespace {

// The AI fighter's health bar is the front box on the right of the HUD, clipped to what is
// left of it: nothing of it showing means the fighter is knocked out.
bool ai_bar_empty(dh::World& w) {
  bool seen = false;
  for (auto& d : w.gui().last_list())
    if (d.kind == dh::gui::DrawKind::Box && d.texture == "duel_health_front" &&
        d.rect.x > float(w.screen_width()) / 2) {
      seen = true;
      if (d.clip.w > 0.5f) return false;
    }
  return seen;
}

}  // namespace

void Autopilot::duel() {
  if (scene_frames_ > 60 && ai_bar_empty(w_)) {
    // The AI fighter lies knocked out and the duel goes on with nobody to end the round: the
    // fight is won, and the demo is over.
    say_("DEMO duel won: the AI fighter is knocked out");
    duel_won_ = true;
    finished_ = true;
    return;
  }
  // The player fighter's only attack is the fire control: press it every half second or so.
  if (scene_frames_ < next_fire_) return;
  if (hands_.press_control("FIRE", 3))
    next_fire_ = scene_frames_ + 20 + long(std::uniform_int_distribution<int>(0, 25)(gen_));
  hands_.tap_button("X");
}

bool Autopilot::before_frame() {
  if (finished_) return !duel_won_;  // "Salir" was tapped: the game quits at the end of this frame
  hands_.frame();
  if (w_.scene_index() != scene_) {
    const int from = scene_;
    scene_ = w_.scene_index();
    if (start_ < 0) start_ = scene_;
    scene_frames_ = 0;
    next_fire_ = 60;
    scene_changed(from, scene_);
    // A run that began in the horde level plays that level only.
    if (start_ == kHordeScene && from == kHordeScene) {
      finished_ = true;
      return false;
    }
  }
  ++scene_frames_;
  if (w_.now() > kGiveUpSeconds || horde_tries_ > kHordeTries) {
    say_(std::string("DEMO gave up: ") + (horde_won_ ? "the duel did not end" : "the horde level was not won"));
    finished_ = true;
    return false;
  }
  if (horde_)
    horde_->frame();
  else if (duel_scene(scene_))
    duel();
  else
    menus();
  return true;
}

}  // namespace autopilot
