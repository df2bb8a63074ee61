#pragma once
// The monkey (--monkey): random input over every scene of the table, for soak runs. It taps
// buttons and anywhere on the screen, swipes, drags the joystick widget, holds on-screen
// controls and desktop keys, and presses Back only in scenes where Back cannot quit (those
// without a menu screen). It never touches the "Salir" buttons, so the run goes on until its
// frames are done. Every `scene_seconds` of game time it moves to the next scene of the table,
// as the overlay's scene buttons do. Its draws come from its own generator seeded with the run
// seed, so the same seed gives the same run.

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/math.h"

namespace dh::engine {
class Runtime;
}

namespace monkey {

struct Stats {
  long frames = 0;
  long taps = 0, button_taps = 0, swipes = 0, stick_drags = 0, control_holds = 0, key_holds = 0, backs = 0;
  long scene_visits = 0;
  std::set<int> scenes_seen;
};

/// Resident memory over the run, sampled every few seconds of game time.
struct Memory {
  struct Sample {
    double time;  ///< game seconds
    double rss_mb;
  };
  std::vector<Sample> samples;
  /// The highest resident size of the process so far, MB (getrusage).
  static double peak_rss_mb();
  /// Resident size now, MB (/proc/self/statm); 0 where unknown.
  static double rss_mb();
};

class Monkey {
 public:
  Monkey(dh::engine::Runtime& rt, uint64_t seed, double scene_seconds = 30);
  /// Feeds this frame's input; pass as the runtime's before_frame. Always true.
  bool before_frame();
  const Stats& stats() const { return stats_; }
  const Memory& memory() const { return memory_; }
  /// The summary lines: MONKEY (what it did) and MEMORY (peak, first and last ten minutes).
  std::string report() const;

 private:
  struct Finger {
    int id;
    long frames_left = 0;  ///< down while > 0
    dh::Vec2 at{0}, step{0}, began{0};
  };
  float uniform(float lo, float hi);
  int below(int n);
  bool chance(float p) { return uniform(0, 1) < p; }
  bool back_cannot_quit();
  bool key_presses_quit_button(const std::string& key);
  bool on_quit_button(dh::Vec2 at_y_up);
  void next_scene();
  void move(Finger& f);

  dh::engine::Runtime& rt_;
  std::mt19937_64 gen_;
  double scene_seconds_, scene_started_ = 0;
  int turn_ = -1;  ///< the scene of the table the monkey moved to last
  Stats stats_;
  Memory memory_;
  double next_sample_ = 0;
  Finger tapper_{0}, stick_{1}, control_{2};
  std::string key_;
  long key_frames_ = 0;
  int menu_checked_scene_ = -2;
  long menu_checked_frame_ = -1;
  bool menu_ = true;
  int drawn_scene_ = -2, settle_ = 0;
};

}  // namespace monkey
