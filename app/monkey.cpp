#include "monkey.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/runtime.h"
#include "platform/joystick.h"

namespace monkey {

using dh::Vec2;
using dh::input::Phase;

namespace {

// The screens where Back quits the game.
const char* const kMenus[] = {"inicio", "LoadN1", "LoadN2", "LoadN3", "inter1", "inter2", "inter3", "gameover"};
// Desktop keys a player uses: the stick's keys and the bound control keys.
const char* const kKeys[] = {"w", "a", "s", "d", "up", "down", "left", "right", "space"};

}  // namespace

double Memory::peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

double Memory::rss_mb() {
  std::ifstream in("/proc/self/statm");
  long total = 0, resident = 0;
  if (!(in >> total >> resident)) return 0;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

Monkey::Monkey(dh::engine::Runtime& rt, uint64_t seed, double scene_seconds)
    : rt_(rt), gen_(seed), scene_seconds_(scene_seconds) {}

float Monkey::uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen_); }
int Monkey::below(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(gen_)); }

bool Monkey::back_cannot_quit() {
  dh::engine::World& w = rt_.world();
  // Scenes change at most once a frame; looking again every second is plenty.
  if (w.scene_index() != menu_checked_scene_ || w.frame_count() - menu_checked_frame_ > 60) {
    menu_checked_scene_ = w.scene_index();
    menu_checked_frame_ = w.frame_count();
    menu_ = false;
    for (dh::Object* o : w.objects())
      for (const char* m : kMenus)
        if (o->find_component(m)) menu_ = true;
  }
  return !menu_;
}

bool Monkey::on_quit_button(Vec2 at) {
  dh::engine::World& w = rt_.world();
  const float gy = float(w.screen_height()) - at.y;
  for (auto& d : w.gui().last_list())
    if (d.kind == dh::gui::DrawKind::Button && d.text == "Salir" && d.rect.contains(at.x, gy)) return true;
  return false;
}

bool Monkey::key_presses_quit_button(const std::string& key) {
  dh::engine::World& w = rt_.world();
  // On a menu the key that presses the focused button presses "Salir" as surely as a tap.
  if (key != "space" && key != "return" && key != "keypad_enter") return false;
  const std::optional<int> focus = w.gui().focus();
  if (!focus) return false;
  int index = 0;
  for (auto& d : w.gui().last_list())
    if (d.kind == dh::gui::DrawKind::Button && index++ == *focus) return d.text == "Salir";
  return false;
}

void Monkey::next_scene() {
  dh::engine::World& w = rt_.world();
  const auto& table = w.scene_files();
  if (table.empty()) return;
  // Its own turn through the table, whatever the buttons did meanwhile: the menus lead back
  // to the first scenes, and following the current scene would never reach the duels.
  auto it = table.upper_bound(turn_);
  if (it == table.end()) it = table.begin();
  turn_ = it->first;
  w.request_load(turn_);
  ++stats_.scene_visits;
}

void Monkey::move(Finger& f) {
  dh::engine::InputState& in = rt_.world().input();
  if (f.frames_left <= 0) return;
  if (--f.frames_left == 0) {
    // A finger that went down before a scene change may come up over the new scene's "Salir"
    // (the GUI remembers where a press began): it slides off the screen instead, which cancels.
    const bool quits = f.id == 0 && (on_quit_button(f.at) || on_quit_button(f.began));
    in.touch(f.id, quits ? Phase::Cancelled : Phase::Ended, f.at);
    return;
  }
  if (f.step.x != 0 || f.step.y != 0) {
    f.at += f.step;
    in.touch(f.id, Phase::Moved, f.at);
  }
}

