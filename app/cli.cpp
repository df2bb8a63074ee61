#include "cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "autopilot.h"
#include "engine/io/input_file.h"
#include "engine/io/output_file.h"
#include "engine/io/outside_text.h"
#include "engine/io/strict_values.h"
#include "engine/navigation/nav_system.h"
#include "engine/physics/physics_system.h"
#include "engine/runtime.h"
#include "engine/scene/log_fold.h"
#include "engine/scene/scene_loader.h"
#include "game/catalogue.h"
#include "monkey.h"
#include "record.h"
#include "scenario.h"
#include "window_bench.h"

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

}  // namespace

namespace cli {

namespace {

constexpr int64_t kMaxIndex = 2147483647;  // scene indices and frame counts fit an int

// A refusal of the command line: one line, the flag first.
struct Refusal {
  std::string message;
};

// What CLI11 collected, before our checks. Every value is kept as written: numbers are read
// by dh::engine::parse_whole and friends, never by CLI11 (which reads "010" as octal and "nan" as a
// number).
struct Raw {
  std::string scene, scene_file, dt, frames, seed, script, dump, log_file, screen, screenshot, settings, bench;
  std::string record, replay;
  bool headless = false, validate = false, bake = false, demo = false, handicap = false, monkey = false;
};

int64_t whole(const CLI::Option* o, const std::string& text, int64_t lo, int64_t hi) {
  const auto v = dh::engine::parse_whole(text, lo, hi);
  if (!v) throw Refusal{o->get_name() + ": must be " + dh::engine::whole_range_words(lo, hi) + ", got '" + text + "'"};
  return *v;
}

void screen_size(const std::string& text, Options* o) {
  const size_t x = text.find('x');
  const auto w = x == std::string::npos ? std::nullopt : dh::engine::parse_whole(text.substr(0, x), 64, 16384);
  const auto h = x == std::string::npos ? std::nullopt : dh::engine::parse_whole(text.substr(x + 1), 64, 16384);
  if (!w || !h)
    throw Refusal{"--screen: expected WxH in pixels, each a whole number from 64 to 16384, like 1280x720; got '" +
                  text + "'"};
  o->run.width = int(*w);
  o->run.height = int(*h);
  o->run.screen_given = true;
}

void readable(const char* flag, const std::string& path) {
  if (const std::string why = dh::engine::check_input_file(path); !why.empty())
    throw Refusal{std::string(flag) + ": cannot read " + path + ": " + why};
}

void writable(const char* flag, const std::string& path) {
  if (const std::string why = dh::engine::check_output_path(path); !why.empty())
    throw Refusal{std::string(flag) + ": cannot write " + path + ": " + why};
}

// The same file under two names (./a, a, a symlink) compares equal.
std::string identity(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(fs::path(path), ec), ec);
  return ec ? path : p.string();
}

// Flags that make no sense together are refused rather than one being silently ignored.
void refuse_contradictions(const CLI::App& app) {
  const auto given = [&](const char* name) { return app.get_option(name)->count() > 0; };
  const auto clash = [&](const char* a, const char* b, const char* why) {
    if (given(a) && given(b)) throw Refusal{std::string(a) + " and " + b + " cannot be used together: " + why};
  };
  clash("--scene", "--scene-file", "a run starts from one scene");
  clash("--validate", "--bake", "run them one after the other");
  // These run nothing of a normal run: every flag that shapes one would be ignored.
  static const char* const run_flags[] = {"--scene",  "--scene-file", "--script",     "--frames", "--dt",
                                          "--seed",   "--dump",       "--screenshot", "--screen", "--record",
                                          "--replay", "--demo",       "--monkey"};
  for (const char* only : {"--validate", "--bake", "--bench"})
    for (const char* f : run_flags) clash(only, f, "it does not start a run");
  // The workload has its own frames, frame time, seed and settings.
  clash("--bench", "--validate", "it does not start a run");
  clash("--bench", "--bake", "it does not start a run");
  clash("--bench", "--settings", "the workload has its own settings");
  clash("--bench", "--log", "the workload prints its own lines");
  // The autopilot and the monkey make their own input; a recording brings its own input, seed,
  // frame time, screen, first scene and length.
  for (const char* f : {"--script", "--replay", "--monkey"}) clash("--demo", f, "the autopilot makes its own input");
  for (const char* f : {"--script", "--replay", "--record"})
    clash("--monkey", f, "the monkey makes its own input and moves between scenes itself; its seed reproduces the run");
  for (const char* f : {"--record", "--seed", "--dt", "--screen", "--scene", "--scene-file", "--script", "--frames"})
    clash("--replay", f,
          "the recording sets the seed, frame time, screen, first scene and frames, and plays its own input");
}

// The built-in benchmarks by name: the window's here, the rest from the benchmark folder when
// the program was built with it.
bool known_bench(const std::string& name, const BuiltInBenches& benches) {
  return name == "window" || (benches.knows && benches.knows(name));
}

}  // namespace

