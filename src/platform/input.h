#pragma once
/// Touch, pointer and key input for the current frame. Positions are screen pixels with y
/// growing upward (origin at the bottom left), as on a phone's touch screen.

#include <string_view>
#include <vector>

#include "platform/math.h"

namespace dh::input {

enum class Phase { Began, Moved, Stationary, Ended, Cancelled };

/// Each phase by the name scenarios and recordings write it, in the enum's order.
inline constexpr std::string_view kPhaseNames[] = {"began", "moved", "stationary", "ended", "cancelled"};

/// "began", "moved", "stationary", "ended" or "cancelled".
constexpr std::string_view phase_name(Phase p) { return kPhaseNames[static_cast<int>(p)]; }

/// The phase a name stands for; false (and *out untouched) for a name that is none of them.
constexpr bool phase_from_name(std::string_view name, Phase* out) {
  for (int i = 0; i < 5; ++i)
    if (kPhaseNames[i] == name) {
      *out = static_cast<Phase>(i);
      return true;
    }
  return false;
}

struct Touch {
  int id = 0;
  Phase phase = Phase::Began;
  Vec2 position{0};  ///< pixels, y up
  Vec2 delta{0};     ///< movement since the previous frame, pixels
};

/// Touches present this frame, in id order (an ended touch is present on its last frame).
const std::vector<Touch>& touches();
int touch_count();
/// The i-th touch of touches(); i must be below touch_count().
const Touch& touch(int i);

/// The primary pointer follows touch 0: its position (y up) and whether it went down this frame.
Vec2 pointer_position();
bool pointer_pressed();
bool pointer_held();

/// The Back key (Escape on the desktop) went down this frame.
bool back_pressed();

/// A desktop key is held / went down this frame ("w", "space", "left" ...).
bool key_held(std::string_view name);
bool key_pressed(std::string_view name);

/// Locks the pointer in place and hides it (desktop); harmless headless.
void set_cursor_locked(bool locked);
bool cursor_locked();

}  // namespace dh::input
