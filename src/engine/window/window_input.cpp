#include "engine/window/window_input.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>

#include "engine/window/input_state.h"

namespace dh::engine {

using input::Phase;

std::string key_name(int sdl_keycode) {
  // SDL's own names ("Escape", "Up", "F1", "W") lower-cased match what scene data binds.
  std::string name = SDL_GetKeyName(SDL_Keycode(sdl_keycode));
  for (char& c : name) c = c == ' ' ? '_' : char(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

bool is_key_name(const std::string& name) {
  std::string sdl = name;
  std::replace(sdl.begin(), sdl.end(), '_', ' ');
  const SDL_Keycode code = SDL_GetKeyFromName(sdl.c_str());
  return code != SDLK_UNKNOWN && key_name(code) == name;
}

namespace {

bool terminal(Phase p) { return p == Phase::Ended || p == Phase::Cancelled; }

}  // namespace

// ------------------------------------------------------------------------- EventTranslator

void EventTranslator::begin(WindowInput& in) {
  in.touches.clear();
  in.keys_pressed.clear();
  in.keys_released.clear();
  in.focus_lost = false;
}

int EventTranslator::free_id() const {
  for (int id = 0;; ++id) {
    const bool used = (mouse_down_ && id == 0) ||
                      std::any_of(fingers_.begin(), fingers_.end(), [id](const Finger& f) { return f.id == id; });
    if (!used) return id;
  }
}

void EventTranslator::lift_everything(WindowInput& in, Vec2 at) {
  // Whatever was held when the window lost the focus is let go without a click: another
  // window took the touch.
  if (mouse_down_) in.touches.push_back({0, Phase::Cancelled, at});
  mouse_down_ = false;
  for (const Finger& f : fingers_) in.touches.push_back({f.id, Phase::Cancelled, at});
  fingers_.clear();
  for (const std::string& k : keys_down_) in.keys_released.push_back(k);
  keys_down_.clear();
  right_is_space_ = false;
}

void EventTranslator::handle(const SDL_Event& e, const PollTarget& t, WindowInput& in) {
  auto mine = [&](uint32_t window) { return t.window_id == 0 || window == 0 || window == t.window_id; };
  // Locked or not, the mouse touches where it points: it is the player's finger on the
  // on-screen controls, and a lock only keeps it inside the window.
  auto mouse_at = [&](int x, int y) {
    mouse_ = Vec2(float(x), float(y)) * t.point_to_pixel;
    return mouse_;
  };
  switch (e.type) {
    case SDL_QUIT:
      quit_requested_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (!mine(e.window.windowID)) break;
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit_requested_ = true;
      if (e.window.event == SDL_WINDOWEVENT_ENTER) mouse_inside_ = true;
      if (e.window.event == SDL_WINDOWEVENT_LEAVE) mouse_inside_ = false;
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        in.focus_lost = true;
        lift_everything(in, mouse_);
      }
      break;
    case SDL_KEYDOWN:
      if (e.key.repeat || !mine(e.key.windowID)) break;
      if (std::string name = key_name(e.key.keysym.sym); !name.empty()) {
        keys_down_.insert(name);
        in.keys_pressed.push_back(std::move(name));
      }
      break;
    case SDL_KEYUP:
      if (std::string name = key_name(e.key.keysym.sym); !name.empty()) {
        keys_down_.erase(name);
        in.keys_released.push_back(std::move(name));
      }
      break;
    case SDL_MOUSEMOTION: {
      // SDL also reports fingers as a mouse; those are handled as fingers below.
      if (e.motion.which == SDL_TOUCH_MOUSEID || !mine(e.motion.windowID)) break;
      mouse_inside_ = true;
      const Vec2 at = mouse_at(e.motion.x, e.motion.y);
      if (mouse_down_) in.touches.push_back({0, Phase::Moved, at});
      break;
    }
    case SDL_MOUSEBUTTONDOWN: {
      if (e.button.which == SDL_TOUCH_MOUSEID || !mine(e.button.windowID)) break;
      const Vec2 at = mouse_at(e.button.x, e.button.y);
      // The right button is the fire key (Space), so a player with a mouse alone can shoot
      // while the left button holds the stick, as a second thumb would.
      if (e.button.button == SDL_BUTTON_RIGHT) {
        if (!right_is_space_ && keys_down_.insert(kRightButtonKey).second) {
          right_is_space_ = true;
          in.keys_pressed.push_back(kRightButtonKey);
        }
        break;
      }
      // The mouse is touch 0 only while no finger is on the screen.
      if (e.button.button != SDL_BUTTON_LEFT || mouse_down_ || !fingers_.empty()) break;
      mouse_down_ = true;
      in.touches.push_back({0, Phase::Began, at});
      break;
    }
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID || !mine(e.button.windowID)) break;
      const Vec2 at = mouse_at(e.button.x, e.button.y);
      if (e.button.button == SDL_BUTTON_RIGHT) {
        // Only the press the button made is let go: a Space key held before it stays held.
        if (right_is_space_ && keys_down_.erase(kRightButtonKey)) in.keys_released.push_back(kRightButtonKey);
        right_is_space_ = false;
        break;
      }
      if (e.button.button != SDL_BUTTON_LEFT || !mouse_down_) break;
      mouse_down_ = false;
      in.touches.push_back({0, Phase::Ended, at});
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // SDL can report the mouse as a finger too; the mouse is handled as the mouse above.
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
      // Finger positions are fractions of the window.
      const Vec2 at(e.tfinger.x * float(t.width), e.tfinger.y * float(t.height));
      auto it = std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& f) {
        return f.device == int64_t(e.tfinger.touchId) && f.finger == int64_t(e.tfinger.fingerId);
      });
      if (e.type == SDL_FINGERDOWN) {
        if (it != fingers_.end()) break;  // already down: a duplicate report
        const Finger f{int64_t(e.tfinger.touchId), int64_t(e.tfinger.fingerId), free_id()};
        fingers_.push_back(f);
        in.touches.push_back({f.id, Phase::Began, at});
      } else if (it != fingers_.end()) {
        const int id = it->id;
        if (e.type == SDL_FINGERUP) {
          fingers_.erase(it);
          in.touches.push_back({id, Phase::Ended, at});
        } else {
          in.touches.push_back({id, Phase::Moved, at});
        }
      }
      break;
    }
    default:
      break;
  }
}

