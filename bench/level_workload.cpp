/*
 * Plays the game's own horde level headless, with every slot activated and a scripted survivor,
 * and times each frame in process CPU time. ensure_bake prepares the navmesh, the constructor
 * starts the scene, and each frame() call adjusts the survivor before stepping the runtime. The
 * game keeps its state in globals, which are reset around each workload, so only one may exist at
 * a time. run_level_bench warms up, takes baselines, times the frames and prints the differences.
 */
#include "level_workload.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench_clock.h"
#include "engine/navigation/nav_system.h"
#include "engine/navigation/nav_world.h"
#include "engine/physics/physics_system.h"
#include "engine/runtime.h"
#include "engine/scene/scene_loader.h"
#include "game/catalogue.h"
#include "horde/survivor.h"
#include "state/registry.h"
#include "state/state.h"

namespace dh::bench {

using namespace engine;

namespace fs = std::filesystem;

namespace {

constexpr int kLevelScene = 2;
// World units: a zombie this close sends the survivor to another corner.
constexpr float kReach = 4;
// A shot every this many frames (0.5 s).
constexpr int kShotFrames = 30;

std::string level_path(const std::string& root) { return (fs::path(root) / "scenes" / "horde.json").string(); }

}  // namespace

std::string LevelWorkload::ensure_bake(const std::string& root) {
  game::register_all_components();
  TemplateLibrary templates(root);
  // The templates have to be in the library before the scene is loaded with it on the next lines.
  templates.load_folder((fs::path(root) / "scenes" / "templates").string());
  const std::string scene = level_path(root);
  const LoadedScene level = load_scene_file(scene, templates);
  if (NavSystem::bake_current(level, scene)) return {};
  return NavSystem::bake(level, scene);
}

LevelWorkload::LevelWorkload(const std::string& root) {
  game::register_all_components();
  // Game state is global and outlives a Runtime, so leftovers of an earlier run are cleared before
  // the scene starts.
  state::reset_all();
  RunOptions o;
  o.headless = true;
  o.dt = 1.0f / 60.0f;
  o.seed = 1;
  o.root = root;
  runtime_ = std::make_unique<Runtime>(o);
  runtime_->start(kLevelScene);
  // What the three activators and the hits do over a whole level, all at once: every slot
  // chases the survivor wherever it is.
  for (int n = state::kFirstSlot; n <= state::kLastSlot; ++n) state::Z[n].activado = true;
}

LevelWorkload::~LevelWorkload() {
  // The runtime is destroyed before the reset, so its objects are gone by the time the state they
  // use is cleared.
  runtime_.reset();
  state::reset_all();
}

void LevelWorkload::frame() {
  World& w = runtime_->world();
  // Looked up anew each frame rather than kept. Without a player or its controller the script is
  // skipped, but the world still steps.
  Object* player = w.resolve("player");
  auto* survivor = player ? player->find<horde::controlador>() : nullptr;
  if (survivor) {
    // The horde is on the survivor all the time. Rather than let the first touch end the level
    // (or let 44 bodies shove the survivor through a wall), the survivor hops to whichever
    // corner of the start plaza is farthest from the horde whenever a zombie comes within
    // reach, and the loss the touch (or a target past the line) raised is forgotten.
    static const Vec3 corners[] = {{-20, 1, 5}, {20, 1, 5}, {20, 1, 40}, {-20, 1, 40}};
    const auto nearest = [&](Vec3 p) {
      // With no zombies left the result stays at 1e9, far beyond kReach, so the survivor does not
      // hop.
      float best = 1e9f;
      for (Object* o : w.objects())
        if (o->name() == "Zombie") best = std::min(best, glm::length(o->world_position() - p));
      return best;
    };
    if (nearest(player->world_position()) < kReach) {
      // Picks the corner whose closest zombie is farthest away: closest distances of 6, 15, 9 and
      // 12 select the second. The strict comparison keeps the earlier corner on a tie.
      const Vec3* far = &corners[0];
      for (const Vec3& c : corners)
        if (nearest(c) > nearest(*far)) far = &c;
      player->set_world_position(*far);
      ++hops_;
    }
    // Cleared on every frame before the step, so a loss raised during one step does not carry into
    // the next.
    state::controlador.perdio = false;
    survivor->tiempoperdio = 0;
    // Refilled well before it reaches zero, so the shooting can go on however long the run is: 9
    // becomes 100, 10 is left alone.
    if (state::controlador.balas < 10) state::controlador.balas = 100;
    // Press and release fall on neighbouring frames: shoot when frame_ is 30, shootup at 31, then
    // again at 60 and 61. shots_ counts the calls to shoot.
    if (frame_ % kShotFrames == 0) {
      survivor->shoot();
      ++shots_;
    } else if (frame_ % kShotFrames == 1) {
      survivor->shootup();
    }
  }
  ++frame_;
  runtime_->frame();
}

int LevelWorkload::zombies() const {
  int n = 0;
  for (Object* o : runtime_->world().objects())
    if (o->name() == "Zombie") ++n;
  return n;
}

int LevelWorkload::zombies_near(float radius) const {
  const Object* player = runtime_->world().resolve("player");
  if (!player) return 0;
  int n = 0;
  // Full three-dimensional distance with a strict limit, so a zombie at exactly the radius is not
  // counted.
  for (Object* o : runtime_->world().objects())
    if (o->name() == "Zombie" && glm::length(o->world_position() - player->world_position()) < radius) ++n;
  return n;
}

long long LevelWorkload::contacts() const {
  auto* p = runtime_->world().system<PhysicsSystem>();
  // A running total since the physics system began counting; run_level_bench subtracts its value
  // after warm-up.
  return p ? p->report()["contacts"].get<long long>() : 0;
}

std::string LevelWorkload::navmesh_source() const {
  auto* n = runtime_->world().system<NavSystem>();
  return n ? n->report()["navmesh"].get<std::string>() : "none";
}

int run_level_bench(const std::string& root) {
  // Declared outside the try block so the workload outlives it; only baking and loading are
  // covered by the handler.
  std::unique_ptr<LevelWorkload> run;
  try {
    const std::string baked = LevelWorkload::ensure_bake(root);
    if (!baked.empty()) std::printf("level bench: wrote %s\n", baked.c_str());
    run = std::make_unique<LevelWorkload>(root);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  for (int f = 0; f < kLevelWarmupFrames; ++f) run->frame();
  // Baselines are taken after the warm-up, so the printed hops, shots and contacts belong to the
  // timed frames alone.
  const int zombies_start = run->zombies();
  const int near_start = run->zombies_near(20);
  const long long shots0 = run->shots(), contacts0 = run->contacts(), hops0 = run->hops();

  std::vector<double> frame_ms;
  frame_ms.reserve(kLevelTimedFrames);
  for (int f = 0; f < kLevelTimedFrames; ++f) {
    const timespec a = now(CLOCK_PROCESS_CPUTIME_ID);
    run->frame();
    // The clock is read before the sample is stored, which keeps the bookkeeping out of the
    // measured time.
    const timespec b = now(CLOCK_PROCESS_CPUTIME_ID);
    frame_ms.push_back(ms_between(a, b));
  }
  // Read after the last frame, while the world still exists, to learn whether the run ended in the
  // level it started in.
  const int scene = run->runtime().world().scene_index();
  std::printf(
      "LEVEL_COUNTS warmup_frames=%d scene=%d zombies_start=%d zombies_end=%d near_survivor=%d/%d hops=%lld "
      "shots=%lld contacts=%lld navmesh=%s\n",
      kLevelWarmupFrames, scene, zombies_start, run->zombies(), near_start, run->zombies_near(20), run->hops() - hops0,
      run->shots() - shots0, run->contacts() - contacts0, run->navmesh_source().c_str());
  run.reset();

  double sum = 0;
  for (double v : frame_ms) sum += v;
  std::vector<double> sorted = frame_ms;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  // The middle pair is averaged for an even count: 2 and 3 in the middle give 2.5.
  const double median = n % 2 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("LEVEL_RESULT frames=%d mean_ms=%.4f median_ms=%.4f p95_ms=%.4f p99_ms=%.4f peak_rss_mb=%.1f\n",
              kLevelTimedFrames, sum / double(n), median, percentile(sorted, 0.95), percentile(sorted, 0.99),
              double(ru.ru_maxrss) / 1024.0);
  std::fflush(stdout);
  // If the run ended in another scene the figures are still printed, but the status is 2, because
  // the frames were not all spent in the intended level.
  return scene == kLevelScene ? 0 : 2;
}

}  // namespace dh::bench
