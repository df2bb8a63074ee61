#include "autopilot.h"

#include <algorithm>
#include <optional>

#include "engine/runtime.h"
#include "flow/scene_index.h"
#include "platform/joystick.h"
#include "platform/text_label.h"

namespace autopilot {

using dh::Vec2;
using dh::input::Phase;

// ================================================================================== hands

namespace {

// The centre of the button drawn with this label in the last GUI pass, in touch pixels.
std::optional<Vec2> button_centre(dh::engine::World& w, const std::string& label) {
  for (auto& d : w.gui().last_list())
    if (d.kind == dh::gui::DrawKind::Button && d.text == label)
      return Vec2{d.rect.x + d.rect.w / 2, float(w.screen_height()) - (d.rect.y + d.rect.h / 2)};
  return std::nullopt;
}

}  // namespace

void Hands::frame() {
  dh::engine::InputState& in = w_.input();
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
  dh::engine::InputState& in = w_.input();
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

namespace scenes = flow::scenes;
// Game minutes after which the demo stops trying (a stuck bot must not run forever).
constexpr double kGiveUpSeconds = 30 * 60;
// Times the horde level is tried before the demo gives up.
constexpr int kHordeTries = 3;

}  // namespace

Autopilot::Autopilot(dh::engine::Runtime& rt, uint64_t seed, Say say, bool handicap)
    : rt_(rt), w_(rt.world()), hands_(w_), gen_(seed), say_(std::move(say)), handicap_(handicap), seed_(seed) {}

Autopilot::~Autopilot() = default;

namespace {
bool duel_part(int s) {
  return s == scenes::kLoadN2 || s == scenes::kInter2 || s == scenes::kInter3 || scenes::is_duel(s);
}
}  // namespace

bool Autopilot::succeeded() const {
  if (start_ == scenes::kHorde) return horde_won_;
  if (duel_part(start_)) return last_won_;
  return horde_won_ && duel_won_ && last_won_;
}

void Autopilot::scene_changed(int from, int to) {
  const auto& files = w_.scene_files();
  const auto it = files.find(to);
  say_("DEMO scene " + std::to_string(to) + " " + (it != files.end() ? it->second : w_.scene_file()));
  if (from == scenes::kHorde) {
    horde_.reset();
    if (to == 4) {
      horde_won_ = true;
      say_("DEMO horde won");
    } else {
      say_("DEMO horde lost");
    }
  }
  if (scenes::is_duel(from)) {
    // The round's result as the message label told it last; where the game went says whether
    // the match is over.
    ++rounds_;
    const bool won = message_.find("YOU WIN") != std::string::npos;
    const std::string level = from == scenes::kDuel3 ? "level 3" : "level 2";
    say_("DEMO " + level + " round " + std::to_string(rounds_) + (won ? " won" : " lost"));
    if (to == 5 && won) {
      duel_won_ = true;
      rounds_ = 0;
      say_("DEMO duel won: the level 2 match, on to level 3");
    } else if (to == 0 && won) {
      last_won_ = true;
      rounds_ = 0;
      say_("DEMO level 3 won: back at the title");
    } else if (to == 4 && !won) {
      // The bot plays each match once: a lost one ends the demo.
      say_("DEMO " + level + " match lost: the AI fighter won it");
      finished_ = true;
    }
    message_.clear();
  }
  if (to == scenes::kHorde) {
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
  if (last_won_) {
    // The game is finished: the title again, and the demo is over.
    if (hands_.tap_button("Salir")) {
      say_(std::string("DEMO done: ") + (horde_won_ ? "horde level won, " : "") + "level 2 duel won, level 3 won");
      quitting_ = 1;
    }
    return;
  }
  if (scene_frames_ % 30 != 0) return;
  for (const char* label : {"Next Round", "JugarN1", "JugarN2", "JugarN3", "Jugar"})
    if (hands_.tap_button(label)) return;
}

namespace {

// The round's message as the label in the middle of the screen shows it ("YOU WIN THE ROUND",
// "YOU LOSE THE ROUND", "YOU WIN"), or "" when none is up.
std::string round_message(dh::engine::World& w) {
  for (dh::Object* o : w.objects())
    if (const auto* l = o->find<dh::TextLabel>(); l && l->screen && l->text.find(" THE ROUND") != std::string::npos)
      return l->text;
  for (dh::Object* o : w.objects())
    if (const auto* l = o->find<dh::TextLabel>(); l && l->screen && l->text == " YOU WIN") return l->text;
  return {};
}

}  // namespace

void Autopilot::duel() {
  if (std::string m = round_message(w_); !m.empty()) message_ = std::move(m);
  // The player fighter's only attack is the fire control: press it every half second or so.
  if (scene_frames_ < next_fire_) return;
  if (hands_.press_control("FIRE", 3))
    next_fire_ = scene_frames_ + 20 + long(std::uniform_int_distribution<int>(0, 25)(gen_));
  hands_.tap_button("X");
}

bool Autopilot::before_frame() {
  if (finished_) return false;
  if (quitting_) {
    // "Salir" was tapped: the finger comes up and the game quits at the end of that frame.
    hands_.frame();
    if (++quitting_ > 60) finished_ = true;
    return !finished_;
  }
  hands_.frame();
  if (w_.scene_index() != scene_) {
    const int from = scene_;
    scene_ = w_.scene_index();
    if (start_ < 0) start_ = scene_;
    scene_frames_ = 0;
    next_fire_ = 60;
    scene_changed(from, scene_);
    // A run that began in the horde level plays that level only.
    if (start_ == scenes::kHorde && from == scenes::kHorde) {
      finished_ = true;
      return false;
    }
  }
  ++scene_frames_;
  if (w_.now() > kGiveUpSeconds || horde_tries_ > kHordeTries) {
    say_(std::string("DEMO gave up: ") + (!horde_won_  ? "the horde level was not won"
                                          : !duel_won_ ? "the level 2 duel was not won"
                                                       : "level 3 was not won"));
    finished_ = true;
    return false;
  }
  if (horde_)
    horde_->frame();
  else if (scenes::is_duel(scene_))
    duel();
  else
    menus();
  return true;
}

}  // namespace autopilot
