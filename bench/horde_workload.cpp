/*
 * Drives a scripted horde chase through the engine and reports what each frame costs. ensure_bake
 * first brings the level and its navmesh bake up to date. The constructor then builds a Runtime,
 * checks the level, and spawns one survivor and a ring of chasers. measure_horde ties these
 * together: bake, load, warm-up, timed frames, then the difference between two tallies. Components
 * and workload share the global horde_shared(), which is cleared before and after each run, so two
 * workloads must not overlap.
 */
#include "horde_workload.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "bench_clock.h"
#include "engine/navigation/nav_system.h"
#include "engine/navigation/nav_world.h"
#include "engine/physics/physics_system.h"
#include "engine/runtime.h"
#include "engine/scene/scene_loader.h"
#include "game/catalogue.h"
#include "horde_components.h"
#include "platform/catalogue.h"
#include "platform/scene.h"

namespace dh::bench {

using namespace engine;

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The process start as this executable sees it: the first of its static initialisers, before
// main (only the dynamic loader's work on the shared libraries comes earlier).
timespec g_process_start{};
// Priority 101 runs this ahead of initialisers with no explicit priority. g_process_start has a
// constant initialiser, so no later dynamic initialisation overwrites the stamp.
__attribute__((constructor(101))) void stamp_process_start() { clock_gettime(CLOCK_MONOTONIC, &g_process_start); }

json vec(Vec3 v) { return json::array({v.x, v.y, v.z}); }

// The bench's actors as templates, from the same constants the direct benchmark uses.
// surface: the height of the navmesh above the floor, where the agent puts the object.
json zombie_template(float surface) {
  // The agent puts the object where the engine says the floor is under the navmesh; centre
  // the capsule so it stands on the floor at exactly the direct benchmark's height (and
  // touches it, with the same contacts), to the last bit.
  const float mid = kZombieHeight / 2;
  // In float arithmetic surface + (mid - surface) can miss mid by a rounding step, so the loops
  // below move lift one representable value at a time until the sum is no longer off.
  float lift = mid - surface;
  while (surface + lift > mid) lift = std::nextafter(lift, -1.0f);
  while (surface + lift < mid) lift = std::nextafter(lift, 2.0f * mid);
  return {{"name", kZombieTemplate},
          {"components",
           {{{"type", "NavAgent"},
             {"speed", kZombieFarSpeed},
             {"acceleration", kZombieAcceleration},
             {"radius", kZombieRadius},
             {"height", kZombieHeight}},
            {{"type", "RigidBody"}, {"kinematic", true}},
            {{"type", "Collider"},
             {"shape", "capsule"},
             {"radius", kZombieRadius},
             {"height", kZombieHeight},
             {"center", vec({0, lift, 0})},
             {"layer", kZombieLayer},
             {"mask", {"default"}}},
            {{"type", "BenchZombie"}}}}};
}

// The capsule has the zombie's dimensions and no centre offset, so the object's origin is the
// capsule's middle; the constructor therefore spawns it at kZombieHeight / 2.
json survivor_template() {
  return {{"name", kSurvivorTemplate},
          {"components",
           {{{"type", "RigidBody"},
             {"mass", kSurvivorMass},
             {"gravity_scale", kSurvivorGravityScale},
             {"freeze_rotation", true}},
            {{"type", "Collider"}, {"shape", "capsule"}, {"radius", kZombieRadius}, {"height", kZombieHeight}},
            {{"type", "BenchSurvivor"}}}}};
}

json shot_template() {
  return {{"name", kShotTemplate},
          {"components",
           {{{"type", "RigidBody"}, {"kinematic", true}},
            {{"type", "Collider"}, {"shape", "sphere"}, {"radius", kShotRadius}},
            {{"type", "BenchShot"}}}}};
}

// The level file must hold exactly the boxes horde_layout.h places, or the two benchmarks
// would not do the same work.
void check_level(World& w, const std::string& file, const HordeSize& size) {
  const std::vector<Obstacle> want = obstacles(size);
  // Objects are matched by index through their names, padded to two digits: index 7 looks for
  // Obstacle07, index 100 for Obstacle100. Order in obstacles() therefore matters.
  for (size_t i = 0; i < want.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Obstacle%02zu", i);
    const Object* o = w.find(name);
    const Collider* c = o ? o->find<Collider>() : nullptr;
    // A missing object leaves c null, and the first test then stops before o is dereferenced. The
    // comparisons are exact, without a tolerance, and the layout's half extents are doubled to
    // match the collider's full size.
    if (!c || o->world_position() != want[i].position || o->world_rotation() != want[i].rotation ||
        c->size != want[i].half_extents * 2.0f || !c->obstacle)
      throw LoadError(file, name, "", "differs from bench/horde_layout.h; regenerate it with dh_make_horde_scene");
  }
}

}  // namespace

