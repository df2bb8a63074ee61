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

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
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

namespace {

using namespace dh;
using namespace dh::bench;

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
  return cells(frame_stats(std::move(frame_ms)), std::to_string(kSceneFrames) + " frames after " +
                                                     std::to_string(s.warmup_frames) + ", 1/60 s each");
}

std::string scene_load(const std::string& root, int index) {
  game::register_all_components();
  Runtime rt(headless(root));
  // Everything a start costs: read and check the file, the navmesh (baked or built), create the
  // objects; then the first frame, which starts them.
  const double load = cpu_ms([&] { rt.start(index); });
  const double first = cpu_ms([&] { rt.frame(); });
  const auto nav = rt.world().system<NavSystem>();
  const std::string navmesh = nav ? nav->report()["navmesh"].get<std::string>() : "none";
  return ms(load) + "\t\tload; first frame " + ms(first) + "; navmesh " + navmesh;
}

std::string navmesh_build() {
  std::vector<double> t;
  int polygons = 0;
  for (int i = 0; i < 7; ++i)
    t.push_back(cpu_ms([&] { polygons = engine::NavMesh::build(level_geometry(), engine::NavSettings{}).polygon_count(); }));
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
  for (int i = 0; i < kTimedFrames; ++i) t.push_back(cpu_ms([&] { horde.frame(); }));
  const FrameStats f = frame_stats(t);
  char note[160];
  std::snprintf(note, sizeof note, "mean %.4f; contacts %lld, hits %lld, kills %lld, shots %lld", f.mean_ms,
                (long long)horde.tally.contacts, (long long)horde.tally.hits, (long long)horde.tally.kills,
                (long long)horde.tally.shots);
  return cells(f, note);
}

std::string horde(const std::string& root, int chasers, int warmup, bool full_lines) {
  const HordeRun r = measure_horde(root, chasers, warmup, ms_since_process_start());
  char per[96];
  std::snprintf(per, sizeof per, "%.2f us per chaser; %.0f near the survivor; mean %.4f",
                1000.0 * r.frames.median_ms / double(chasers), r.near, r.frames.mean_ms);
  std::string note = per;
  if (full_lines) note = "`" + result_line(r) + "`; `" + counts_line(r) + "`";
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

// The row's median in milliseconds, whichever unit it was printed in.
double median_of(const Row& r) {
  const double v = std::atof(r.median.c_str());
  return r.median.find(" us") != std::string::npos ? v / 1000 : v;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = argc > 1 ? argv[1] : DH_SOURCE_DIR;
  // Bakes and grown levels first, so no row pays for writing them.
  for (int n : {kZombies, 176, 704}) HordeWorkload::ensure_bake(root, n);
  LevelWorkload::ensure_bake(root);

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
  const Row engine = in_child("horde workload, 44 chasers (`--bench horde`)", [&] { return horde(root, kZombies, -1, true); });
  const Row direct = in_child("the same on Bullet and Detour called directly", direct_horde);
  rows.push_back(engine);
  rows.push_back(direct);
  {
    Row ratio;
    ratio.what = "engine overhead over Bullet and Detour";
    char b[96];
    std::snprintf(b, sizeof b, "%.2f x", median_of(direct) > 0 ? median_of(engine) / median_of(direct) : 0.0);
    ratio.median = b;
    ratio.note = "median frame of the workload over the direct one's";
    rows.push_back(ratio);
  }
  for (int n : {176, 704})
    rows.push_back(in_child("horde workload, " + std::to_string(n) + " chasers (`--bench horde:" + std::to_string(n) + "`)",
                            [&, n] { return horde(root, n, -1, false); }));
  rows.push_back(in_child("horde workload, 704 chasers crowding the survivor (`--bench horde:704:12000`)",
                          [&] { return horde(root, 704, 12000, false); }));

  std::printf("| measurement (Release, headless, one thread) | median | p99 | peak memory | notes |\n");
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
