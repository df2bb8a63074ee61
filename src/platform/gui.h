#pragma once
/// Immediate-mode GUI. Call these from a component's gui() entry point only.
///
/// Rectangles are screen pixels with the origin at the top left. A button reports a click once:
/// on the frame touch 0 is released inside it, when that same touch was also pressed inside it.
/// Groups nest: their offsets add and their clip rectangles intersect; a button outside the
/// clip rectangle can't be clicked. Everything drawn is recorded into a draw list that the
/// renderer plays back (and tests read); nothing here needs a window.

#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace dh::gui {

/// Draws a button; true on the frame it is clicked.
bool button(Rect rect, std::string_view text);
/// Draws a text label in the rectangle, in the content colour and label font size.
void label(Rect rect, std::string_view text);
/// Draws a box: an optional texture name (assets/textures/NAME.png) stretched over the
/// rectangle and an optional style name ("" for the default box style).
void box(Rect rect, std::string_view texture = {}, std::string_view style = {});
/// Starts a clip group: later rectangles are relative to rect's corner and clipped to it.
void begin_group(Rect rect);
void end_group();
/// Colour of button and label texts from now until changed (persists across frames).
void set_content_color(Color c);
Color content_color();
/// Font size in pixels of labels from now until changed (persists across frames).
void set_label_font_size(int pixels);
int label_font_size();
/// Screen size in pixels.
int screen_width();
int screen_height();

enum class DrawKind { Button, Label, Box };

/// One recorded draw. rect and clip are absolute screen pixels (group offsets applied).
struct DrawCmd {
  DrawKind kind = DrawKind::Label;
  Rect rect;
  Rect clip;
  std::string text;      ///< button or label text
  Color color;           ///< content colour at the time of the call
  int font_size = 0;     ///< label font size at the time of the call (0: default)
  std::string texture;   ///< box texture name
  std::string style;     ///< box style name
  bool held = false;     ///< a button currently pressed by touch 0 (drawn darker)
  bool hovered = false;  ///< a button under the mouse (drawn lit)
  bool focused = false;  ///< a button the keyboard focus is on (Enter or Space presses it)
  std::string hint;      ///< a smaller line under a button's text (the key of an on-screen control)
};

/// What the last finished GUI pass drew, in call order. Valid until the next GUI pass ends.
const std::vector<DrawCmd>& last_draw_list();

}  // namespace dh::gui
