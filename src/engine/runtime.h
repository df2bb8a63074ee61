#pragma once
// One run of the game: settings, the world with its systems, the scene table, and either a
// window or nothing (headless). The command line (app/) builds one of these.

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/devtools/overlay.h"
#include "engine/frame_models.h"
#include "engine/io/settings.h"
#include "engine/scene/world.h"
#include "engine/window/window_input.h"

namespace dh::engine {

class Window;
class DevOverlay;

struct RunOptions {
  bool headless = false;
  float dt = 1.0f / 60.0f;  ///< seconds per frame headless (a window uses real time)
  uint64_t seed = 1;
  int width = 1280, height = 720;  ///< screen pixels
  bool screen_given = false;       ///< --screen was given (else a window takes the settings' size)
  std::string root = ".";          ///< project folder
  std::string settings_file;       ///< "" = <root>/config/settings.json
  bool need_pixels = false;        ///< a screenshot is wanted: the frame is kept offscreen to be read
};

class Runtime final : public FrameControls {
 public:
  /// Builds the world and its systems and reads the scene table (throws LoadError).
  explicit Runtime(RunOptions o);
  ~Runtime();

  World& world() override { return *world_; }
  const RunOptions& options() const { return options_; }
  /// Loads the first scene: an index, a file outside the table, or the table's first.
  void start(int scene_index = -1, const std::string& scene_file = {});
  /// Reads and checks the scene start() would load, without entering it: throws what start()
  /// would throw for a missing index or a broken file. Lets a run refuse bad input before it
  /// asks for a display.
  void check_start(int scene_index = -1, const std::string& scene_file = {}) const;
  /// Runs one frame. before_frame runs after the input is settled and before the frame's own
  /// work (scenario commands); when it returns false the frame is not run. False once the run
  /// should end (quit, window closed, or before_frame said stop).
  bool frame(const std::function<bool()>& before_frame = {});
  /// Opens the window (windowed runs, or headless runs that need pixels). False + reason when
  /// there is no display.
  bool open_window(std::string* error);
  bool has_window() const { return window_ != nullptr; }
  /// The window, or null.
  engine::Window* window() { return window_.get(); }
  /// Reads the device events of a hidden window as a shown one's are (tests push SDL events
  /// and watch what reaches the game). A shown window always does.
  void read_hidden_window_input(bool on) { hidden_window_input_ = on; }
  /// Writes a PNG of the last drawn frame.
  bool screenshot(const std::string& path, std::string* error);
  /// The state dump: frame, scene, shared state, objects, log, systems. Keys come out in the
  /// order the README documents them (fields in registry order), as --dump writes them.
  nlohmann::ordered_json ordered_dump() const;
  /// The dump as --dump writes it: indented JSON, with bytes that are not UTF-8 in texts from
  /// outside (a scene file's path, a scenario's text) written as U+FFFD instead of failing.
  std::string dump_text() const {
    return ordered_dump().dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  }
  /// The same dump as a plain json value, for code that looks keys up.
  nlohmann::json dump() const { return nlohmann::json(ordered_dump()); }

  /// Called in every frame() that runs a world frame, once the frame's input is settled (device
  /// events, then before_frame) and just before the world frame, with that frame's dt in
  /// seconds. A recorder reads the settled input here.
  std::function<void(float dt)> input_settled;
  /// The next world frame runs with this dt (seconds) instead of the fixed or the real one:
  /// a replay gives a windowed recording's frame times back.
  void override_next_dt(float seconds) { dt_override_ = seconds; }

  // Developer controls (the overlay's Frame window). Off by default, so a run nobody touches
  // runs exactly as it would without them.
  /// While paused no world frame runs, except one after step_once(). A paused frame() in a
  /// shown window keeps polling and drawing until a step, resume or close; headless it returns
  /// at once (true) without a world frame.
  void set_paused(bool on) override { paused_ = on; }
  bool paused() const override { return paused_; }
  /// Lets the next frame() run one world frame while paused.
  void step_once() override { step_requested_ = true; }
  /// Multiplies every frame's dt (0.1 to 4; values outside are clamped).
  void set_time_scale(float scale) override;
  float time_scale() const override { return time_scale_; }
  /// The developer overlay (F1), made when a window opens in a windowed run; null headless.
  engine::DevOverlay* overlay() { return overlay_.get(); }
  /// Makes the overlay on a run whose window is hidden, for pictures of it (tests, tools).
  /// False when the run has no window.
  bool open_overlay();

 private:
  void feed_window_input(bool paused);
  void update_pointer_lock(const engine::WindowInput& in);
  void pace();
  void draw();
  std::unique_ptr<engine::FrameModels> frame_models_;  // made on the first drawn frame
  /// Real seconds since the previous call; negative on the first.
  float wall_interval();

  RunOptions options_;
  std::unique_ptr<World> world_;
  std::unique_ptr<engine::Window> window_;
  std::unique_ptr<engine::DevOverlay> overlay_;  // the window calls it: ~Runtime resets it after window_
  engine::TouchRouter touches_;
  engine::FramePacer pacer_;
  // A picture the same as the last one shown is not drawn again (a still menu then idles):
  // the fingerprint of the last frame presented, when it went up, and whether this frame drew.
  uint64_t shown_fingerprint_ = 0;
  std::chrono::steady_clock::time_point shown_at_{};
  bool drew_ = true;
  bool hidden_window_input_ = false;
  bool lock_suspended_ = false;  // the game wants the pointer locked but the person took it back
  std::chrono::steady_clock::time_point lock_hint_until_{};  // the "Esc frees it" line shows until then
  uint64_t lock_scene_ = 0;  // the scene visit (World::scene_loads) the suspension belongs to
  uint64_t last_ticks_ = 0;
  bool paused_ = false, step_requested_ = false;
  float time_scale_ = 1.0f;
  std::optional<float> dt_override_;
};

}  // namespace dh::engine
