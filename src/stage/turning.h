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
  // Designer fields, documented once, in describe().
  dh::Ref<dh::Joystick> Joystick;
  float Speed = 5;
  float speed = 0;

  void tick() override;
  static void describe(dh::ComponentDef<rotaplayer>& d);

 private:
  bool warned_ = false;
};

/// An object a single dragged finger turns about its own vertical axis while it is active.
class gira : public dh::Component {
 public:
  bool isActive = false;  ///< see describe()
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