Parsed parse_command_line(int argc, const char* const* argv, const BuiltInBenches& benches) {
  CLI::App app{"Duel & Horde: a duel against a computer fighter and a horde level with zombies."};
  Raw r;
  app.add_option("--scene", r.scene, "start at scene index N");
  app.add_option("--scene-file", r.scene_file, "start with a scene file outside the table");
  app.add_flag("--headless", r.headless, "no window and no drawing");
  app.add_option("--dt", r.dt, "fixed frame time in seconds, 0.0001 to 1 (headless default 1/60)");
  app.add_option("--frames", r.frames, "stop after N frames");
  app.add_option("--seed", r.seed, "random seed (default 1)");
  app.add_option("--script", r.script, "run a scenario; exit status 1 if any expectation fails");
  app.add_option("--dump", r.dump, "at exit write a JSON dump of the run");
  app.add_option("--log", r.log_file, "write the debug log (- for standard error)");
  app.add_option("--screen", r.screen, "screen size in pixels, WxH (default 1280x720)");
  app.add_option("--screenshot", r.screenshot, "write a PNG of the last frame");
  app.add_flag("--validate", r.validate, "check every scene and template, then exit");
  app.add_option("--settings", r.settings, "settings file (default config/settings.json)");
  app.add_flag("--bake", r.bake, "rebuild every scene's baked navmesh, then exit");
  app.add_option("--bench", r.bench,
                 "run a built-in benchmark and print its result line (window: the title, a duel and the "
                 "horde level drawn at 1280x720 in a hidden window; horde: the standard horde workload; "
                 "horde:N with N chasers on a level grown to keep their density, horde:N:W with W warm-up "
                 "frames; level: the horde level with all 44 zombies chasing; "
                 "it runs headless with its own frames, frame time and seed)");
  app.add_option("--record", r.record, "write every input with its frame to FILE; prints STATE_HASH at exit");
  app.add_option("--replay", r.replay, "play a recording back; prints STATE_HASH at exit");
  app.add_flag("--demo", r.demo,
               "the autopilot plays through a person's inputs: title -> horde level -> duel (from --scene N: "
               "that mode only); one line per scene change and per result");
  app.add_flag("--handicap", r.handicap,
               "with --demo: the autopilot plays the horde level as a new player (0.3 s late, aim a few degrees off, "
               "no leading, inputs at 20 Hz, the level known only as far as it has seen it)");
  app.add_flag("--monkey", r.monkey,
               "random touches, taps, controls, stick drags and keys over every scene (soak runs); prints its "
               "seed first and a summary at exit");
  Parsed out;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::ostringstream o, err;
    out.status = app.exit(e, o, err) == 0 ? kOk : kBadInput;
    out.message = o.str() + err.str();
    while (!out.message.empty() && out.message.back() == '\n') out.message.pop_back();
    return out;
  }
  const auto opt = [&](const char* name) { return app.get_option(name); };
  try {
    refuse_contradictions(app);
    Options o;
    // Checking every scene or baking their navmeshes opens no window either.
    o.run.headless = r.headless || r.validate || r.bake;
    o.run.root = find_root();
    o.validate = r.validate;
    o.bake = r.bake;
    o.bench = r.bench;
    o.demo = r.demo;
    o.handicap = r.handicap;
    if (r.handicap && !r.demo) throw Refusal{"--handicap: only with --demo (it slows the autopilot down)"};
    o.monkey = r.monkey;
    if (opt("--bench")->count() && !known_bench(r.bench, benches))
      throw Refusal{"--bench: no benchmark named '" + r.bench +
                    "' (known: window, horde, horde:CHASERS, horde:CHASERS:WARMUP_FRAMES, level)"};
    if (opt("--scene")->count()) o.scene = int(whole(opt("--scene"), r.scene, 0, kMaxIndex));
    if (opt("--frames")->count()) o.frames = whole(opt("--frames"), r.frames, 0, kMaxIndex);
    if (opt("--seed")->count()) {
      const auto s = dh::engine::parse_unsigned(r.seed);
      if (!s) throw Refusal{"--seed: must be a whole number from 0 to 18446744073709551615, got '" + r.seed + "'"};
      o.run.seed = *s;
    }
    if (opt("--dt")->count()) {
      const auto dt = dh::engine::parse_real(r.dt, 1e-4, 1.0);
      if (!dt) throw Refusal{"--dt: must be a number of seconds from 0.0001 to 1, got '" + r.dt + "'"};
      o.run.dt = float(*dt);
    }
    if (opt("--screen")->count()) screen_size(r.screen, &o);

    // Inputs must be files we can read; outputs places we can write, found now rather than
    // after the run.
    o.scene_file = r.scene_file;
    o.script = r.script;
    o.run.settings_file = r.settings;
    if (opt("--scene-file")->count()) readable("--scene-file", r.scene_file);
    if (opt("--script")->count()) readable("--script", r.script);
    if (opt("--settings")->count()) readable("--settings", r.settings);
    o.replay = r.replay;
    o.record = r.record;
    if (opt("--replay")->count()) readable("--replay", r.replay);
    if (opt("--record")->count()) writable("--record", r.record);
    o.dump = r.dump;
    o.log_file = r.log_file;
    o.screenshot = r.screenshot;
    if (opt("--dump")->count()) writable("--dump", r.dump);
    if (opt("--log")->count() && r.log_file != "-") writable("--log", r.log_file);
    if (opt("--screenshot")->count()) {
      writable("--screenshot", r.screenshot);
      if (o.frames == 0) throw Refusal{"--screenshot: --frames 0 draws no frame to take"};
      o.run.need_pixels = true;
    }
    // No output may overwrite an input, nor two outputs share a file.
    std::vector<std::pair<const char*, std::string>> inputs, outputs;
    for (const char* f : {"--scene-file", "--script", "--settings", "--replay"})
      if (opt(f)->count()) inputs.emplace_back(f, identity(opt(f)->as<std::string>()));
    for (const char* f : {"--dump", "--log", "--screenshot", "--record"})
      if (opt(f)->count() && opt(f)->as<std::string>() != "-")
        outputs.emplace_back(f, identity(opt(f)->as<std::string>()));
    // What the game reads by itself counts too: the bake beside a scene file, and the game's own
    // folders, which hold nothing but inputs (the scene table, scenes, templates and bakes; the
    // assets; the default settings).
    if (opt("--scene-file")->count())
      inputs.emplace_back("--scene-file", identity(dh::engine::NavSystem::bake_path(r.scene_file)));
    std::vector<std::string> data_folders;
    for (const char* folder : {"scenes", "assets", "config"})
      data_folders.push_back(identity((fs::path(find_root()) / folder).string()) + "/");
    for (size_t i = 0; i < outputs.size(); ++i) {
      for (const auto& [flag, file] : inputs)
        if (outputs[i].second == file)
          throw Refusal{std::string(outputs[i].first) + " would overwrite the file " + flag + " reads"};
      for (const std::string& folder : data_folders)
        if (outputs[i].second.rfind(folder, 0) == 0)
          throw Refusal{std::string(outputs[i].first) + ": " + opt(outputs[i].first)->as<std::string>() +
                        " is in the game's own folder " + folder.substr(0, folder.size() - 1) +
                        ", which holds only what the game reads; write it elsewhere"};
      for (size_t j = i + 1; j < outputs.size(); ++j)
        if (outputs[i].second == outputs[j].second)
          throw Refusal{std::string(outputs[i].first) + " and " + outputs[j].first + " name the same file"};
    }
    out.options = o;
  } catch (const Refusal& f) {
    out.status = kBadInput;
    out.message = f.message;
  }
  return out;
}

}  // namespace cli