std::string HordeWorkload::scene_path(const std::string& root, int chasers) {
  const std::string name =
      chasers == kZombies ? "horde_scene.json" : "horde_scene_" + std::to_string(chasers) + ".json";
  return (fs::path(root) / "bench" / name).string();
}

std::string HordeWorkload::ensure_bake(const std::string& root, int chasers) {
  // The same path as `duelhorde --bake`: read and check the scene, build, write beside it.
  // Components are not needed for that: the level is colliders only.
  game::register_all_components();
  const std::string scene = scene_path(root, chasers);
  std::string wrote;
  // Only grown levels are generated here. The standard scene is never rewritten; if it differs
  // from the layout, check_level rejects it at load.
  if (chasers != kZombies) {
    const std::string text = level_scene_text(horde_size(chasers));
    // A file that cannot be opened reads as an empty string, which differs from the generated
    // text, so a missing level and an outdated one take the same branch.
    std::ifstream in(scene, std::ios::binary);
    const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (old != text) {
      std::ofstream out(scene, std::ios::binary | std::ios::trunc);
      out << text;
      if (!out) throw LoadError(scene, "", "", "cannot write the grown level");
      wrote = scene + " (the level for " + std::to_string(chasers) + " chasers), ";
    }
  }
  TemplateLibrary none;
  const LoadedScene level = load_scene_file(scene, none);
  // This check has to follow the rewrite above, because the bake is judged against the level as it
  // now stands on disk.
  if (NavSystem::bake_current(level, scene)) return wrote;
  return wrote + NavSystem::bake(level, scene);
}

HordeWorkload::HordeWorkload(const std::string& root, int chasers, int threads) {
  game::register_all_components();
  register_horde_components(catalogue());
  // The shared state outlives any one workload, so counts and zombie pointers left from before are
  // dropped before a new world fills it.
  horde_shared() = HordeShared{};
  const HordeSize size = horde_size(chasers);
  horde_shared().size = size;

  RunOptions o;
  o.headless = true;
  o.dt = kFrame;
  o.seed = 1;
  o.root = root;
  runtime_ = std::make_unique<Runtime>(o);
  World& w = runtime_->world();
  // The workload's own settings, not the user's file: only the thread count varies.
  w.settings()["sim"]["threads"] = threads;
  const std::string code = "bench/horde_workload.cpp";
  // These two templates depend on constants alone and can be added before the level loads. The
  // zombie's needs the navmesh height, so it has to wait until after start.
  w.templates().add(survivor_template(), code);
  w.templates().add(shot_template(), code);

  const std::string scene = scene_path(root, chasers);
  runtime_->start(-1, scene);
  check_level(w, scene, size);
  const NavSystem* nav = w.system<NavSystem>();
  // One sample, at angle 0 of the spawn circle, supplies the height for every zombie. That relies
  // on the floor being level around the circle.
  const auto ground = nav && nav->mesh() ? nav->mesh()->nearest_point(on_circle(size.spawn_radius, 0)) : std::nullopt;
  if (!ground) throw LoadError(scene, "", "settings.navmesh", "the level has no navmesh under the spawn circle");
  // Where the agents put the zombies' objects: the navmesh, lowered onto the floor.
  w.templates().add(zombie_template(ground->y - nav->surface_lift()), code);

  const Quat upright{1, 0, 0, 0};
  // The survivor starts at angle 0 of its running circle, with its capsule resting on the floor at
  // height 0.
  Object* survivor = spawn(*w.templates().find(kSurvivorTemplate), {size.run_radius, kZombieHeight / 2, 0}, upright);
  survivor->set_name(kSurvivorObject);
  const Template& zombie = *w.templates().find(kZombieTemplate);
  // Dividing the full turn by the count spaces the chasers evenly without putting the last on top
  // of the first: with 44, neighbours are about 0.143 radians apart and number 11 stands a quarter
  // turn round.
  for (int i = 0; i < chasers; ++i)
    spawn(zombie, on_circle(size.spawn_radius, 6.2831853f * float(i) / float(chasers)), upright);
}

