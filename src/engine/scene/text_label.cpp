// Text labels: text drawn over an object or at a place on the screen.

#include "platform/text_label.h"

namespace dh {

void TextLabel::describe(ComponentDef<TextLabel>& d) {
  d.doc("A text in the world above its object, or anchored on the screen.");
  d.field("text", &TextLabel::text);
  d.field("size", &TextLabel::size, "pixels");
  d.field("color", &TextLabel::color);
  d.field("screen", &TextLabel::screen, "anchored on the screen");
  d.field("offset", &TextLabel::offset, "screen: fractions of the screen; world: offset in world units");
}

}  // namespace dh