namespace {

// Checks every scene of the table and every template, navmesh included; reports each broken one.
int validate(dh::engine::Runtime& rt) {
  int bad = 0, good = 0;
  dh::engine::World& w = rt.world();
  for (auto& [index, file] : w.scene_files()) {
    const std::string path = (fs::path(rt.options().root) / "scenes" / file).string();
    try {
      const dh::engine::LoadedScene s = dh::engine::load_scene_file(path, w.templates());
      // A navmesh whose settings load but cannot be built, or more bodies than a scene may
      // hold, would fail the scene's start.
      dh::engine::PhysicsSystem::check(s, path);
      dh::engine::NavSystem::check(s, path);
      ++good;
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      ++bad;
    }
  }
  std::cout << good << " scenes and " << w.templates().all().size() << " templates valid, " << bad << " broken\n";
  return bad ? cli::kBadInput : cli::kOk;
}

// Rebuilds the baked navmesh of every scene of the table that has one.
int bake(dh::engine::Runtime& rt) {
  int status = cli::kOk;
  dh::engine::World& w = rt.world();
  for (auto& [index, file] : w.scene_files()) {
    const std::string path = (fs::path(rt.options().root) / "scenes" / file).string();
    try {
      const dh::engine::LoadedScene s = dh::engine::load_scene_file(path, w.templates());
      if (s.settings.contains("navmesh")) std::cout << dh::engine::NavSystem::bake(s, path) << "\n";
    } catch (const dh::engine::WriteError& e) {
      std::cerr << e.what() << "\n";
      status = std::max<int>(status, cli::kWriteFailed);
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      if (status != cli::kWriteFailed) status = cli::kBadInput;
    }
  }
  return status;
}

// How to run this binary again, as typed: the path it was started by, when that has a folder.
std::string program(const char* argv0) {
  const std::string p = argv0 ? argv0 : "";
  return p.find('/') != std::string::npos ? p : "build/duelhorde";
}

// This very command line, quoted for a shell, to print in a hint that can be pasted.
std::string this_command(const std::string& self, int argc, char** argv) {
  std::string out = self;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool plain = !a.empty() && a.find_first_not_of(
                                         "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                         "0123456789-_./=:,+@%") == std::string::npos;
    if (plain) {
      out += " " + a;
    } else {
      out += " '";
      for (char c : a) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
      out += "'";
    }
  }
  return out;
}

}  // namespace

