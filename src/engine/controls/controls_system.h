#pragma once
// On-screen controls of a scene: drawn after the components' GUI pass; a touch that begins on
// one presses it until that touch ends, and a bound desktop key presses it while held.

#include <functional>

#include "engine/scene/world.h"

namespace dh::engine {

class ControlsSystem : public System {
 public:
  void gui() override;
  const char* name() const override { return "controls"; }
  /// Presses or releases a control by name, calling its operations now (scenarios). False when
  /// the scene has no control of that name.
  bool press(std::string_view control);
  bool release(std::string_view control);
  /// Told of every press and release by name that found its control (a recorder writes them
  /// down; touches and keys reach it as input instead).
  std::function<void(std::string_view control, bool down)> on_named;

 private:
  static void call(const std::vector<ScreenControl::Target>& targets);
  void set(ScreenControl& c, bool down, int touch);
};

}  // namespace dh::engine
