// The standard horde workload through the whole engine (components, Runtime::frame, the
// physics and navigation systems): the same frames as BM_HordeFrameDirect and
// BM_HordeFramePhysNav, in the same harness, so the three times and counters sit side by side.
// `duelhorde --headless --bench horde` runs the same workload on its own and prints its line.

#include <benchmark/benchmark.h>

#include "horde_workload.h"

namespace {

using namespace dh::bench;

void BM_HordeFrameEngine(benchmark::State& state) {
  HordeWorkload::ensure_bake(DH_SOURCE_DIR);
  HordeWorkload horde(DH_SOURCE_DIR);
  for (int i = 0; i < kWarmupFrames; ++i) horde.frame();
  const Tally before = horde.tally();
  for (auto _ : state) horde.frame();
  const Tally after = horde.tally();
  state.counters["contacts/frame"] =
      benchmark::Counter(double(after.contacts - before.contacts), benchmark::Counter::kAvgIterations);
  state.counters["hits/frame"] =
      benchmark::Counter(double(after.hits - before.hits), benchmark::Counter::kAvgIterations);
  state.counters["kills"] = double(after.kills - before.kills);
}
BENCHMARK(BM_HordeFrameEngine)->Unit(benchmark::kMicrosecond)->Iterations(kTimedFrames);

}  // namespace
