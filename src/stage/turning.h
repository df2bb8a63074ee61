#pragma once
// Turning stage objects by the on-screen joystick and by touch: rotaplayer turns with the
// stick, a gira object turns with a dragged finger while it is active, and giracamara switches
// a gira on or off when a touch begins on it. Touches are ignored while the survivor's shoot
// or jump button is held, so a button press never turns the scenery.

#include "platform/catalogue.h"
#include "platform/joystick.h"
#include "platform/math.h"

namespace stage {

/// Turns its object about its own vertical axis by the joystick's horizontal value.
class rotaplayer : public dh::Component {
 public:
  dh::Ref<dh::Joystick> Joystick;  ///< the on-screen joystick widget it reads
  float Speed = 5;                 ///< kept for scene data; nothing reads it
  float speed = 0;                 ///< degrees per tick at full deflection (5 on the stick's scale)

  void tick() override;
  static void describe(dh::ComponentDef<rotaplayer>& d);

 private:
  bool warned_ = false;
};

/// An object a single dragged finger turns about its own vertical axis while it is active.
class gira : public dh::Component {
 public:
  bool isActive = false;  ///< answers to touch; giracamara flips it, a lifted single finger clears it
  dh::Color activeColor;  ///< red while active, white while not (from its first tick on)

  void tick() override;
  static void describe(dh::ComponentDef<gira>& d);
};

/// Switches the gira of a "cube"-tagged object on or off when a touch begins over it.
class giracamara : public dh::Component {
 public:
  void tick() override;
  static void describe(dh::ComponentDef<giracamara>& d);

 private:
  bool warned_ = false;
};

}  // namespace stage
