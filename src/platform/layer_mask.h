#pragma once
/// Collision layers by name, as a scene gives them. A designer field of this type is a list of
/// layer names in the scene file, checked against the scene's settings.layers when it loads.

#include <string>
#include <vector>

namespace dh {

/// A set of collision layers of the running scene, by name; "all" stands for every layer.
struct LayerMask {
  std::vector<std::string> names{"all"};  ///< layer names ("default", the scene's settings.layers, or "all")
};

}  // namespace dh
