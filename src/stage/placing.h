#pragma once
// Small helpers the stage components share: set one world coordinate, keep the other two.

#include <string>
#include <string_view>

#include "platform/log.h"
#include "platform/object.h"

namespace stage {

inline void set_world_x(dh::Object& o, float x) {
  dh::Vec3 p = o.world_position();
  p.x = x;
  o.set_world_position(p);
}

inline void set_world_z(dh::Object& o, float z) {
  dh::Vec3 p = o.world_position();
  p.z = z;
  o.set_world_position(p);
}

/// Reports a scene set-up problem the first time it is met, so a broken scene says why once
/// instead of flooding the log every frame.
inline void warn_once(bool& warned, const dh::Object& o, std::string_view component, std::string_view what) {
  if (warned) return;
  warned = true;
  dh::log::debug(std::string(component) + " on '" + o.path() + "': " + std::string(what));
}

}  // namespace stage