HordeWorkload::~HordeWorkload() {
  // The runtime goes first, while the shared state its components use is still intact. Clearing
  // that state afterwards leaves no zombie pointers into the destroyed world.
  runtime_.reset();
  horde_shared() = HordeShared{};
}

void HordeWorkload::frame() { runtime_->frame(); }

Tally HordeWorkload::tally() const {
  Tally t = horde_shared().tally;
  // Contacts come from the physics report, the other counts from the shared tally. Both are
  // running totals, so a caller wanting a period subtracts two tallies.
  if (auto* p = runtime_->world().system<PhysicsSystem>()) t.contacts = p->report()["contacts"].get<int64_t>();
  return t;
}

int HordeWorkload::near_survivor() const {
  const Object* survivor = runtime_->world().find(kSurvivorObject);
  if (!survivor) return 0;
  const Vec3 at = survivor->world_position();
  int n = 0;
  for (const BenchZombie* z : horde_shared().zombies) {
    // Distance is measured on the ground plane, ignoring height, and the limit is inclusive:
    // offsets of 3 in x and 4 in z count as 5.
    const Vec3 p = z->object().world_position();
    n += glm::length(Vec2(p.x - at.x, p.z - at.z)) <= kNearDistance;
  }
  return n;
}

std::string HordeWorkload::navmesh_source() const {
  auto* n = runtime_->world().system<NavSystem>();
  return n ? n->report()["navmesh"].get<std::string>() : "none";
}

// Both outputs are set to their defaults before parsing, so they change even when the result is
// false. "horde:100" gives 100 and -1; "horde:100:600" gives 100 and 600.
bool parse_horde_bench(const std::string& name, int* chasers, int* warmup_frames) {
  *chasers = kZombies;
  *warmup_frames = -1;
  if (name == "horde") return true;
  if (name.rfind("horde:", 0) != 0) return false;
  // Whole numbers only: 1 to 100000 chasers, 0 to 10 000 000 warm-up frames.
  auto whole = [](std::string_view t, long lo, long hi, int* out) {
    // Nine digits at most keeps the value below one billion, so stol cannot throw and the cast to
    // int cannot overflow. Signs, spaces and empty text fail here too.
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string_view::npos) return false;
    const long v = std::stol(std::string(t));
    if (v < lo || v > hi) return false;
    *out = int(v);
    return true;
  };
  const std::string_view rest = std::string_view(name).substr(6);
  const size_t colon = rest.find(':');
  // With no second colon, substr takes npos as "to the end", so the whole rest is the count. A
  // bare "horde:" yields empty text and is refused.
  if (!whole(rest.substr(0, colon), 1, 100000, chasers)) return false;
  if (colon == std::string_view::npos) return true;
  if (rest.substr(colon + 1) == "crowded") {
    *warmup_frames = kCrowdedWarmup;
    return true;
  }
  // Any further colon stays in this text and fails the digits test, so "horde:50:10:2" is refused.
  return whole(rest.substr(colon + 1), 0, 10000000, warmup_frames);
}

