#pragma once
// Test helpers: a real headless World with every component registered, scenes from JSON or
// from the game's own scene files, and frames stepped the way the runtime steps them.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli.h"
#include "engine/controls/controls_system.h"
#include "engine/navigation/nav_system.h"
#include "engine/physics/physics_system.h"
#include "engine/runtime.h"
#include "engine/scene/world.h"
#include "game/catalogue.h"
#include "state/registry.h"

namespace test {

/// The source tree (scenes/, assets/, config/).
inline std::string root() { return DH_SOURCE_DIR; }

/// Runs the duelhorde command line in this process; returns its exit status.
inline int run_cli(std::vector<std::string> args) {
  args.insert(args.begin(), "duelhorde");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return duelhorde_main(int(argv.size()), argv.data());
}

/// How a test run is set up; the defaults are the game's.
struct GameOptions {
  int width = 1280, height = 720;  ///< screen pixels
  float dt = 1.0f / 60.0f;         ///< seconds per frame
  uint64_t seed = 1;
  std::string settings_file;  ///< "" = the source tree's config/settings.json
};

inline GameOptions sized(int width, int height) {
  GameOptions g;
  g.width = width;
  g.height = height;
  return g;
}

/// A headless run of the real game from the source tree's scene table.
struct Game {
  std::unique_ptr<dh::engine::Runtime> rt;
  explicit Game(int width = 1280, int height = 720, int scene = -1) : Game(sized(width, height), scene) {}
  explicit Game(const GameOptions& g, int scene = -1) {
    game::register_all_components();
    state::reset_all();
    dh::engine::RunOptions o;
    o.headless = true;
    o.width = g.width;
    o.height = g.height;
    o.dt = g.dt;
    o.seed = g.seed;
    o.settings_file = g.settings_file;
    o.screen_given = true;
    o.root = root();
    rt = std::make_unique<dh::engine::Runtime>(o);
    if (scene >= 0) rt->start(scene);
  }
  ~Game() { state::reset_all(); }
  dh::engine::World& world() { return rt->world(); }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) rt->frame();
  }
  /// Runs one frame with input fed first (touches in screen pixels, y up).
  template <class F>
  void step_with(F&& feed) {
    rt->frame([&] {
      feed(world().input());
      return true;
    });
  }
  /// Presses and releases touch 0 on the centre of a GUI rectangle over two frames.
  void click(const dh::Rect& r) {
    const dh::Vec2 at{r.x + r.w / 2, float(world().screen_height()) - (r.y + r.h / 2)};
    step_with([&](dh::engine::InputState& in) { in.touch(0, dh::input::Phase::Began, at); });
    step_with([&](dh::engine::InputState& in) { in.touch(0, dh::input::Phase::Ended, at); });
  }
  /// The rectangle of the button with that label in the last GUI pass (fails the test if none).
  dh::Rect button(const std::string& label) {
    for (auto& d : world().gui().last_list())
      if (d.kind == dh::gui::DrawKind::Button && d.text == label) return d.rect;
    ADD_FAILURE() << "no button \"" << label << "\" drawn";
    return {};
  }
};

/// A bare headless World (no scene table) for engine rules on tiny scenes built in the test.
struct Bare {
  std::unique_ptr<dh::engine::World> world;
  explicit Bare(float fixed_step = 0.02f) {
    game::register_all_components();
    state::reset_all();
    dh::engine::WorldOptions o;
    o.fixed_step = fixed_step;
    world = std::make_unique<dh::engine::World>(o);
    world->add_system(std::make_unique<dh::engine::PhysicsSystem>());
    world->add_system(std::make_unique<dh::engine::NavSystem>());
    world->add_system(std::make_unique<dh::engine::ControlsSystem>());
  }
  ~Bare() { state::reset_all(); }
  void load(const nlohmann::json& scene) { world->load_scene_json(scene, "test.json"); }
  void step(int frames = 1, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < frames; ++i) {
      world->input().begin_frame();
      world->frame(dt);
    }
  }
};

}  // namespace test
