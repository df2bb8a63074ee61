// The real horde level (scene 2) with all 44 zombies chasing, in the Google Benchmark harness
// beside the standard horde workload: the same frames `duelhorde --headless --bench level` times.

#include <benchmark/benchmark.h>

#include "level_workload.h"

namespace {

using namespace dh::bench;

void BM_HordeLevelFrame(benchmark::State& state) {
  LevelWorkload::ensure_bake(DH_SOURCE_DIR);
  LevelWorkload level(DH_SOURCE_DIR);
  for (int i = 0; i < kLevelWarmupFrames; ++i) level.frame();
  const long long contacts = level.contacts();
  for (auto _ : state) level.frame();
  state.counters["zombies"] = double(level.zombies());
  state.counters["contacts/frame"] =
      benchmark::Counter(double(level.contacts() - contacts), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HordeLevelFrame)->Unit(benchmark::kMicrosecond)->Iterations(kLevelTimedFrames);

}  // namespace
