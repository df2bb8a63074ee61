#pragma once
// Fills the component catalogue with the engine's parts and every game component. Safe to call
// more than once.

namespace game {

void register_all_components();

}  // namespace game