namespace {

// Runs one step that reads outside input; a throw is bad input, its message on standard error.
template <class Step>
bool or_bad_input(Step&& step) {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return false;
  }
}

// What a run reads before anything runs: a recording to replay, a scenario, a recording to write.
struct Inputs {
  std::optional<record::Recording> replaying;  // brings its own seed, frame time, screen, first scene
  std::optional<scenario::Script> script;
  std::optional<record::Recorder> recorder;
  int first_scene = -1;
  std::string first_file;
};

// The runtime's options: the command line's, with the recording's where it brings its own.
dh::engine::RunOptions runtime_options(const cli::Options& a, const Inputs& in) {
  dh::engine::RunOptions o = a.run;
  if (const auto& rec = in.replaying) {
    o.dt = rec->dt;
    o.seed = rec->seed;
    o.width = rec->width;
    o.height = rec->height;
    o.screen_given = true;
  }
  return o;
}

int run_bench(const std::string& name, const cli::BuiltInBenches& benches) {
  if (name == "window") return dh::bench::run_window_bench(find_root());
  if (benches.run) return benches.run(name, find_root());
  // The name was checked with the flags, so only a build without the benchmark folder gets here.
  std::cerr << "--bench: this build has no benchmarks built in (configure with -DDH_BENCH=ON)\n";
  return cli::kBadInput;
}

