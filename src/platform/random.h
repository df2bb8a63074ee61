#pragma once
/// The game's random numbers. Only game components draw from here; the engine's own randomness
/// (particles, which house ad to show) uses generators of its own, so supplied draws always
/// reach the component that draws next.

namespace dh::random {

/// A uniform number in [0, 1].
float value();
/// A uniform number in [lo, hi].
float range(float lo, float hi);

}  // namespace dh::random
