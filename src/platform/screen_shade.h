#pragma once
/// A shade laid over the 3D picture of a menu screen, under its texts and buttons: a panel down
/// the left side that the buttons sit on, fading out to its right, and a band rising from the
/// bottom edge. A scene behind a menu stays lively while its buttons and texts read as they do
/// on a plain background.

#include "platform/catalogue.h"
#include "platform/math.h"

namespace dh {

class ScreenShade : public Component {
 public:
  Color color{0.04f, 0.045f, 0.07f, 0.9f};  ///< the shade; its alpha is how dark it gets (0 to 1)
  /// Where the left panel's solid part ends: a fraction of the screen width plus pixels (the
  /// menu buttons stand at a tenth of the width and are 200 pixels wide). 0, 0: no panel.
  Vec2 panel{0.1f, 230};
  float panel_fade = 160;  ///< pixels over which the panel fades out to its right
  /// Fractions of the screen height: the bottom band starts to darken at the first, and is
  /// solid from the second down. Both 1: no band.
  Vec2 floor{1, 1};

  Problem validate() const override;
  static void describe(ComponentDef<ScreenShade>& d);
};

}  // namespace dh
