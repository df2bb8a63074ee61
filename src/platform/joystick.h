#pragma once
/// The on-screen joystick widget: a round base with a knob that a finger drags. Each axis reads
/// the knob's displacement from the base centre divided by `radius`, held within five radii, so
/// both axes run from -5 to 5 and read exactly 0 while nothing drags the knob.
///
/// A drag is a touch that began inside the drawn base; the knob follows that touch until it
/// ends or is cancelled, wherever it wanders. Up on the screen is positive vertical. On the
/// desktop W/A/S/D and the arrow keys push the knob to the rim (5 on an axis, length 5 on a
/// diagonal) while no touch drags it. A scenario's "stick H V" overrides everything until
/// "stick 0 0". The values are settled once at the start of each frame, so every component
/// reading them in a frame sees the same numbers.

#include <string>

#include "platform/catalogue.h"
#include "platform/math.h"

namespace dh::engine {
class JoystickInput;
class JoystickOverlay;
}  // namespace dh::engine

namespace dh {

class Joystick : public Component {
 public:
  /// Screen corner that `center` is measured from.
  Anchor anchor = Anchor::BottomLeft;
  /// Rest point of the knob: x, y in pixels from the anchor corner (z unused).
  Vec3 center{220, 220, 0};
  /// Pixels of knob travel that make one unit on an axis; full deflection is 5 radii.
  float radius = 40;
  /// Pixels: radius of the base that is drawn and that a drag must begin inside. Smaller than
  /// the five radii of travel on purpose (a 200-pixel base would cover a phone's corner); the
  /// knob is drawn scaled to the base, so it sits on the base's rim at full deflection.
  float base_radius = 100;

  /// Horizontal axis, -5 (left) to 5 (right); exactly 0 at rest.
  float horizontal() const { return value_.x; }
  /// Vertical axis, -5 (down) to 5 (up); exactly 0 at rest.
  float vertical() const { return value_.y; }
  /// Both axes (x horizontal, y vertical).
  Vec2 value() const { return value_; }
  /// A touch is dragging the knob now.
  bool dragging() const { return touch_id_ >= 0; }
  /// The rest point in touch pixels (origin bottom-left, y up) for a screen of w x h pixels.
  Vec2 rest_point(int w, int h) const;

  /// The first joystick of an active object in creation order, or null.
  static Joystick* first();

  void created() override;
  void removed() override;

  Problem validate() const override;
  static void describe(ComponentDef<Joystick>& d);

 private:
  friend class engine::JoystickInput;
  friend class engine::JoystickOverlay;
  Vec2 value_{0};
  int touch_id_ = -1;
};

}  // namespace dh
