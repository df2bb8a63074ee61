#pragma once
// The workloads `duelhorde --bench` runs besides "window": horde, horde:N, horde:N:W and level.
// Linked into the duelhorde program only; the game's libraries and the tests do without them.

#include "cli.h"

namespace dh::bench {

/// The horde and level workloads as the command line names them.
cli::BuiltInBenches built_in_benches();

}  // namespace dh::bench
