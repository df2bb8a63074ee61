/*
 * Pairs a name check with a runner for the level and horde workloads; each parses the name itself,
 * so no state passes between them.
 */
#include "built_in.h"

#include "horde_workload.h"
#include "level_workload.h"

namespace dh::bench {

cli::BuiltInBenches built_in_benches() {
  cli::BuiltInBenches b;
  b.knows = [](const std::string& name) {
    int chasers = 0, warmup = 0;
    return name == "level" || parse_horde_bench(name, &chasers, &warmup);
  };
  b.run = [](const std::string& name, const std::string& root) {
    if (name == "level") return run_level_bench(root);
    int chasers = 0, warmup = 0;
    // The parse result is dropped, so the name must be one that knows accepts.
    parse_horde_bench(name, &chasers, &warmup);
    return run_horde_bench(root, chasers, warmup);
  };
  return b;
}

}  // namespace dh::bench
