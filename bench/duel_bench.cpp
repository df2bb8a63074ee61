// A duel frame on the whole engine, headless: the real level-2 scene with both fighters, the
// player firing a fireball every 10 frames, the AI fighter attacking and using its power, the
// projectiles in flight and the HUD's GUI pass. Health is topped up so the round never ends.
// Reports the per-frame median and p99 (process CPU time, nearest rank) as counters.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/controls/controls_system.h"
#include "engine/runtime.h"
#include "engine/scene/world.h"
#include "game/catalogue.h"
#include "state/registry.h"
#include "state/state.h"

namespace {

constexpr int kWarmupFrames = 600;  // 10 s: the AI fighter has walked in and powered up
constexpr int kTimedFrames = 6000;  // 100 s at 60 frames a second

double cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

struct Duel {
  std::unique_ptr<dh::engine::Runtime> rt;
  int frames = 0;
  double hits = 0;  // fireballs that reached the AI fighter
  Duel() {
    game::register_all_components();
    state::reset_all();
    state::game.nivel = 2;
    dh::engine::RunOptions o;
    o.headless = true;
    o.screen_given = true;
    o.root = DH_SOURCE_DIR;
    rt = std::make_unique<dh::engine::Runtime>(o);
    rt->start(10);
  }
  int in_flight() {
    int n = 0;
    for (dh::Object* obj : rt->world().objects())
      if (obj->name().rfind("vfx_Projectile_", 0) == 0) ++n;
    return n;
  }
  void frame() {
    auto* controls = rt->world().system<dh::engine::ControlsSystem>();
    if (frames % 10 == 0) controls->press("fire");
    if (frames % 10 == 1) controls->release("fire");
    // Both fighters' health is topped up so neither round end ever comes.
    state::player.vida = 300;
    state::player.perdio = false;
    state::enemy.vida = 300;
    state::enemy.perdio = false;
    rt->frame();
    hits += 300 - double(state::enemy.vida);
    ++frames;
  }
};

void BM_DuelFrame(benchmark::State& st) {
  Duel duel;
  for (int i = 0; i < kWarmupFrames; ++i) duel.frame();
  std::vector<double> us;
  us.reserve(kTimedFrames);
  long flying = 0;
  for (auto _ : st) {
    const double a = cpu_us();
    duel.frame();
    us.push_back(cpu_us() - a);
    flying += duel.in_flight();
  }
  std::sort(us.begin(), us.end());
  auto rank = [&](double p) { return us[std::min(us.size() - 1, size_t(p * double(us.size())))]; };
  st.counters["median_us"] = rank(0.5);
  st.counters["p99_us"] = rank(0.99);
  st.counters["projectiles"] = double(flying) / double(us.size());
  st.counters["hits"] = duel.hits;
}
BENCHMARK(BM_DuelFrame)->Unit(benchmark::kMicrosecond)->Iterations(kTimedFrames);

}  // namespace
