#pragma once
// The real horde level under load: scenes/horde.json (scene 2) as a player gets it, with every
// one of its 44 zombie slots woken so the whole roster chases the survivor at once, through
// Runtime::frame exactly as the game runs (physics, crowd, every component). The survivor stands
// in the start plaza and shoots twice a second; when a zombie reaches it, it hops to the plaza
// corner farthest from the horde, so the chase goes on for the whole run instead of ending at
// the first touch. `duelhorde --headless
// --bench level` runs it; BM_HordeLevelFrame (bench/level_bench.cpp) runs the same frames in
// the Google Benchmark harness.

#include <memory>
#include <string>

namespace dh::engine {
class Runtime;
}

namespace dh::bench {

/// Untimed frames before the timed ones: 40 s, by when the pens have emptied and the slowest
/// zombies have come down the road to the plaza.
inline constexpr int kLevelWarmupFrames = 2400;
/// Timed frames, at 1/60 s each.
inline constexpr int kLevelTimedFrames = 3000;

/// One run of the level: a runtime on the source tree's scene table, scene 2 started and all
/// 44 slots woken. Only one at a time (there is one World).
class LevelWorkload {
 public:
  /// root: the project folder. Throws LoadError when the level does not load.
  explicit LevelWorkload(const std::string& root);
  ~LevelWorkload();

  /// One frame: the scripted stick and shoot button, then Runtime::frame.
  void frame();
  /// Zombies still in the level, shots fired, contact-begins the physics reported so far.
  int zombies() const;
  /// Zombies within `radius` world units of the survivor.
  int zombies_near(float radius) const;
  long long shots() const { return shots_; }
  /// Times the survivor hopped away from the horde (see frame()).
  long long hops() const { return hops_; }
  long long contacts() const;
  std::string navmesh_source() const;
  engine::Runtime& runtime() { return *runtime_; }

  /// Writes scenes/horde.navmesh when it is missing or stale; returns what it did ("" if nothing).
  static std::string ensure_bake(const std::string& root);

 private:
  std::unique_ptr<engine::Runtime> runtime_;
  long long frame_ = 0;
  long long shots_ = 0;
  long long hops_ = 0;
};

/// Runs the warm-up and the timed frames and prints
///   LEVEL_COUNTS warmup_frames=... zombies_start=45 zombies_end=... near_survivor=... hops=... shots=... contacts=...
///   navmesh=... LEVEL_RESULT frames=3000 mean_ms=... median_ms=... p95_ms=... p99_ms=... peak_rss_mb=...
/// Frame figures: process CPU time of each frame (CLOCK_PROCESS_CPUTIME_ID; the game runs on one
/// thread). Returns the exit status (0 fine, 2 the level failed to load).
int run_level_bench(const std::string& root);

}  // namespace dh::bench
