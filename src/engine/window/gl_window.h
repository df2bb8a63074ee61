#pragma once
// The desktop window: SDL2 with an OpenGL 3.3 core context, the device input of one frame, and
// the picture of a render::Frame (drawn by the Renderer into an offscreen RGBA8 framebuffer,
// then shown). A hidden window renders and reads back pixels without showing anything, which
// with SDL_VIDEODRIVER=offscreen needs no X server at all.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/render_frame.h"
#include "engine/window/window_input.h"

namespace dh::engine {

/// The smallest window every menu screen fits in: the title screen's lowest button ends at
/// height / 5 + 500 pixels, so 640 tall leaves it whole; 800 wide keeps the developer overlay's
/// two columns apart with the game between them.
inline constexpr int kMinWindowWidth = 800, kMinWindowHeight = 640;  // pixels

/// The size to open a window at: the asked size, at least the minimum, and no larger than the
/// usable part of the display (usable_w / usable_h of 0 or less: unknown, no limit). When the
/// display is smaller than the minimum the display wins: a window larger than the screen
/// can't be used either.
std::pair<int, int> fit_window_size(int want_w, int want_h, int min_w, int min_h, int usable_w, int usable_h);

struct WindowOptions {
  int width = 1280, height = 720;  ///< pixels
  std::string title = "Duel & Horde";
  bool hidden = false;                ///< render without showing a window (screenshots, tests)
  std::string asset_root = "assets";  ///< folder holding textures/ and fonts/
  int min_width = kMinWindowWidth, min_height = kMinWindowHeight;  ///< pixels (shown windows)
  std::function<void(const std::string&)> log;  ///< where load problems (fonts, textures) are reported
  int msaa = -1;          ///< samples per pixel (0: none); -1 picks: 4, or none on a software renderer
  bool gui_cache = true;  ///< false: many-layered GUI elements drawn layer by layer every frame
  /// false: the solid meshes and sky are drawn every frame, even when they are the last frame's
  bool background_cache = true;
  /// The frame is drawn into an offscreen target that screenshot() reads. Without it a shown,
  /// single-sampled window draws straight onto the screen: one full-screen copy less a frame,
  /// which a software renderer feels.
  bool keep_frame = true;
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
  /// Whether presenting waits for the display (vsync); without it the caller paces frames.
  bool vsync() const;
  /// Locks the pointer in place and hides it (SDL's relative mouse mode), or lets it go. While
  /// locked the mouse touches the window's centre.
  void set_pointer_locked(bool locked);
  bool pointer_locked() const;
  /// The window's size in points (what the window manager sees).
  std::pair<int, int> size() const;
  /// True when the developer overlay is using the mouse / keyboard (the game should not).
  bool overlay_wants_mouse() const;
  bool overlay_wants_keyboard() const;

  /// Draws the frame at the window's drawable size, then shows it (a hidden window only keeps it
  /// for screenshot()).
  void present(const render::Frame& f);
  /// Waits until every drawing command sent so far is done (benchmarks time real drawing).
  void finish();
  /// What the last present sent: figures at each level of detail, model triangles.
  render::DrawStats draw_stats() const;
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
