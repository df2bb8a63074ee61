// Screen shades: the darkening a menu lays over its 3D backdrop.

#include "platform/screen_shade.h"

namespace dh {

// Reports the first fault found, under the name describe() gives the field; an empty Problem means
// the values pass. The ranges are written as "not inside" rather than "outside" because any
// comparison with NaN is false, so NaN is refused too.
Problem ScreenShade::validate() const {
  for (float c : {color.r, color.g, color.b, color.a})
    if (!(c >= 0 && c <= 1)) return {"color", "each part is from 0 to 1"};
  if (!(panel.x >= 0 && panel.x <= 1)) return {"panel", "the first number is a fraction of the width, 0 to 1"};
  if (!(panel.y >= 0 && panel.y <= 4096)) return {"panel", "the second number is pixels, 0 to 4096"};
  if (!(panel_fade >= 0 && panel_fade <= 4096)) return {"panel_fade", "pixels, 0 to 4096"};
  if (!(floor.x >= 0 && floor.x <= 1 && floor.y >= 0 && floor.y <= 1))
    return {"floor", "two fractions of the height, each 0 to 1"};
  // Equal fractions pass and leave no stretch to darken over: [0.7, 0.7] is accepted, [0.8, 0.6]
  // is not. The "no band" value [1, 1] passes by the same rule.
  if (floor.y < floor.x) return {"floor", "the solid part starts at or below where the darkening starts"};
  return {};
}

void ScreenShade::describe(ComponentDef<ScreenShade>& d) {
  d.doc("A shade over a menu's 3D backdrop, under its texts and buttons: a left panel and a bottom band.");
  d.field("color", &ScreenShade::color, "the shade; alpha: how dark it gets at its darkest (0 to 1)");
  d.field("panel", &ScreenShade::panel,
          "where the left panel's solid part ends: [fraction of the width, pixels] added; [0, 0]: no panel");
  d.field("panel_fade", &ScreenShade::panel_fade, "pixels over which the panel fades out to its right");
  d.field("floor", &ScreenShade::floor,
          "fractions of the height: the bottom band starts to darken at the first, solid from the second; "
          "[1, 1]: no band");
}

}  // namespace dh
