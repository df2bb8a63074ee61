#include "cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "engine/nav_system.h"
#include "engine/runtime.h"
#include "engine/scene_loader.h"
#include "game/catalogue.h"
#include "autopilot.h"
#include "monkey.h"
#include "record.h"
#include "scenario.h"
#include "window_bench.h"
#ifdef DH_BENCH_BUILT_IN
#include "horde_workload.h"
#include "level_workload.h"
#endif

namespace fs = std::filesystem;

namespace {

// The project folder: the working folder when it holds the scenes, else the source tree this
// binary was built from.
std::string find_root() {
  if (fs::exists("scenes/index.json")) return ".";
#ifdef DH_SOURCE_DIR
  if (fs::exists(fs::path(DH_SOURCE_DIR) / "scenes" / "index.json")) return DH_SOURCE_DIR;
#endif
  return ".";
}

bool parse_screen(const std::string& s, int* w, int* h) {
  const size_t x = s.find('x');
  if (x == std::string::npos) return false;
  try {
    size_t a = 0, b = 0;
    *w = std::stoi(s.substr(0, x), &a);
    *h = std::stoi(s.substr(x + 1), &b);
    return a == x && b == s.size() - x - 1 && *w >= 64 && *h >= 64 && *w <= 16384 && *h <= 16384;
  } catch (...) {
    return false;
  }
}

// Checks every scene of the table and every template; reports each broken one.
int validate(dh::Runtime& rt) {
  int bad = 0, good = 0;
  dh::World& w = rt.world();
  for (auto& [index, file] : w.scene_files()) {
    const std::string path = (fs::path(rt.options().root) / "scenes" / file).string();
    try {
      dh::load_scene_file(path, w.templates());
      ++good;
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      ++bad;
    }
  }
  std::cout << good << " scenes and " << w.templates().size() << " templates valid, " << bad << " broken\n";
  return bad ? 2 : 0;
}

// Rebuilds the baked navmesh of every scene of the table that has one.
int bake(dh::Runtime& rt) {
  int bad = 0;
  dh::World& w = rt.world();
  for (auto& [index, file] : w.scene_files()) {
    const std::string path = (fs::path(rt.options().root) / "scenes" / file).string();
    try {
      const dh::LoadedScene s = dh::load_scene_file(path, w.templates());
      if (s.settings.contains("navmesh")) std::cout << dh::NavSystem::bake(s, path) << "\n";
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      ++bad;
    }
  }
  return bad ? 2 : 0;
}

}  // namespace

