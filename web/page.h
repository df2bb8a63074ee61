#pragma once
// The game in a web page: the browser's side of what app/ does on the desktop. The page
// (index.html) loads the data file, checks it and WebGL2, and reads settings from its address;
// main() here builds the same Runtime and runs one frame per animation frame of the browser.

#include <cstddef>

namespace dh::engine {
class Runtime;
}

namespace page {

/// The running game, or null before it starts and after it ends.
dh::engine::Runtime* runtime();

/// How long the last frames took (milliseconds of wall time inside Runtime::frame), oldest
/// first; at most kFrameTimes of them.
inline constexpr size_t kFrameTimes = 4096;
size_t frame_times(double* out, size_t max);

}  // namespace page
