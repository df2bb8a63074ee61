#pragma once
// Moving a crowd agent somewhere at once (a respawn), for our crowd and for a plain dtCrowd
// alike: the engine's NavCrowd and the benchmarks' direct Detour baseline place agents through
// this one function, so the two move them the same way.

#include <DetourCrowd.h>

namespace dh::engine::nav {

/// Puts the agent at `at` (world units, a point on the polygon `ref`) as the crowd places a new
/// agent: a fresh corridor and boundary, no velocity, no neighbours, walking. Its slot, its
/// parameters and its target stay; the caller asks for the path to its target again.
void place_agent(dtCrowdAgent& agent, dtPolyRef ref, const float* at);

}  // namespace dh::engine::nav
