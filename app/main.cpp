/*
 * Passes the arguments to duelhorde_main, adding the benchmarks when built in.
 */
#include "cli.h"
#ifdef DH_BENCH_BUILT_IN
#include "built_in.h"
#endif

int main(int argc, char** argv) {
#ifdef DH_BENCH_BUILT_IN
  return duelhorde_main(argc, argv, dh::bench::built_in_benches());
#else
  return duelhorde_main(argc, argv);
#endif
}
