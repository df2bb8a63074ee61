#pragma once
// The duelhorde command line: windowed play, headless runs, scenarios, validation.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/runtime.h"

namespace cli {

/// Exit statuses (documented in the README).
enum Status : int {
  kOk = 0,
  kExpectationFailed = 1,  ///< a scenario expectation failed
  kBadInput = 2,           ///< command line, scene, settings or scenario file; nothing ran
  kNoDisplay = 3,          ///< no display or GL context where one was needed
  kWriteFailed = 4,        ///< an output (--dump, --log, --screenshot, a bake) could not be written
};

/// Everything the command line asked for, checked.
struct Options {
  /// What shapes the run itself (--headless, --dt, --seed, --screen, --settings, the project
  /// folder), handed to the runtime as it is; a replay puts the recording's values in.
  dh::engine::RunOptions run;
  int scene = -1;  ///< -1: the table's first
  std::string scene_file, script, dump, log_file, screenshot, bench;
  bool validate = false, bake = false;
  int64_t frames = -1;         ///< -1: no limit
  std::string record, replay;  ///< --record FILE (an output), --replay FILE (an input)
  bool demo = false;           ///< the autopilot plays
  bool handicap = false;       ///< ... the horde level as a new player would
  bool monkey = false;         ///< random input over every scene (soak runs)
};

/// The outcome of reading a command line: options to run with, or a status to exit with now
/// (help: 0; refused: 2) and what to print (to standard output for help, else standard error).
struct Parsed {
  std::optional<Options> options;
  int status = kOk;
  std::string message;
};

/// The benchmarks `--bench` runs besides "window": the benchmark folder's workloads, handed in by
/// the program's main when it is built with them (DH_BENCH), so the game's own code and the tests
/// carry none of them. Empty: only "window".
struct BuiltInBenches {
  std::function<bool(const std::string& name)> knows;  ///< whether the name is one of them
  /// Runs the named one under the project folder; its exit status.
  std::function<int(const std::string& name, const std::string& root)> run;
};

/// Reads and checks argv (argv[0] is the program) without running anything or creating any
/// file: numbers strictly, contradictory flags, input files that must be readable and output
/// paths that must be writable.
Parsed parse_command_line(int argc, const char* const* argv, const BuiltInBenches& benches = {});

}  // namespace cli

int duelhorde_main(int argc, char** argv, const cli::BuiltInBenches& benches = {});