FrameStats frame_stats(std::vector<double> ms) {
  FrameStats st;
  // An empty run returns all zeros, which also keeps the divisions and indexing below away from n
  // = 0.
  if (ms.empty()) return st;
  double sum = 0;
  for (double v : ms) sum += v;
  std::sort(ms.begin(), ms.end());
  const size_t n = ms.size();
  st.frames = int(n);
  st.mean_ms = sum / double(n);
  // Needs the sorted order: 1, 2, 3, 4 gives 0.5 * (2 + 3) = 2.5, while three samples give the one
  // at index 1.
  st.median_ms = n % 2 ? ms[n / 2] : 0.5 * (ms[n / 2 - 1] + ms[n / 2]);
  st.p95_ms = percentile(ms, 0.95);
  st.p99_ms = percentile(ms, 0.99);
  return st;
}

double cpu_ms(const std::function<void()>& work) {
  const timespec a = now(CLOCK_PROCESS_CPUTIME_ID);
  work();
  return ms_between(a, now(CLOCK_PROCESS_CPUTIME_ID));
}

double peak_rss_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  // Linux reports ru_maxrss in kilobytes, so 204800 becomes 200. It is the peak of the whole
  // process so far, including loading and any earlier runs.
  return double(ru.ru_maxrss) / 1024.0;
}

double ms_since_process_start() { return ms_between(g_process_start, now(CLOCK_MONOTONIC)); }

HordeRun measure_horde(const std::string& root, int chasers, int warmup_frames, double started_ms, int threads,
                       bool full_quality) {
  HordeRun r;
  r.full_quality = full_quality;
  r.chasers = chasers;
  r.crowded = warmup_frames == kCrowdedWarmup;
  r.threads = threads;
  // Zero is a real request for no warm-up; only negative values take the size's own. A crowded run
  // gets that figure too, but its loop below restarts the count from zero.
  r.warmup_frames = warmup_frames >= 0 ? warmup_frames : horde_size(chasers).warmup_frames;
  // A missing or stale bake is written first, so the timed load is the one every later run
  // sees; checking it is the bench's own bookkeeping and left out of load_ms too.
  const timespec b0 = now(CLOCK_MONOTONIC);
  r.bake_note = HordeWorkload::ensure_bake(root, chasers);
  const double bake_ms = ms_between(b0, now(CLOCK_MONOTONIC));
  if (!r.bake_note.empty()) {
    char note[64];
    std::snprintf(note, sizeof note, " in %.1f ms", bake_ms);
    r.bake_note += note;
  }
  if (full_quality) {
    engine::CrowdSettings full;
    full.lod_distance = 0;
    NavSystem::override_crowd_detail(full);
  }
  auto run = std::make_unique<HordeWorkload>(root, chasers, threads);
  // The override is not tied to one workload, so it is withdrawn as soon as this one is built;
  // otherwise later runs in the same process would inherit it.
  NavSystem::override_crowd_detail(std::nullopt);
  if (const NavSystem* nav = run->runtime().world().system<NavSystem>()) r.crowd = nav->crowd_summary();
  // With 900 ms on the clock, a start at 100 and 50 spent on the bake, this gives 750.
  r.load_ms = ms_since_process_start() - started_ms - bake_ms;

  if (r.crowded) {
    // The horde closes in and then may drift off again: time the frames where it crowds.
    const int want = int(std::ceil(kCrowdedShare * double(chasers)));
    // The field itself is the loop counter, so it ends as the number of frames actually run. The
    // test precedes each frame, so a horde already close enough needs none.
    for (r.warmup_frames = 0; run->near_survivor() < want; ++r.warmup_frames) {
      if (r.warmup_frames == kMaxCrowdedWarmup)
        throw std::runtime_error("horde:" + std::to_string(chasers) + ":crowded: fewer than " + std::to_string(want) +
                                 " chasers near the survivor after " + std::to_string(kMaxCrowdedWarmup) + " frames");
      run->frame();
    }
  } else {
    for (int f = 0; f < r.warmup_frames; ++f) run->frame();
  }
  const Tally before = run->tally();
  std::vector<double> frame_ms;
  // Reserved before the heap baseline is read, so storing the samples adds no allocations to the
  // counted frames.
  frame_ms.reserve(kTimedFrames);
  int64_t near = 0;
  const auto heap = [] { return g_heap_allocations ? int64_t(g_heap_allocations()) : int64_t(0); };
  const int64_t heap_before = heap();
  for (int f = 0; f < kTimedFrames; ++f) {
    const int64_t a = heap();
    if (threads > 1) {
      const timespec t0 = now(CLOCK_MONOTONIC);
      run->frame();
      frame_ms.push_back(ms_between(t0, now(CLOCK_MONOTONIC)));
    } else {
      frame_ms.push_back(cpu_ms([&] { run->frame(); }));
    }
    // Read before near_survivor is called, so that query is not charged to the frame.
    r.frames_allocating += heap() != a;
    near += run->near_survivor();
  }
  if (g_heap_allocations) r.allocations = heap() - heap_before;
  const Tally after = run->tally();
  // Filled by position, so this order has to match the order of Tally's members.
  r.counts = {after.contacts - before.contacts, after.hits - before.hits, after.kills - before.kills,
              after.shots - before.shots};
  r.near = double(near) / kTimedFrames;
  // Has to be read before the reset below destroys the world it asks.
  r.navmesh = run->navmesh_source();
  run.reset();
  r.frames = frame_stats(std::move(frame_ms));
  r.peak_rss_mb = peak_rss_mb();
  return r;
}

