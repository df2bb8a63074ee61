#pragma once
// Effects are named for their look ("vfx_Projectile_Orb14_Blue", "..._Arrow02_Purple"): a
// particle effect whose model gives no colour of its own takes the one its name says.

#include <optional>
#include <string_view>

#include "platform/math.h"

namespace dh::engine {

/// The colour a name ends with, by the first colour word of its last "_" part, ignoring case
/// and a "(Clone)" suffix: "..._OrangeBlue" is orange, "..._DarkOrange" dark orange. None when
/// the last part names no colour.
std::optional<Color> color_from_name(std::string_view name);

}  // namespace dh::engine
