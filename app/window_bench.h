#pragma once
// duelhorde --bench window: the game drawn at 1280 x 720 through the real renderer (a hidden
// window: offscreen GL or Xvfb), scene by scene.

#include <string>

namespace dh::bench {

/// Runs the title, a duel and the horde level with every zombie chasing, each for a warm-up
/// and then timed frames, and prints one WINDOW_RESULT line per scene. Exit status 3 when no
/// GL context can be made.
int run_window_bench(const std::string& root);

}  // namespace dh::bench