void EventTranslator::end(const PollTarget& t, WindowInput& in) {
  in.quit = in.quit || quit_requested_;
  in.mouse = mouse_;
  in.mouse_inside = mouse_inside_;
  in.keys_down.assign(keys_down_.begin(), keys_down_.end());
  in.width = t.width;
  in.height = t.height;
}

void EventTranslator::poll(const PollTarget& t, WindowInput& in, const std::function<void(const SDL_Event&)>& also) {
  begin(in);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (also) also(e);
    handle(e, t, in);
  }
  end(t, in);
}

// ------------------------------------------------------------------------- TouchRouter

void TouchRouter::receive(const std::vector<TouchEvent>& events, bool paused,
                          const std::function<bool(Vec2)>& overlay_covers) {
  for (const TouchEvent& e : events) {
    if (e.phase == Phase::Began) {
      // Each began is a new touch; an old one of that id that never ended is over.
      withheld_.erase(e.id);
      if (paused || (overlay_covers && overlay_covers(e.position))) {
        withheld_.insert(e.id);
        continue;
      }
    } else if (withheld_.count(e.id)) {
      if (terminal(e.phase)) withheld_.erase(e.id);
      continue;
    }
    queue_.push_back(e);
  }
}

void TouchRouter::deliver(InputState& input, int screen_height) {
  // A touch's phase changes at most once a frame: a began and its end in one frame would be
  // seen as neither pressed nor released by an immediate-mode button.
  std::set<int> changed, held_back;
  std::deque<TouchEvent> later;
  const float h = float(screen_height);
  for (const TouchEvent& e : queue_) {
    const bool moving = e.phase == Phase::Moved || e.phase == Phase::Stationary;
    if (held_back.count(e.id) || (!moving && changed.count(e.id))) {
      held_back.insert(e.id);
      later.push_back(e);
      continue;
    }
    if (!moving) changed.insert(e.id);
    input.touch(e.id, e.phase, Vec2(e.position.x, h - e.position.y));
  }
  queue_ = std::move(later);
}

void TouchRouter::clear() {
  queue_.clear();
  withheld_.clear();
}

// ------------------------------------------------------------------------- FramePacer

double FramePacer::wait_after_frame(double now) {
  if (max_fps_ <= 0) return 0;
  const double period = 1.0 / max_fps_;
  if (frame_start_ < 0) {
    frame_start_ = now;
    return 0;
  }
  // The next frame starts one period after this one started, or now if this one ran late:
  // a late frame is not made up by hurrying the ones after it.
  const double due = frame_start_ + period;
  frame_start_ = std::max(now, due);
  return std::max(0.0, due - now);
}

}  // namespace dh::engine
