#include "window_bench.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "engine/runtime.h"
#include "engine/window/gl_window.h"
#include "state/registry.h"
#include "state/state.h"

namespace dh::bench {

using namespace engine;

namespace {

constexpr int kWarmup = 120;  // frames: the scene settles, its first ads and spawns are done
constexpr int kTimed = 600;   // frames: 10 s of game at 1/60 s

double cpu_seconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + 1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

double percentile(std::vector<double> v, double p) {
  // Nearest rank.
  std::sort(v.begin(), v.end());
  const size_t rank = size_t(std::max(1.0, std::ceil(p * double(v.size()))));
  return v[std::min(rank, v.size()) - 1];
}

struct Scene {
  const char* name;
  int index;
  bool horde;        // every zombie woken and the level kept from ending
  bool draw = true;  // false: the same frames without a picture, to tell the game from the drawing
};

}  // namespace

int run_window_bench(const std::string& root) {
  // DH_WINDOW_BENCH_SCENES=duel,horde measures only those (for a profiler run on one scene).
  const char* only = std::getenv("DH_WINDOW_BENCH_SCENES");
  const std::string wanted = only ? "," + std::string(only) + "," : "";
  for (const Scene& s : {Scene{"title", 0, false}, Scene{"duel", 10, false}, Scene{"horde", 2, true},
                         Scene{"horde_undrawn", 2, true, false}}) {
    if (!wanted.empty() && wanted.find("," + std::string(s.name) + ",") == std::string::npos) continue;
    state::reset_all();
    RunOptions o;
    o.headless = true;  // a fixed 1/60 s frame, so every run does the same work
    o.need_pixels = true;
    o.root = root;
    o.width = 1280;
    o.height = 720;
    o.screen_given = true;
    Runtime rt(o);
    std::string why;
    if (s.draw && !rt.open_window(&why)) {
      std::fprintf(stderr, "--bench window needs an OpenGL context (%s); run with SDL_VIDEODRIVER=offscreen\n",
                   why.c_str());
      return 3;
    }
    rt.start(s.index);
    auto keep_going = [&] {
      if (s.horde) {
        // The horde as it is at its worst: all 44 slots chasing the survivor, who never loses
        // (the loss would take the game to another scene halfway through the measurement).
        for (int n = state::kFirstSlot; n <= state::kLastSlot; ++n) state::Z[n].activado = true;
        state::controlador.perdio = false;
      }
      return true;
    };
    for (int i = 0; i < kWarmup; ++i) {
      rt.frame(keep_going);
      if (s.draw) rt.window()->finish();
    }
    std::vector<double> ms;
    ms.reserve(kTimed);
    constexpr int kLevels = int(std::size(render::DrawStats{}.figures));
    double figures[kLevels] = {}, triangles = 0, kept = 0;
    const double cpu0 = cpu_seconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kTimed; ++i) {
      const auto a = std::chrono::steady_clock::now();
      rt.frame(keep_going);
      if (s.draw) rt.window()->finish();  // the picture is really drawn, not only queued
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
      if (s.draw) {
        const render::DrawStats d = rt.window()->draw_stats();
        for (int k = 0; k < kLevels; ++k) figures[k] += d.figures[k];
        triangles += double(d.model_triangles);
        kept += d.background_kept ? 1 : 0;
      }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = cpu_seconds() - cpu0;
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    int chasing = 0;
    for (int n = state::kFirstSlot; n <= state::kLastSlot; ++n) chasing += state::EC[n].estado == 1;
    // Per frame, on average: the figures drawn at each level of detail (the full mesh, then
    // each lighter one), the model triangles sent, and the share of frames that started from
    // the last frame's background.
    char detail[160] = "";
    if (s.draw) {
      std::string levels;
      for (int k = 0; k < kLevels; ++k) {
        char one[16];
        std::snprintf(one, sizeof one, "%s%.1f", k ? "/" : "", figures[k] / kTimed);
        levels += one;
      }
      std::snprintf(detail, sizeof detail, " figures_lod=%s model_triangles=%.0f background_kept=%.2f", levels.c_str(),
                    triangles / kTimed, kept / kTimed);
    }
    std::printf(
        "WINDOW_RESULT scene=%s index=%d now=%d frames=%d median_ms=%.2f p99_ms=%.2f mean_ms=%.2f cpu_cores=%.2f "
        "peak_rss_mb=%.1f%s%s\n",
        s.name, s.index, rt.world().scene_index(), kTimed, percentile(ms, 0.5), percentile(ms, 0.99),
        wall * 1000.0 / kTimed, cpu / wall, double(ru.ru_maxrss) / 1024.0,
        s.horde ? (" zombies_chasing=" + std::to_string(chasing)).c_str() : "", detail);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace dh::bench
