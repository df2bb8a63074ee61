#pragma once
// The desktop window: SDL2 with an OpenGL 3.3 core context, the device input of one frame, and
// the picture of a render::Frame (drawn by the Renderer into an offscreen RGBA8 framebuffer,
// then shown). A hidden window renders and reads back pixels without showing anything, which
// with SDL_VIDEODRIVER=offscreen needs no X server at all.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render_frame.h"

namespace dh::engine {

struct WindowOptions {
  int width = 1280, height = 720;  ///< pixels
  std::string title = "Duel & Horde";
  bool hidden = false;                ///< render without showing a window (screenshots, tests)
  std::string asset_root = "assets";  ///< folder holding textures/ and fonts/
};

/// What the devices did since the previous poll.
struct WindowInput {
  bool quit = false;        ///< the window was asked to close (stays true once asked)
  bool mouse_down = false;  ///< left button held now (a click shorter than a poll still shows once)
  Vec2 mouse{0};            ///< pixels, origin top-left
  std::vector<std::string> keys_pressed, keys_released;  ///< this poll, in event order
  std::vector<std::string> keys_down;                    ///< held now, sorted
  int width = 0, height = 0;                             ///< current drawable size in pixels
};

class Window {
 public:
  /// Opens the window and its GL context; nullptr and a one-line reason when there is no
  /// display or no OpenGL 3.3 core context.
  static std::unique_ptr<Window> create(const WindowOptions& o, std::string* error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  /// Drains the pending device events into `in`. Key names are lower case: "escape", "w",
  /// "up", "space", "return", "f1", letters and digits (others: SDL's name, lower case, spaces
  /// as underscores). The developer overlay sees the events too.
  void poll(WindowInput& in);
  /// True when the developer overlay is using the mouse / keyboard (the game should not).
  bool overlay_wants_mouse() const;
  bool overlay_wants_keyboard() const;

  /// Draws the frame at the window's drawable size, then shows it (a hidden window only keeps it
  /// for screenshot()).
  void present(const render::Frame& f);
  /// Writes the last presented frame as a PNG, top row first; false and a reason on failure.
  bool screenshot(const std::string& png_path, std::string* error);
  /// ImGui drawing run inside each frame after the GUI draw list (the F1 developer overlay).
  void set_overlay(std::function<void()> draw);

 private:
  struct Impl;
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace dh::engine
