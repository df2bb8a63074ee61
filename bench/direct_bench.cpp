// The standard horde workload done by calling Bullet and Detour directly (bench/direct_horde.h),
// the baseline the engine's wrappers are measured against; and the navmesh build and bake load.
// One benchmark iteration is one 1/60 s frame.

#include <benchmark/benchmark.h>

#include "direct_horde.h"

namespace {

using namespace dh;
using namespace dh::bench;

void report(benchmark::State& state, const Tally& t) {
  state.counters["contacts/frame"] = benchmark::Counter(double(t.contacts), benchmark::Counter::kAvgIterations);
  state.counters["hits/frame"] = benchmark::Counter(double(t.hits), benchmark::Counter::kAvgIterations);
  state.counters["kills"] = double(t.kills);
}

void BM_HordeFrameDirect(benchmark::State& state) {
  DirectHorde horde;
  for (int i = 0; i < kWarmupFrames; ++i) horde.frame();
  horde.tally = {};
  for (auto _ : state) horde.frame();
  report(state, horde.tally);
}
// A fixed run of frames (50 s of play after the warm-up), so both workloads cover the same game.
BENCHMARK(BM_HordeFrameDirect)->Unit(benchmark::kMicrosecond)->Iterations(3000);

void BM_NavmeshBuild(benchmark::State& state) {
  const engine::NavGeometry geometry = level_geometry();
  int polygons = 0;
  for (auto _ : state) {
    const engine::NavMesh mesh = engine::NavMesh::build(geometry, engine::NavSettings{});
    polygons = mesh.polygon_count();
  }
  state.counters["polygons"] = polygons;
}
BENCHMARK(BM_NavmeshBuild)->Unit(benchmark::kMillisecond);

void BM_NavmeshLoad(benchmark::State& state) {
  const engine::NavGeometry geometry = level_geometry();
  const engine::NavMesh built = engine::NavMesh::build(geometry, engine::NavSettings{});
  const std::vector<uint8_t> bake = built.serialize();
  const uint64_t hash = engine::NavMesh::hash(geometry, engine::NavSettings{});
  for (auto _ : state) benchmark::DoNotOptimize(engine::NavMesh::load(bake, hash));
  state.counters["bytes"] = double(bake.size());
}
BENCHMARK(BM_NavmeshLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
