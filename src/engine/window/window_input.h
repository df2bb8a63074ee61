#pragma once
// From SDL's device events to the game's touches and keys, in two steps that run without a
// window (tests push SDL events and read what comes out):
//
//  1. EventTranslator turns one poll's SDL events into touch events with our ids: every finger
//     is a touch (the first finger down is touch 0, later ones take the lowest free id, as a
//     phone numbers them), and the left mouse button is touch 0 only while no finger is down.
//  2. TouchRouter hands those touch events to InputState frame by frame: a touch that begins
//     over a developer-overlay window belongs to the overlay until it ends (the first click
//     included), a touch that begins while the game is paused never reaches it, and a touch
//     that begins and ends within one frame is seen held for one frame before it ends, so a
//     quick tap still clicks a button.

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/math.h"

union SDL_Event;

namespace dh::engine {

class InputState;

/// A touch going down, moving or lifting, in drawable pixels with the origin at the top left.
struct TouchEvent {
  int id = 0;
  input::Phase phase = input::Phase::Began;
  Vec2 position{0};
};

/// What the devices did since the previous poll.
struct WindowInput {
  bool quit = false;                                     ///< the window was asked to close (stays true once asked)
  bool focus_lost = false;                               ///< the window lost the keyboard focus during this poll
  std::vector<TouchEvent> touches;                       ///< this poll, in event order
  Vec2 mouse{0};                                         ///< pixels, origin top-left: where the mouse is now
  bool mouse_inside = false;                             ///< the mouse is over the window
  std::vector<std::string> keys_pressed, keys_released;  ///< this poll, in event order
  std::vector<std::string> keys_down;                    ///< held now, sorted
  int width = 0, height = 0;                             ///< current drawable size in pixels
};

/// The window a poll reads events for.
struct PollTarget {
  uint32_t window_id = 0;       ///< events of other windows are ignored (0: take every window's)
  int width = 0, height = 0;    ///< drawable size, pixels
  Vec2 point_to_pixel{1.0f};    ///< window points to drawable pixels (high-DPI screens)
  bool pointer_locked = false;  ///< the mouse is held at the window's centre
};

/// SDL's key name lower-cased, spaces as underscores ("escape", "up", "f1", "w", "keypad_enter").
std::string key_name(int sdl_keycode);
/// Whether a key of the keyboard has exactly this name as key_name gives it.
bool is_key_name(const std::string& name);

class EventTranslator {
 public:
  /// Starts a poll: clears the per-poll lists of `in`.
  void begin(WindowInput& in);
  /// Reads one SDL event into `in`.
  void handle(const SDL_Event& e, const PollTarget& target, WindowInput& in);
  /// Ends a poll: the held keys, the mouse position and the quit flag go into `in`.
  void end(const PollTarget& target, WindowInput& in);
  /// Drains SDL's event queue through handle() (begin and end included). `also` sees every
  /// event first (the developer overlay's ImGui backend).
  void poll(const PollTarget& target, WindowInput& in, const std::function<void(const SDL_Event&)>& also = {});

  /// Fingers down now.
  size_t fingers_down() const { return fingers_.size(); }
  bool mouse_down() const { return mouse_down_; }

 private:
  struct Finger {
    int64_t device = 0, finger = 0;  // SDL's ids
    int id = 0;                      // ours
  };
  int free_id() const;
  void lift_everything(WindowInput& in, Vec2 at);

  std::vector<Finger> fingers_;
  bool mouse_down_ = false;
  Vec2 mouse_{0};
  bool mouse_inside_ = false;
  std::set<std::string> keys_down_;
  static constexpr const char* kRightButtonKey = "space";  // the key the right mouse button holds
  bool right_is_space_ = false;                            // Space is held by the right button
  bool quit_requested_ = false;
};

/// The window's touch events on their way to the game, frame by frame.
class TouchRouter {
 public:
  /// Takes one poll's touch events. A touch that begins where `overlay_covers` says an overlay
  /// window is, or while `paused`, is kept from the game until it ends.
  void receive(const std::vector<TouchEvent>& events, bool paused, const std::function<bool(Vec2)>& overlay_covers);
  /// Feeds this frame's share of the received events into `input` (y flipped to grow upward on
  /// a screen `screen_height` pixels tall). A touch that already began or ended in this frame
  /// keeps its later events for the next frame.
  void deliver(InputState& input, int screen_height);
  /// Touches kept from the game now (overlay or pause), by id.
  const std::set<int>& withheld() const { return withheld_; }
  /// Forgets everything queued and withheld (the window lost the focus: every touch is gone).
  void clear();

 private:
  std::deque<TouchEvent> queue_;
  std::set<int> withheld_;
};

/// Frame pacing for a window without vsync: how long to wait after a frame so frames start at
/// most `max_fps` times a second. Times are seconds on any steady clock.
class FramePacer {
 public:
  /// 0 or less: no cap.
  void set_max_fps(double fps) { max_fps_ = fps; }
  double max_fps() const { return max_fps_; }
  /// Called when a frame is done at time `now`; returns the seconds to wait before the next
  /// one starts (0: start it at once). A frame that ran late starts the next at once and the
  /// lateness is not made up by running later frames faster.
  double wait_after_frame(double now);

 private:
  double max_fps_ = 60;
  double frame_start_ = -1;  // seconds: when the frame now running started
};

}  // namespace dh::engine
