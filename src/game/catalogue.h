#pragma once
// Fills the component catalogue with the engine's parts and every game component. Safe to call
// more than once.

#include "platform/catalogue.h"

namespace game {

void register_all_components();
/// The same into another catalogue (the schema is made from one holding only the game's own).
void register_components_into(dh::Catalogue& c);

}  // namespace game
