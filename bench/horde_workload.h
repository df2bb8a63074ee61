#pragma once
// The standard horde workload on our engine: bench/horde_scene.json (floor and 30 obstacles),
// 44 zombies on NavAgents, the survivor on a RigidBody, its shots; every frame through
// Runtime::frame exactly as the game runs. `duelhorde --headless --bench horde` runs it; the
// same level and rules as BM_HordeFrameDirect (bench/direct_bench.cpp), which does the work by
// calling Bullet and Detour directly, so the engine's overhead is the ratio of the two.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "horde_layout.h"

namespace dh::engine {
class Runtime;
}

namespace dh::bench {

/// Warm-up frames (untimed) and timed frames, both at kFrame seconds: the same 50 s of play
/// after the horde has reached the survivor as BM_HordeFrameDirect's 3000 iterations.
inline constexpr int kTimedFrames = 3000;
/// The warm-up of `horde:N:crowded`: run until kCrowdedShare of the chasers are within
/// kNearDistance of the survivor, then time kTimedFrames from there.
inline constexpr int kCrowdedWarmup = -2;
inline constexpr double kCrowdedShare = 0.2;
/// A crowded warm-up that has not got there by this many frames gives up (the bench fails).
inline constexpr int kMaxCrowdedWarmup = 200000;

/// One run of the workload: a runtime with the bench's components and templates, the level
/// loaded, the survivor and the horde spawned. Only one at a time (there is one World).
class HordeWorkload {
 public:
  /// root: the project folder (bench/horde_scene.json is under it). Throws on a load error.
  /// Other counts than 44 run on the level grown for them (horde_size), written beside it.
  explicit HordeWorkload(const std::string& root, int chasers = kZombies, int threads = 1);
  ~HordeWorkload();

  /// One frame through Runtime::frame.
  void frame();
  /// What the components counted so far; contacts are every contact-begin the physics reported.
  Tally tally() const;
  /// Zombies within kNearDistance of the survivor now: how much the horde crowds it.
  int near_survivor() const;
  /// "bake" when the navmesh came from bench/horde_scene.navmesh, "built" when rebuilt at load.
  std::string navmesh_source() const;
  engine::Runtime& runtime() { return *runtime_; }

  /// Where the level and its bake live under root: bench/horde_scene.json for 44 chasers,
  /// bench/horde_scene_N.json (generated, not kept in git) for N.
  static std::string scene_path(const std::string& root, int chasers = kZombies);
  /// Writes a grown level when it is missing or differs, and the bake beside the level when it
  /// is missing or stale; returns what it did ("" if nothing). Throws LoadError on a broken level.
  static std::string ensure_bake(const std::string& root, int chasers = kZombies);

 private:
  std::unique_ptr<engine::Runtime> runtime_;
};

/// Per-frame figures over a run of frames, milliseconds of process CPU time.
struct FrameStats {
  int frames = 0;
  double mean_ms = 0, median_ms = 0, p95_ms = 0, p99_ms = 0;
};
/// Median (middle pair averaged) and nearest-rank percentiles of the samples.
FrameStats frame_stats(std::vector<double> ms);
/// Process CPU time the work took, milliseconds (the game runs on one thread).
double cpu_ms(const std::function<void()>& work);
/// getrusage's ru_maxrss, megabytes.
double peak_rss_mb();
/// Milliseconds since the executable's first static initialiser ran.
double ms_since_process_start();

/// A binary that counts its heap allocations (the bench report, with its own operator new)
/// sets this; measure_horde then counts those of the timed frames.
inline uint64_t (*g_heap_allocations)() = nullptr;

/// One measured run of the workload: the counts over the timed frames and the figures.
struct HordeRun {
  int chasers = kZombies;
  int warmup_frames = kWarmupFrames;  // the frames run before timing (for crowded: until it was)
  bool crowded = false;               // the warm-up ran until the horde crowded the survivor
  int threads = 1;                    // sim.threads: the crowd's worker threads
  bool full_quality = false;          // every agent at full quality, whatever the level says
  std::string crowd;                  // the crowd's settings in one line
  int64_t allocations = -1;           // heap allocations in the timed frames (-1: not counted)
  int frames_allocating = 0;          // timed frames with at least one
  Tally counts;
  double near = 0;  // zombies within kNearDistance of the survivor, mean over the timed frames
  std::string navmesh;
  std::string bake_note;  // what ensure_bake wrote, "" if nothing
  FrameStats frames;
  double load_ms = 0;  // from started_ms to the first frame, without ensure_bake
  double peak_rss_mb = 0;
};
/// Runs the workload (warmup_frames: -1 the size's own, kCrowdedWarmup until it crowds the
/// survivor). started_ms: where load_ms counts from, in ms_since_process_start() terms.
/// threads: the sim.threads setting the run uses. Throws LoadError on a broken level, and
/// std::runtime_error when a crowded warm-up never gets there.
/// full_quality: every agent steers at full quality (the direct baseline's work).
/// With threads > 1 the frame figures are wall-clock time, since the workers' spinning would
/// count as process CPU time.
HordeRun measure_horde(const std::string& root, int chasers, int warmup_frames, double started_ms, int threads = 1,
                       bool full_quality = false);
/// The two lines `--bench horde` prints, without their line ends.
std::string counts_line(const HordeRun& r);
std::string result_line(const HordeRun& r);

/// What `--bench` names: "horde" (44 chasers), "horde:N" or "horde:N:WARMUP" (N chasers, WARMUP
/// warm-up frames instead of the size's own), "horde:N:crowded" (warmup_frames is then
/// kCrowdedWarmup). False when the name is not one of those.
bool parse_horde_bench(const std::string& name, int* chasers, int* warmup_frames);

/// Runs the warm-up and the timed frames and prints
///   HORDE_RESULT frames=3000 mean_ms=... median_ms=... p95_ms=... p99_ms=... load_ms=... peak_rss_mb=... near=...
///   HORDE_COUNTS ...
/// Frame figures: process CPU time of each Runtime::frame call (CLOCK_PROCESS_CPUTIME_ID; the
/// game runs on one thread). load_ms: from the process start (a timestamp taken by the first
/// static initialiser of the executable, so the dynamic loader's millisecond before it is not
/// in) to the first frame, without the bench's check of the bake (and its writing when missing
/// or stale): what a player's start costs with the bake in place. Returns the exit status (0
/// fine, 2 the level failed to load).
/// near: the mean number of chasers within kNearDistance of the survivor over the timed frames,
/// which says what phase was timed. warmup_frames as for measure_horde.
int run_horde_bench(const std::string& root, int chasers = kZombies, int warmup_frames = -1);

}  // namespace dh::bench
