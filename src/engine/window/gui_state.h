#pragma once
// The immediate-mode GUI's logic: groups, clipping, hit testing and clicks, recorded into a
// draw list. Runs headless; the renderer only plays the list back.

#include <optional>
#include <vector>

#include "platform/gui.h"
#include "platform/input.h"

namespace dh::engine {

/// The keyboard and mouse side of a GUI pass: menus can be played without touching them.
struct GuiKeys {
  std::optional<Vec2> hover;  ///< where the mouse hovers, GUI pixels; buttons under it are lit
  bool next = false;          ///< move the focus to the next button (Down, Tab)
  bool previous = false;      ///< move it to the previous one (Up, Shift+Tab)
  bool press = false;         ///< press the focused button (Enter, Space)
};

class GuiState {
 public:
  /// Starts a GUI pass for a screen of w x h pixels. touch0 is touch 0 this frame, if any,
  /// with its position already in GUI pixels (y down).
  void begin_pass(int w, int h, const std::optional<std::pair<input::Phase, Vec2>>& touch0, const GuiKeys& keys = {});
  /// A new scene has other buttons: forgets the keyboard focus and a press begun in the old
  /// scene, so a finger that went down there cannot click a button of the new one on release.
  void reset_for_scene() {
    focus_.reset();
    press_.reset();
  }
  /// The button the keyboard focus is on, by its place in the pass (0: the first drawn).
  std::optional<int> focus() const { return focus_; }
  /// Ends the pass: the recorded list becomes last_draw_list().
  void end_pass();

  bool button(Rect r, std::string_view text);
  void label(Rect r, std::string_view text);
  void box(Rect r, std::string_view texture = {}, std::string_view style = {});
  void begin_group(Rect r);
  void end_group();
  /// Whether the groups begun since the last settle_groups() were all ended, and no more ended
  /// than begun. When not, closes what is still open (the next caller then starts at the top
  /// level, not offset and clipped by a group it never opened) and answers false.
  bool settle_groups();
  /// Adds an already absolute command (on-screen controls, ad overlays).
  void push(gui::DrawCmd cmd) { list_.push_back(std::move(cmd)); }

  Color content_color = {1, 1, 1, 1};
  int label_font_size = 0;
  int width() const { return w_; }
  int height() const { return h_; }
  const std::vector<gui::DrawCmd>& last_list() const { return last_; }
  const std::vector<gui::DrawCmd>& current_list() const { return list_; }
  /// Where touch 0 went down (GUI pixels) while it is held or releasing this frame.
  std::optional<Vec2> press() const { return press_; }
  /// Where touch 0 was released this frame (GUI pixels).
  std::optional<Vec2> release() const { return release_; }
  /// Whether a release at this frame was inside rect r pressed inside too (absolute pixels).
  bool clicked_abs(const Rect& r, const Rect& clip) const;

 private:
  struct Group {
    Vec2 offset;
    Rect clip;
  };
  Rect absolute(Rect r) const;
  Rect clip() const;

  int w_ = 0, h_ = 0;
  std::vector<Group> groups_;
  int unmatched_ends_ = 0;  // end_group calls with no group open since the last settle
  std::vector<gui::DrawCmd> list_, last_;
  std::optional<Vec2> press_, release_, held_at_;
  std::optional<Vec2> hover_;
  std::optional<int> focus_;
  bool key_press_ = false;  // the focused button is pressed by the keyboard in this pass
  int buttons_ = 0;         // buttons drawn so far in this pass
  int last_buttons_ = 0;    // buttons drawn by the last finished pass
};

}  // namespace dh::engine
