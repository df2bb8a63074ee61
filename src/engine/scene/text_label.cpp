// Text labels: text drawn over an object or at a place on the screen.

#include "platform/text_label.h"

namespace dh {

void TextLabel::describe(ComponentDef<TextLabel>& d) {
  d.doc("A text in the world above its object, or anchored on the screen.");
  d.field("text", &TextLabel::text);
  d.field("size", &TextLabel::size, "pixels; a plain screen text too wide for the screen is drawn smaller to fit it");
  d.field("color", &TextLabel::color);
  d.field("screen", &TextLabel::screen, "anchored on the screen");
  // One field with two units, chosen by screen: 0.5 is half the screen in one case and half a
  // world unit in the other. Switching screen means rewriting the offset.
  d.field("offset", &TextLabel::offset, "screen: fractions of the screen; world: offset in world units");
  d.field("style", &TextLabel::style,
          "screen only: \"\" plain, \"outline\" (a dark outline and a drop shadow, to read over a 3D "
          "picture) or \"logo\" (outlined, shaded, underlined); both styled ones shrink to half the screen's width")
      .choices({"", "outline", "logo"});
}

// A plain label passes with either screen setting. "outline" with screen false is refused, and the
// problem is reported on style although setting screen also cures it.
Problem TextLabel::validate() const {
  if (style != Style::Plain && !screen) return {"style", "only a text on the screen has a style: set screen to true"};
  return {};
}

}  // namespace dh
