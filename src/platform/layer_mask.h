#pragma once
/// Collision layers by name, as a scene gives them. A designer field of this type is a list of
/// layer names in the scene file, checked against the scene's settings.layers when it loads.

#include <cstdint>
#include <string>
#include <vector>

namespace dh {

/// A scene has at most this many collision layers, "default" (layer 0) included; a mask is one
/// bit per layer.
inline constexpr int kMaxLayers = 28;
inline constexpr uint32_t kAllLayers = (uint32_t(1) << kMaxLayers) - 1;

/// A set of collision layers of the running scene, by name; "all" stands for every layer.
struct LayerMask {
  std::vector<std::string> names{"all"};  ///< layer names ("default", the scene's settings.layers, or "all")
};

}  // namespace dh
