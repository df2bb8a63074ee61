#pragma once
// The joystick widget's two places in the frame. JoystickInput settles every widget's values
// from the frame's touches and keys as the frame begins, before any component runs; add it
// after the systems that may take touches (a shown interstitial), so a finger on the ad never
// drags the stick. JoystickOverlay draws the widgets after the on-screen controls and before
// the ads overlay, so an interstitial covers the stick as it covers everything else.

#include "engine/scene/world.h"
#include "platform/joystick.h"

namespace dh::engine {

class JoystickInput : public System {
 public:
  void input(InputState& in) override;
  const char* name() const override { return "joystick"; }
};

class JoystickOverlay : public System {
 public:
  void gui() override;
  const char* name() const override { return "joystick-overlay"; }
};

}  // namespace dh::engine
