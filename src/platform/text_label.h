#pragma once
/// A text label: in world space above its object (billboarded), or anchored on the screen.

#include <string>

#include "platform/catalogue.h"
#include "platform/math.h"

namespace dh {

class TextLabel : public Component {
 public:
  std::string text;
  float size = 24;  ///< pixels
  Color color;
  bool screen = false;  ///< anchored on screen instead of floating in the world
  /// On screen: centre of the text as fractions of the screen (0,0 top-left, 1,1 bottom-right).
  /// In the world: offset from the object's position, world units.
  Vec3 offset{0};
  /// How it is drawn, on screen: plain (with a faint shadow), outlined (a dark outline and a
  /// drop shadow, so it reads over any picture), or as a logo (outlined and shaded top to bottom
  /// over a drop shadow, underlined). Styled texts shrink to at most half the screen's width,
  /// so on a narrow window they keep clear of the menu buttons.
  enum class Style { Plain, Outline, Logo };
  Style style = Style::Plain;

  Problem validate() const override;
  static void describe(ComponentDef<TextLabel>& d);
};

}  // namespace dh