std::string counts_line(const HordeRun& r) {
  const auto per_frame = [](int64_t v) { return double(v) / double(kTimedFrames); };
  // Totals over the timed frames; BM_HordeFrameDirect prints contacts and hits per frame and
  // kills in total, over the same frames.
  char line[512];
  // The temporary string holding the chasers suffix lives until the end of this full expression,
  // so its c_str() stays valid throughout the call.
  std::snprintf(line, sizeof line,
                "HORDE_COUNTS warmup_frames=%d contacts=%lld contacts_per_frame=%.6f hits=%lld hits_per_frame=%.6f "
                "kills=%lld shots=%lld navmesh=%s near=%.1f%s",
                r.warmup_frames, (long long)r.counts.contacts, per_frame(r.counts.contacts), (long long)r.counts.hits,
                per_frame(r.counts.hits), (long long)r.counts.kills, (long long)r.counts.shots, r.navmesh.c_str(),
                r.near, r.chasers == kZombies ? "" : (" chasers=" + std::to_string(r.chasers)).c_str());
  return line;
}

std::string result_line(const HordeRun& r) {
  char line[512];
  std::snprintf(line, sizeof line,
                "HORDE_RESULT frames=%d mean_ms=%.4f median_ms=%.4f p95_ms=%.4f p99_ms=%.4f load_ms=%.2f "
                "peak_rss_mb=%.1f near=%.1f",
                r.frames.frames, r.frames.mean_ms, r.frames.median_ms, r.frames.p95_ms, r.frames.p99_ms, r.load_ms,
                r.peak_rss_mb, r.near);
  return line;
}

int run_horde_bench(const std::string& root, int chasers, int warmup_frames) {
  HordeRun r;
  try {
    // A started_ms of 0 makes load_ms count from process start, and the default single thread
    // selects CPU time for the frames.
    r = measure_horde(root, chasers, warmup_frames, 0);
  } catch (const std::exception& e) {
    // Errors go to stderr, keeping stdout for the result lines. A crowded warm-up that gives up
    // also ends here with status 2.
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  if (!r.bake_note.empty()) std::printf("horde bench: wrote %s (not counted in load_ms)\n", r.bake_note.c_str());
  std::printf("%s\n%s\n", counts_line(r).c_str(), result_line(r).c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace dh::bench