int duelhorde_main(int argc, char** argv) {
  CLI::App cli{"Duel & Horde: a duel against a computer fighter and a horde level with zombies."};
  int scene = -1;
  std::string scene_file, script, dump, log_file, screen, screenshot, settings, bench;
  bool headless = false, validate_only = false, bake_only = false;
  double dt = 1.0 / 60.0;
  long frames = -1;
  uint64_t seed = 1;
  cli.add_option("--scene", scene, "start at scene index N")->check(CLI::NonNegativeNumber);
  cli.add_option("--scene-file", scene_file, "start with a scene file outside the table")->check(CLI::ExistingFile);
  cli.add_flag("--headless", headless, "no window and no drawing");
  cli.add_option("--dt", dt, "fixed frame time in seconds (headless default 1/60)")->check(CLI::Range(1e-4, 1.0));
  cli.add_option("--frames", frames, "stop after N frames")->check(CLI::NonNegativeNumber);
  cli.add_option("--seed", seed, "random seed (default 1)");
  cli.add_option("--script", script, "run a scenario; exit status 1 if any expectation fails")
      ->check(CLI::ExistingFile);
  cli.add_option("--dump", dump, "at exit write a JSON dump of the run");
  cli.add_option("--log", log_file, "write the debug log (- for standard error)");
  cli.add_option("--screen", screen, "screen size in pixels, WxH (default 1280x720)");
  cli.add_option("--screenshot", screenshot, "write a PNG of the last frame");
  cli.add_flag("--validate", validate_only, "check every scene and template, then exit");
  cli.add_option("--settings", settings, "settings file (default config/settings.json)");
  cli.add_flag("--bake", bake_only, "rebuild every scene's baked navmesh, then exit");
  CLI::Option* bench_opt =
      cli.add_option("--bench", bench,
                     "run a built-in benchmark and print its result line (window: the title, a duel and the "
                     "horde level drawn at 1280x720 in a hidden window; horde: the standard horde workload; "
                     "horde:N with N chasers on a level grown to keep their density, horde:N:W with W warm-up "
                     "frames; level: the horde level with all 44 zombies chasing; "
                     "it runs headless with its own frames, frame time and seed)");
  std::string record_file, replay_file;
  cli.add_option("--record", record_file, "write every input with its frame to FILE; prints STATE_HASH at exit");
  cli.add_option("--replay", replay_file, "play a recording back; prints STATE_HASH at exit")
      ->check(CLI::ExistingFile);
  bool demo = false;
  cli.add_flag("--demo", demo,
               "the autopilot plays through a person's inputs: title -> horde level -> duel (from --scene N: "
               "that mode only); one line per scene change and per result");
  bool monkey_mode = false;
  cli.add_flag("--monkey", monkey_mode,
               "random touches, taps, controls, stick drags and keys over every scene (soak runs); prints its "
               "seed first and a summary at exit");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = cli.exit(e);
    return code == 0 ? 0 : 2;
  }

  if (demo)
    for (const char* given : {"--script", "--replay", "--monkey"})
      if (cli.count(given)) {
        std::cerr << "--demo: " << given << " cannot go with it (the autopilot makes its own input)\n";
        return 2;
      }
  if (monkey_mode)
    for (const char* given : {"--script", "--replay", "--record"})
      if (cli.count(given)) {
        std::cerr << "--monkey: " << given << " cannot go with it (the monkey makes its own input and moves between scenes itself; "
                     "its seed reproduces the run)\n";
        return 2;
      }

  // A recording is read and checked whole before anything runs; it brings its own seed, frame
  // time, screen and first scene.
  std::optional<record::Recording> replaying;
  if (!replay_file.empty()) {
    for (const char* given : {"--record", "--seed", "--dt", "--screen", "--scene", "--scene-file", "--script",
                              "--frames", "--validate", "--bake", "--bench"})
      if (cli.count(given)) {
        std::cerr << "--replay: " << given
                  << " cannot go with it (the recording sets the seed, frame time, screen, first scene and "
                     "frames, and plays its own input)\n";
        return 2;
      }
    try {
      replaying = record::read_file(replay_file);
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      return 2;
    }
    seed = replaying->seed;
    dt = replaying->dt;
    scene = replaying->start_scene;
    scene_file = replaying->start_file;
    screen = std::to_string(replaying->width) + "x" + std::to_string(replaying->height);
  }

  dh::RunOptions o;
  o.headless = headless || validate_only || bake_only;
  o.dt = float(dt);
  o.seed = seed;
  o.root = find_root();
  o.settings_file = settings;
  if (!screen.empty()) {
    if (!parse_screen(screen, &o.width, &o.height)) {
      std::cerr << "--screen: expected WxH in pixels, like 1280x720\n";
      return 2;
    }
    o.screen_given = true;
  }

  game::register_all_components();

  if (bench_opt->count()) {
    if (bench == "window") return dh::bench::run_window_bench(find_root());
#ifdef DH_BENCH_BUILT_IN
    if (bench == "level") return dh::bench::run_level_bench(find_root());
    int chasers = 0, warmup = 0;
    if (!dh::bench::parse_horde_bench(bench, &chasers, &warmup)) {
      std::cerr << "--bench: no benchmark named '" << bench
                << "' (known: window, horde, horde:CHASERS, horde:CHASERS:WARMUP_FRAMES, level)\n";
      return 2;
    }
    return dh::bench::run_horde_bench(find_root(), chasers, warmup);
#else
    std::cerr << "--bench: this build has no benchmarks built in (configure with -DDH_BENCH=ON)\n";
    return 2;
#endif
  }

  // The scenario is read and checked before anything runs.
  std::optional<scenario::Script> scn;
  if (!script.empty()) {
    try {
      scn = scenario::parse_file(script);
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      return 2;
    }
  }

  std::optional<record::Recorder> recorder;
  if (!record_file.empty()) {
    try {
      if (scn) record::check_recordable(*scn);
      recorder.emplace(record_file);
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      return 2;
    }
  }

  std::unique_ptr<dh::Runtime> rt;
  try {
    rt = std::make_unique<dh::Runtime>(o);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 2;
  }
  if (validate_only) return validate(*rt);
  if (bake_only) return bake(*rt);

  std::ofstream log_out;
  if (!log_file.empty()) {
    if (log_file == "-") {
      rt->world().log().set_echo([](std::string_view l) { std::cerr << l << "\n"; });
    } else {
      log_out.open(log_file);
      if (!log_out) {
        std::cerr << "--log: cannot write " << log_file << "\n";
        return 2;
      }
      rt->world().log().set_echo([&log_out](std::string_view l) { log_out << l << "\n"; });
    }
    // Lines written while starting up (a missing settings file) go out too.
    for (auto& l : rt->world().log().lines()) (log_file == "-" ? std::cerr : log_out) << l << "\n";
  }

  if (!headless || !screenshot.empty()) {
    std::string why;
    if (!rt->open_window(&why)) {
      if (!headless) {
        std::cerr << "No display to open a window (" << why
                  << "); try the headless commands: duelhorde --headless --frames 600, or make test\n";
      } else {
        std::cerr << "--screenshot needs an OpenGL context (" << why
                  << "); run with SDL_VIDEODRIVER=offscreen or under Xvfb\n";
      }
      return 3;
    }
  }

  try {
    rt->start(scene, scene_file);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 2;
  }

  if (recorder) recorder->begin(*rt, scene_file);

  int status = 0;
  std::string hash;
  if (replaying) {
    status = record::replay(*replaying, *rt, &hash);
  } else if (scn) {
    const scenario::Result r = scenario::run(*scn, *rt, frames);
    status = r.failed ? 1 : 0;
  } else if (demo) {
    autopilot::Autopilot bot(*rt, seed, [](const std::string& line) { std::cout << line << std::endl; });
    for (long f = 0; frames < 0 || f < frames; ++f)
      if (!rt->frame([&] { return bot.before_frame(); })) break;
    status = bot.succeeded() ? 0 : 1;
  } else if (monkey_mode) {
    std::cout << "MONKEY seed=" << seed << std::endl;  // out at once: a crash still names its seed
    // Each scene gets its turn at least twice in a bounded run, and at most 30 s of game time.
    const size_t scenes = std::max<size_t>(1, rt->world().scene_files().size());
    const double turn = frames < 0 ? 30.0 : std::clamp(double(frames) * o.dt / double(2 * scenes), 2.0, 30.0);
    monkey::Monkey m(*rt, seed, turn);
    for (long f = 0; frames < 0 || f < frames; ++f)
      if (!rt->frame([&] { return m.before_frame(); })) break;
    std::cout << m.report();
  } else {
    for (long f = 0; frames < 0 || f < frames; ++f)
      if (!rt->frame()) break;
  }
  if (recorder) hash = recorder->finish(*rt);

  if (!screenshot.empty()) {
    std::string why;
    if (!rt->screenshot(screenshot, &why)) {
      std::cerr << "--screenshot: " << why << "\n";
      status = status ? status : 3;
    }
  }
  if (!dump.empty()) {
    std::ofstream out(dump);
    if (!out) {
      std::cerr << "--dump: cannot write " << dump << "\n";
      return 2;
    }
    out << rt->ordered_dump().dump(2) << "\n";
  }
  if (!hash.empty()) std::cout << "STATE_HASH " << hash << "\n";
  return status;
}