// The debug log to standard error or a file; lines written while starting up go out too. A file
// keeps every line; on standard error a person reads it, and repeats are folded.
int open_log(const cli::Options& a, dh::engine::Runtime& rt, dh::engine::StagedOutput& log_out,
             dh::engine::LogFold& terminal) {
  if (a.log_file.empty()) return cli::kOk;
  if (a.log_file == "-") {
    rt.world().log().set_echo([&terminal](std::string_view l) { terminal.write(l); });
    for (auto& l : rt.world().log().lines()) terminal.write(l);
    return cli::kOk;
  } else {
    std::string why;
    if (!log_out.open(a.log_file, &why)) {
      std::cerr << "--log: cannot write " << a.log_file << ": " << why << "\n";
      return cli::kWriteFailed;
    }
    rt.world().log().set_echo([&log_out](std::string_view l) { log_out.stream() << l << "\n"; });
  }
  for (auto& l : rt.world().log().lines()) log_out.stream() << l << "\n";
  return cli::kOk;
}

// A window for windowed play, or a GL context for a headless screenshot.
int open_display(const cli::Options& a, dh::engine::Runtime& rt, int argc, char** argv) {
  if (a.run.headless && a.screenshot.empty()) return cli::kOk;
  std::string why;
  if (rt.open_window(&why)) return cli::kOk;
  const std::string self = program(argc > 0 ? argv[0] : nullptr);
  if (!a.run.headless)
    std::cerr << "No display: " << why << "; to run without one: " << self << " --headless --frames 600\n";
  else
    std::cerr << "--screenshot needs an OpenGL context: " << why << "; run it as: SDL_VIDEODRIVER=offscreen "
              << this_command(self, argc, argv) << "\n";
  return cli::kNoDisplay;
}

// Runs the frames: a replay, a scenario, the autopilot, the monkey or plain play.
int drive(const cli::Options& a, const Inputs& in, dh::engine::Runtime& rt, std::string* hash) {
  if (in.replaying) return record::replay(*in.replaying, rt, hash);
  if (in.script) return scenario::run(*in.script, rt, long(a.frames)).failed ? cli::kExpectationFailed : cli::kOk;
  if (a.demo) {
    autopilot::Autopilot bot(
        rt, a.run.seed, [](const std::string& line) { std::cout << line << std::endl; }, a.handicap);
    for (int64_t f = 0; a.frames < 0 || f < a.frames; ++f)
      if (!rt.frame([&] { return bot.before_frame(); })) break;
    return bot.succeeded() ? cli::kOk : cli::kExpectationFailed;
  }
  if (a.monkey) {
    std::cout << "MONKEY seed=" << a.run.seed << std::endl;  // out at once: a crash still names its seed
    // Each scene gets its turn at least twice in a bounded run, and at most 30 s of game time.
    const size_t scenes = std::max<size_t>(1, rt.world().scene_files().size());
    const double turn =
        a.frames < 0 ? 30.0 : std::clamp(double(a.frames) * rt.options().dt / double(2 * scenes), 2.0, 30.0);
    monkey::Monkey m(rt, a.run.seed, turn);
    for (int64_t f = 0; a.frames < 0 || f < a.frames; ++f)
      if (!rt.frame([&] { return m.before_frame(); })) break;
    std::cout << m.report();
    return cli::kOk;
  }
  for (int64_t f = 0; a.frames < 0 || f < a.frames; ++f)
    if (!rt.frame()) break;
  return cli::kOk;
}

// The outputs. A write that fails is its own status; a failed expectation keeps its 1.
int write_outputs(const cli::Options& a, dh::engine::Runtime& rt, Inputs& in, dh::engine::StagedOutput& log_out,
                  dh::engine::LogFold& terminal, std::string hash, int status) {
  const auto write_failed = [&status](const std::string& what) {
    std::cerr << what << "\n";
    if (status == cli::kOk) status = cli::kWriteFailed;
  };
  if (!a.screenshot.empty()) {
    std::string why;
    if (!rt.screenshot(a.screenshot, &why)) write_failed("--screenshot: " + why);
  }
  if (in.recorder) {
    std::string why;
    hash = in.recorder->finish(rt, &why);
    if (!why.empty()) write_failed("--record: could not write " + a.record + ": " + why);
  }
  if (!a.dump.empty()) {
    const std::string text = rt.dump_text();
    std::string why;
    if (!dh::engine::write_output_file(a.dump, text.data(), text.size(), &why))
      write_failed("--dump: could not write " + a.dump + ": " + why);
  }
  if (a.log_file == "-") {
    rt.world().log().set_echo({});
    terminal.flush();
  }
  if (log_out.is_open()) {
    rt.world().log().set_echo({});
    std::string why;
    if (!log_out.commit(&why)) write_failed("--log: could not write " + a.log_file + ": " + why);
  }
  if (!hash.empty()) std::cout << "STATE_HASH " << hash << "\n";
  return status;
}

