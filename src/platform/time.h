#pragma once
/// Frame time. In a window: real time clamped to 1/3 s; headless: a fixed value (--dt).

#include <cstdint>

namespace dh::time {

/// Seconds this frame lasts; inside physics_step() the fixed physics step instead.
float delta();
/// The fixed physics step in seconds (default 0.02).
float fixed_delta();
/// Seconds of game time since the run started (sum of frame times).
double now();
/// Frames completed since the run started (0 during the first frame).
int64_t frame();

}  // namespace dh::time
