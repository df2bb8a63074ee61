#pragma once
// How a push reaches a body: the game's rigid bodies and the physics backend take the same one.

namespace dh {

enum class ForceMode {
  Continuous,  ///< a force, applied over the next physics step only (newtons: mass x units/s^2)
  Impulse,     ///< a change of momentum now (mass x units/s): velocity changes by impulse / mass
};

}  // namespace dh