// Load the inputs, make the runtime, drive it, write the outputs.
int run(int argc, char** argv, const cli::BuiltInBenches& benches) {
  const cli::Parsed parsed = cli::parse_command_line(argc, argv, benches);
  if (!parsed.options) {
    (parsed.status == cli::kOk ? std::cout : std::cerr) << parsed.message << "\n";
    return parsed.status;
  }
  const cli::Options& a = *parsed.options;

  // A recording is read and checked whole before anything runs.
  Inputs in;
  if (!a.replay.empty() && !or_bad_input([&] { in.replaying = record::read_file(a.replay); })) return cli::kBadInput;
  const dh::engine::RunOptions o = runtime_options(a, in);
  in.first_scene = in.replaying ? in.replaying->start_scene : a.scene;
  in.first_file = in.replaying ? in.replaying->start_file : a.scene_file;

  game::register_all_components();
  if (!a.bench.empty()) return run_bench(a.bench, benches);

  // The scenario is read and checked before anything runs.
  if (!a.script.empty() && !or_bad_input([&] { in.script = scenario::parse_file(a.script); })) return cli::kBadInput;
  if (!a.record.empty() && !or_bad_input([&] {
        if (in.script) record::check_recordable(*in.script);
        in.recorder.emplace(a.record);
      }))
    return cli::kBadInput;

  // Made before the runtime, so that it outlasts every line the runtime may log.
  dh::engine::LogFold terminal([](std::string_view l) { std::cerr << l << "\n"; });
  std::unique_ptr<dh::engine::Runtime> rt;
  if (!or_bad_input([&] { rt = std::make_unique<dh::engine::Runtime>(o); })) return cli::kBadInput;
  if (in.replaying && !or_bad_input([&] { record::check_scenes(*in.replaying, rt->world()); })) return cli::kBadInput;
  if (a.validate) return validate(*rt);
  if (a.bake) return bake(*rt);

  dh::engine::StagedOutput log_out;
  if (const int s = open_log(a, *rt, log_out, terminal); s != cli::kOk) return s;
  // A bad first scene is bad input whether or not there is a display to show it on.
  if ((!a.run.headless || !a.screenshot.empty()) &&
      !or_bad_input([&] { rt->check_start(in.first_scene, in.first_file); }))
    return cli::kBadInput;
  if (const int s = open_display(a, *rt, argc, argv); s != cli::kOk) return s;
  if (!or_bad_input([&] { rt->start(in.first_scene, in.first_file); })) return cli::kBadInput;
  if (in.recorder) in.recorder->begin(*rt, in.first_file);

  std::string hash;
  const int status = drive(a, in, *rt, &hash);
  return write_outputs(a, *rt, in, log_out, terminal, hash, status);
}

}  // namespace

int duelhorde_main(int argc, char** argv, const cli::BuiltInBenches& benches) {
  // Messages quote names, paths and texts from the files we were handed: on the terminal their
  // control characters are escaped and their stray bytes replaced, so no file can drive it.
  const dh::engine::PrintableStream out_filter(std::cout), err_filter(std::cerr);
  int status = cli::kOk;
  try {
    status = run(argc, argv, benches);
  } catch (const std::exception& e) {
    // Nothing a run throws may end the program unexplained: one line, as for bad input.
    std::cerr << "duelhorde: stopped: " << dh::engine::printable(e.what()) << "\n";
    status = cli::kBadInput;
  } catch (...) {
    std::cerr << "duelhorde: stopped by an unknown error\n";
    status = cli::kBadInput;
  }
  // What went to standard output (--validate's summary, a scenario's results, --bench's lines)
  // is an output too: to a full disk it is a failed write.
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "could not write the standard output\n";
    std::cout.clear();
    if (status == cli::kOk) status = cli::kWriteFailed;
  }
  return status;
}