bool Monkey::before_frame() {
  dh::engine::World& w = rt_.world();
  dh::engine::InputState& in = w.input();
  const float width = float(w.screen_width()), height = float(w.screen_height());
  ++stats_.frames;
  stats_.scenes_seen.insert(w.scene_index());
  if (w.now() >= next_sample_) {
    memory_.samples.push_back({w.now(), Memory::rss_mb()});
    next_sample_ = w.now() + 5.0;
  }
  if (w.now() - scene_started_ >= scene_seconds_) {
    scene_started_ = w.now();
    next_scene();
  }

  // A new scene draws its buttons in its first GUI pass: until then the last draw list is the
  // old scene's, and a tap could land on a "Salir" that is not in it.
  if (w.scene_index() != drawn_scene_) {
    drawn_scene_ = w.scene_index();
    settle_ = 2;
  }
  const bool settled = settle_ == 0 || --settle_ == 0;

  // Finger 0 taps and swipes (it is the pointer, so it is what clicks GUI buttons).
  if (tapper_.frames_left > 0) {
    move(tapper_);
  } else if (settled && chance(0.05f)) {
    Vec2 at{uniform(0, width), uniform(0, height)};
    const auto& list = w.gui().last_list();
    std::vector<const dh::gui::DrawCmd*> buttons;
    for (auto& d : list)
      if (d.kind == dh::gui::DrawKind::Button && d.text != "Salir") buttons.push_back(&d);
    if (!buttons.empty() && chance(0.5f)) {
      const auto* b = buttons[size_t(below(int(buttons.size())))];
      at = {b->rect.x + uniform(0.1f, 0.9f) * b->rect.w, height - (b->rect.y + uniform(0.1f, 0.9f) * b->rect.h)};
      ++stats_.button_taps;
    }
    if (!on_quit_button(at)) {
      tapper_.at = at;
      tapper_.began = at;
      tapper_.frames_left = 1 + below(8);
      tapper_.step = {0, 0};
      if (chance(0.3f)) {
        tapper_.step = {uniform(-20, 20), uniform(-20, 20)};
        ++stats_.swipes;
      }
      in.touch(0, Phase::Began, at);
      ++stats_.taps;
    }
  }

  // Finger 1 drags the joystick widget from its rest point.
  if (stick_.frames_left > 0) {
    move(stick_);
  } else if (dh::Joystick* j = dh::Joystick::first(); j && chance(0.03f)) {
    stick_.at = j->rest_point(int(width), int(height));
    stick_.step = {uniform(-8, 8), uniform(-8, 8)};
    stick_.frames_left = 10 + below(120);
    in.touch(1, Phase::Began, stick_.at);
    ++stats_.stick_drags;
  }

  // Finger 2 holds an on-screen control for a while.
  if (control_.frames_left > 0) {
    move(control_);
  } else if (!w.controls().empty() && chance(0.04f)) {
    const dh::Rect r = w.controls()[size_t(below(int(w.controls().size())))].placed(int(width), int(height));
    control_.at = {r.x + r.w / 2, height - (r.y + r.h / 2)};
    control_.step = {0, 0};
    control_.frames_left = 1 + below(40);
    in.touch(2, Phase::Began, control_.at);
    ++stats_.control_holds;
  }

  // A desktop key held for a moment.
  if (key_frames_ > 0) {
    if (--key_frames_ == 0) in.key_up(key_);
  } else if (chance(0.02f)) {
    key_ = kKeys[below(int(std::size(kKeys)))];
    key_frames_ = 1 + below(60);
    if (key_presses_quit_button(key_)) {
      key_frames_ = 0;
    } else {
      in.key_down(key_);
      ++stats_.key_holds;
    }
  }

  if (chance(0.003f) && back_cannot_quit()) {
    in.press_back();
    ++stats_.backs;
  }
  return true;
}

std::string Monkey::report() const {
  const dh::engine::World& w = rt_.world();
  std::ostringstream out;
  out << "MONKEY frames=" << stats_.frames << " game_minutes=" << w.now() / 60.0
      << " scenes=" << stats_.scenes_seen.size() << "/" << w.scene_files().size()
      << " scene_changes=" << stats_.scene_visits << " taps=" << stats_.taps << " button_taps=" << stats_.button_taps
      << " swipes=" << stats_.swipes << " stick_drags=" << stats_.stick_drags
      << " control_holds=" << stats_.control_holds << " key_holds=" << stats_.key_holds << " backs=" << stats_.backs
      << " quit=" << (w.quit_requested() ? "yes" : "no") << "\n";
  // Growth compares the highest resident size of the first ten minutes of game time with that of
  // the last ten (halves, for runs shorter than twenty minutes): the scenes take turns, so each
  // window holds every scene, and a leak shows as a higher peak at the end.
  const double end = memory_.samples.empty() ? 0 : memory_.samples.back().time;
  const double window = std::min(600.0, end / 2);
  double first = 0, last = 0;
  for (auto& s : memory_.samples) {
    if (s.time <= window) first = std::max(first, s.rss_mb);
    if (s.time >= end - window) last = std::max(last, s.rss_mb);
  }
  char line[256];
  std::snprintf(line, sizeof line,
                "MEMORY peak_rss_mb=%.1f first_window_rss_mb=%.1f last_window_rss_mb=%.1f window_minutes=%.1f "
                "growth_pct=%.2f\n",
                Memory::peak_rss_mb(), first, last, window / 60.0, first > 0 ? (last - first) / first * 100.0 : 0.0);
  out << line;
  return out.str();
}

}  // namespace monkey
