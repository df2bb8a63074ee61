// The benchmark report `make bench` prints: one table for this machine. Per-frame cost of the
// title, a duel and the horde level (all 44 zombies chasing, bench/level_workload.h),
// headless; the load time of every scene of the table; the navmesh build and the baked-navmesh
// load; the standard horde workload with its HORDE_RESULT
// line; the engine's overhead over Bullet and Detour called directly; and how the workload's
// frame grows with the number of chasers.
//
//   build-release/bench/dh_bench_report [ROOT]
//
// Every row is measured in a child process of its own, so its peak memory (getrusage of the
// child) is its own and one row's caches and allocations do not flatter the next.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "direct_horde.h"
#include "engine/navigation/nav_system.h"
#include "engine/runtime.h"
#include "engine/scene/scene_loader.h"
#include "engine/scene/world.h"
#include "game/catalogue.h"
#include "horde_workload.h"
#include "level_workload.h"

// Every heap allocation of this binary is counted, so the horde rows can say how many its
// frames make.
namespace {
std::atomic<uint64_t> g_allocations{0};
uint64_t allocations_so_far() { return g_allocations.load(std::memory_order_relaxed); }
void* counted(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace
void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace dh;
using namespace dh::bench;
using namespace dh::engine;

// The Godot 3.2 peer of the standard workload (a project outside this repository, run by hand
// beside ours, interleaved, on one core of the development machine; the README gives the runs
// and their spread): its median frames over the same phase as ours (900 warm-up frames for 44;
// for 704 as many as our crowded warm-up takes), milliseconds, the middle of three runs. The
// goals below are fractions of them.
constexpr double kPeerUntuned44 = 1.75;  // re-paths every frame
constexpr double kPeerTuned44 = 0.58;    // re-paths every 10th frame, as a Godot developer would
constexpr double kPeerTuned704Crowded = 41.5;
constexpr int kThreads = 8;  // the threaded rows: the crowded 704 still gains from 4 to 8

// A scene whose frames the report times: the scene index, what the row says, and the frames
// to run first (menus settle at once; a level needs its actors under way). Scenes the table
// does not have yet are reported as such.
struct FrameScene {
  int index;
  const char* what;
  int warmup_frames;
};
const FrameScene kFrameScenes[] = {
    {0, "title (scene 0)", 60},
    {10, "duel (scene 10)", 300},
};
constexpr int kSceneFrames = 1200;

struct Row {
  std::string what, median, p99, note;
  double peak_mb = 0;
  bool failed = false;
};

std::string ms(double v) {
  char b[32];
  if (v < 0.1)
    std::snprintf(b, sizeof b, "%.1f us", v * 1000);
  else
    std::snprintf(b, sizeof b, v < 1 ? "%.3f ms" : v < 100 ? "%.2f ms" : "%.0f ms", v);
  return b;
}

// Runs `measure` in a child process; it returns the row's cells as "median\tp99\tnote".
Row in_child(const std::string& what, const std::function<std::string()>& measure) {
  Row row;
  row.what = what;
  std::fflush(stdout);
  int fds[2];
  if (pipe(fds) != 0) {
    row.failed = true;
    row.note = "no pipe";
    return row;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string out;
    try {
      out = measure();
    } catch (const std::exception& e) {
      out = "\t\tfailed: " + std::string(e.what());
    }
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    close(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  row.peak_mb = double(ru.ru_maxrss) / 1024.0;
  const size_t a = text.find('\t'), b = a == std::string::npos ? a : text.find('\t', a + 1);
  if (!WIFEXITED(status) || b == std::string::npos) {
    row.failed = true;
    row.note = "the measurement did not finish";
    return row;
  }
  row.median = text.substr(0, a);
  row.p99 = text.substr(a + 1, b - a - 1);
  row.note = text.substr(b + 1);
  row.failed = row.note.rfind("failed", 0) == 0;
  return row;
}

std::string cells(const FrameStats& f, const std::string& note) {
  return ms(f.median_ms) + "\t" + ms(f.p99_ms) + "\t" + note;
}

RunOptions headless(const std::string& root) {
  RunOptions o;
  o.headless = true;
  o.screen_given = true;
  o.root = root;
  return o;
}

std::string scene_frames(const std::string& root, const FrameScene& s) {
  game::register_all_components();
  Runtime rt(headless(root));
  if (!rt.world().scene_files().count(s.index)) return "\t\tnot in the scene table yet";
  rt.start(s.index);
  for (int i = 0; i < s.warmup_frames; ++i) rt.frame();
  std::vector<double> frame_ms;
  for (int i = 0; i < kSceneFrames; ++i) frame_ms.push_back(cpu_ms([&] { rt.frame(); }));
  return cells(frame_stats(std::move(frame_ms)),
               std::to_string(kSceneFrames) + " frames after " + std::to_string(s.warmup_frames) + ", 1/60 s each");
}

std::string scene_load(const std::string& root, int index) {
  game::register_all_components();
  // What `duelhorde --scene N` pays before its first frame, models included: the runtime reads
  // the templates, checking each against the models it draws (read once, then shared); the start
  // reads and checks the scene, reads the models only it draws, the navmesh (baked or built), and
  // creates the objects. Then the first frame, which starts them.
  std::unique_ptr<Runtime> rt;
  const double startup = cpu_ms([&] { rt = std::make_unique<Runtime>(headless(root)); });
  const double load = cpu_ms([&] { rt->start(index); });
  const double first = cpu_ms([&] { rt->frame(); });
  const auto nav = rt->world().system<NavSystem>();
  const std::string navmesh = nav ? nav->report()["navmesh"].get<std::string>() : "none";
  return ms(startup + load) + "\t\tstart-up " + ms(startup) + " (templates and their models), load " + ms(load) +
         "; first frame " + ms(first) + "; navmesh " + navmesh;
}

std::string navmesh_build() {
  std::vector<double> t;
  int polygons = 0;
  for (int i = 0; i < 7; ++i)
    t.push_back(
        cpu_ms([&] { polygons = engine::NavMesh::build(level_geometry(), engine::NavSettings{}).polygon_count(); }));
  return cells(frame_stats(t), "standard horde level (200 x 200, 30 boxes, cell 0.5): " + std::to_string(polygons) +
                                   " polygons; 7 builds");
}

std::string navmesh_load() {
  const engine::NavGeometry g = level_geometry();
  const std::vector<uint8_t> bake = engine::NavMesh::build(g, engine::NavSettings{}).serialize();
  const uint64_t hash = engine::NavMesh::hash(g, engine::NavSettings{});
  std::vector<double> t;
  for (int i = 0; i < 200; ++i) t.push_back(cpu_ms([&] { engine::NavMesh::load(bake, hash); }));
  return cells(frame_stats(t), "its bake, " + std::to_string(bake.size()) + " bytes, checked and loaded; 200 loads");
}

std::string direct_horde() {
  DirectHorde horde;
  for (int i = 0; i < kWarmupFrames; ++i) horde.frame();
  horde.tally = {};
  std::vector<double> t;
  int64_t near = 0;
  for (int i = 0; i < kTimedFrames; ++i) {
    t.push_back(cpu_ms([&] { horde.frame(); }));
    near += horde.near_survivor();
  }
  const FrameStats f = frame_stats(t);
  char note[256];
  std::snprintf(note, sizeof note,
                "near=%.1f after %d warm-up frames; every agent at full quality (Detour's own crowd); 1 thread; "
                "mean %.4f; contacts %lld, hits %lld, kills %lld, shots %lld",
                double(near) / kTimedFrames, kWarmupFrames, f.mean_ms, (long long)horde.tally.contacts,
                (long long)horde.tally.hits, (long long)horde.tally.kills, (long long)horde.tally.shots);
  return cells(f, note);
}

// One horde row: the phase it timed (near=), the crowd's settings and the heap allocations of
// the timed frames, so no row can pass a drifted horde off as a crowded one.
std::string horde(const std::string& root, int chasers, int warmup, bool full_lines, int threads = 1,
                  bool full_quality = false) {
  const HordeRun r = measure_horde(root, chasers, warmup, ms_since_process_start(), threads, full_quality);
  char per[320];
  std::snprintf(per, sizeof per,
                "%.2f us per chaser; near=%.1f after %d warm-up frames; %lld heap allocations in %d frames (%d "
                "frames allocating); %s%s; mean %.4f",
                1000.0 * r.frames.median_ms / double(chasers), r.near, r.warmup_frames, (long long)r.allocations,
                r.frames.frames, r.frames_allocating, r.crowd.c_str(), threads > 1 ? "; wall-clock time" : "",
                r.frames.mean_ms);
  std::string note = per;
  if (full_lines) note += "; `" + result_line(r) + "`; `" + counts_line(r) + "`";
  return cells(r.frames, note);
}

// The real horde level with every slot woken (bench/level_workload.h), as `--bench level` runs it.
std::string level(const std::string& root) {
  LevelWorkload w(root);
  for (int i = 0; i < kLevelWarmupFrames; ++i) w.frame();
  const long long hops = w.hops();
  std::vector<double> t;
  for (int i = 0; i < kLevelTimedFrames; ++i) t.push_back(cpu_ms([&] { w.frame(); }));
  const FrameStats f = frame_stats(t);
  char note[200];
  std::snprintf(note, sizeof note, "%d frames after %d; %d zombies, %d within 20 units; %lld hops; mean %.4f",
                kLevelTimedFrames, kLevelWarmupFrames, w.zombies(), w.zombies_near(20), w.hops() - hops, f.mean_ms);
  return cells(f, note);
}

// The heap allocations a horde row counted in its timed frames (-1 when it has none).
long long allocations_of(const Row& r) {
  const size_t at = r.note.find(" heap allocations");
  if (at == std::string::npos) return -1;
  size_t from = at;
  while (from > 0 && (std::isdigit(static_cast<unsigned char>(r.note[from - 1])) || r.note[from - 1] == '-')) --from;
  return std::atoll(r.note.substr(from, at - from).c_str());
}

// The row's median in milliseconds, whichever unit it was printed in.
double median_of(const Row& r) {
  const double v = std::atof(r.median.c_str());
  return r.median.find(" us") != std::string::npos ? v / 1000 : v;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = argc > 1 ? argv[1] : DH_SOURCE_DIR;
  g_heap_allocations = allocations_so_far;
  // Bakes and grown levels first, so no row pays for writing them; in a child of their own, so
  // the models they read are not already read in every row's child.
  in_child("bakes", [&] {
    for (int n : {kZombies, 176, 704, 2048, 4096}) HordeWorkload::ensure_bake(root, n);
    LevelWorkload::ensure_bake(root);
    return std::string("\t\t");
  });

  std::vector<Row> rows;
  for (const FrameScene& s : kFrameScenes)
    rows.push_back(in_child("frame: " + std::string(s.what), [&] { return scene_frames(root, s); }));
  rows.push_back(in_child("horde level, all 44 zombies chasing (`--bench level`)", [&] { return level(root); }));
  // The table from its file: a World here would be one too many for the children's.
  for (const auto& [index, file] : load_scene_index(root + "/scenes/index.json", nullptr))
    rows.push_back(in_child("load: scene " + std::to_string(index) + " (" + file + ")",
                            [&, i = index] { return scene_load(root, i); }));
  rows.push_back(in_child("navmesh build", navmesh_build));
  rows.push_back(in_child("baked navmesh load", navmesh_load));
  const Row engine =
      in_child("horde workload, 44 chasers (`--bench horde`)", [&] { return horde(root, kZombies, -1, true); });
  const Row full = in_child("the same, every agent at full quality (what the direct one does)",
                            [&] { return horde(root, kZombies, -1, true, 1, true); });
  const Row direct = in_child("the same on Bullet and Detour called directly", direct_horde);
  rows.push_back(engine);
  rows.push_back(full);
  rows.push_back(direct);
  {
    Row ratio;
    ratio.what = "engine overhead over Bullet and Detour";
    char b[96];
    std::snprintf(b, sizeof b, "%.2f x", median_of(direct) > 0 ? median_of(full) / median_of(direct) : 0.0);
    ratio.median = b;
    ratio.note =
        "median frame of the workload at full quality over the direct one's (the same work: their counts agree)";
    rows.push_back(ratio);
  }
  std::vector<std::pair<int, Row>> sizes = {{kZombies, engine}};
  for (int n : {176, 704, 2048, 4096}) {
    sizes.emplace_back(
        n, in_child("horde workload, " + std::to_string(n) + " chasers (`--bench horde:" + std::to_string(n) + "`)",
                    [&, n] { return horde(root, n, -1, false); }));
    rows.push_back(sizes.back().second);
  }
  const Row crowded = in_child("horde workload, 704 chasers crowding the survivor (`--bench horde:704:crowded`)",
                               [&] { return horde(root, 704, kCrowdedWarmup, false); });
  const Row crowded_threads =
      in_child("the same on " + std::to_string(kThreads) + " threads (sim.threads " + std::to_string(kThreads) + ")",
               [&] { return horde(root, 704, kCrowdedWarmup, false, kThreads); });
  rows.push_back(crowded);
  rows.push_back(crowded_threads);
  rows.push_back(in_child("horde workload, 4096 chasers on " + std::to_string(kThreads) + " threads",
                          [&] { return horde(root, 4096, -1, false, kThreads); }));

  // The goals, each with its figure.
  const auto goal = [&](const std::string& what, double ours, double limit, const std::string& how) {
    Row g;
    g.what = "goal: " + what;
    char b[64];
    std::snprintf(b, sizeof b, "%.3f ms", ours);
    g.median = b;
    std::snprintf(b, sizeof b, "%s (limit %.3f ms)", ours <= limit ? "met" : "NOT met", limit);
    g.note = std::string(b);
    g.note += "; ";
    g.note += how;
    rows.push_back(g);
  };
  goal("44 chasers at most 0.2x the tuned peer", median_of(engine), 0.2 * kPeerTuned44,
       "the peer re-paths every 10th frame: median " + ms(kPeerTuned44));
  goal("44 chasers at most 0.1x the untuned peer", median_of(engine), 0.1 * kPeerUntuned44,
       "the peer re-paths every frame: median " + ms(kPeerUntuned44));
  goal("704 crowded at most 0.05x the tuned peer", std::min(median_of(crowded), median_of(crowded_threads)),
       0.05 * kPeerTuned704Crowded,
       "the better of one and " + std::to_string(kThreads) +
           " threads; the peer's crowded 704: " + ms(kPeerTuned704Crowded));
  goal("4096 chasers under 16.7 ms on one core", median_of(sizes.back().second), 16.7, "`--bench horde:4096`");
  {
    Row g;
    g.what = "goal: no heap allocations in steady-state frames";
    std::string per;
    bool none = true;
    for (const auto& [n, r] : sizes) {
      per += (per.empty() ? "" : ", ") + std::to_string(n) + " chasers: " + std::to_string(allocations_of(r));
      none &= allocations_of(r) == 0;
    }
    g.median = none ? "0" : "some";
    g.note = std::string(none ? "met" : "NOT met") + "; allocations in the 3000 timed frames: " + per;
    rows.push_back(g);
  }
  {
    Row g;
    g.what = "goal: near-linear growth, us per chaser";
    std::string per;
    for (const auto& [n, r] : sizes) {
      char b[48];
      std::snprintf(b, sizeof b, "%s%d: %.2f", per.empty() ? "" : ", ", n, 1000.0 * median_of(r) / double(n));
      per += b;
    }
    const double grow = (median_of(sizes.back().second) / 4096.0) / (median_of(engine) / double(kZombies));
    char b[96];
    std::snprintf(b, sizeof b, "%.2f x", grow);
    g.median = b;
    g.note = std::string(grow <= 2.0 ? "met" : "NOT met") + " (at most 2x the per-chaser cost of 44 at 4096); " + per;
    rows.push_back(g);
  }

  std::printf("| measurement (Release, headless, one thread unless it says) | median | p99 | peak memory | notes |\n");
  std::printf("|---|---|---|---|---|\n");
  bool failed = false;
  for (const Row& r : rows) {
    char mem[32] = "";
    if (r.peak_mb > 0) std::snprintf(mem, sizeof mem, "%.1f MB", r.peak_mb);
    std::printf("| %s | %s | %s | %s | %s |\n", r.what.c_str(), r.median.c_str(), r.p99.c_str(), mem, r.note.c_str());
    failed |= r.failed;
  }
  return failed ? 1 : 0;
}
