#pragma once
// Input for the current frame, fed by the window (mouse as touch 0, keys) or by a scenario.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/input.h"

namespace dh::engine {

class InputState {
 public:
  /// Ages last frame's input: ended and cancelled touches go, began and moved ones become
  /// stationary, one-frame key presses clear. Call once before feeding a frame's events.
  void begin_frame();
  /// A touch event for this frame. A began touch stays down (stationary) until it ends.
  void touch(int id, input::Phase phase, Vec2 position_y_up);
  void key_down(const std::string& name);
  void key_up(const std::string& name);
  void press_back() { back_ = true; }
  /// Takes this frame's Back press away from the game (an overlay answered it).
  void take_back() { back_ = false; }
  /// Keeps this frame's menu keys (arrows, Tab, Enter, Space) from moving or pressing GUI
  /// buttons (something covers the screen). The keys still read as pressed for the game.
  void take_menu_keys() { menu_keys_taken_ = true; }
  bool menu_keys_taken() const { return menu_keys_taken_; }
  /// Takes every touch away from the game for this frame (they stay tracked, so a touch that
  /// began on an overlay does not reach the game when the overlay goes).
  void take_touches() {
    taken_ = std::move(touches_);
    touches_.clear();
  }
  /// The touches taken this frame.
  const std::vector<input::Touch>& taken() const { return taken_; }

  const std::vector<input::Touch>& touches() const { return touches_; }
  const input::Touch* find_touch(int id) const;
  bool back_pressed() const { return back_; }
  bool key_held(std::string_view k) const { return held_.count(std::string(k)) > 0; }
  bool key_pressed(std::string_view k) const { return pressed_.count(std::string(k)) > 0; }
  Vec2 pointer_position() const { return pointer_; }
  /// Where the mouse hovers over the game, GUI pixels (origin top-left); none headless, while
  /// the mouse is elsewhere, or while it is locked.
  void set_hover(std::optional<Vec2> gui_pixels) { hover_ = gui_pixels; }
  std::optional<Vec2> hover() const { return hover_; }
  bool pointer_pressed() const;
  bool pointer_held() const;

  /// The keys held now and those that went down this frame (a recorder reads them).
  const std::set<std::string>& held_keys() const { return held_; }
  const std::set<std::string>& pressed_keys() const { return pressed_; }
  /// Puts back a settled frame's input exactly as it was recorded: touches with their phases
  /// and deltas (sorted by id), held keys, this frame's presses and Back. The pointer follows
  /// touch 0 as it does for live touches. Call after begin_frame(), in place of feeding events.
  void restore(std::vector<input::Touch> touches, std::set<std::string> held, std::set<std::string> pressed, bool back);

 private:
  std::vector<input::Touch> touches_;  // sorted by id
  std::vector<input::Touch> taken_;
  std::set<std::string> held_, pressed_;
  bool back_ = false;
  bool menu_keys_taken_ = false;
  Vec2 pointer_{0};
  std::optional<Vec2> hover_;
};

}  // namespace dh::engine
