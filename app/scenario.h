#pragma once
// Scenario files (*.scn): one command per line, "#" comments, "at F COMMAND ..." runs COMMAND
// before frame F does any work. A line without "at" runs at the frame of the line before it.
// The whole file is checked before anything runs; a malformed line is an error naming the file
// and the line.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "state/registry.h"

namespace dh::engine {
class Runtime;
}

namespace scenario {

struct ParseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// One parsed token: a bare word or number, or a double-quoted text.
struct Token {
  std::string text;
  bool quoted = false;
};

struct Command {
  int line = 0;
  long frame = 0;
  std::string verb;  ///< touch, tap, swipe, key, click, press, release, stick, set, place, call,
                     ///< contact, spawn, draws, expect, end
  std::vector<Token> args;
  /// For set and field expects: the typed value, already checked against the field's type.
  std::optional<state::Value> value;
  std::string source;  ///< the line as written
};

struct Script {
  std::string file;
  std::vector<Command> commands;  ///< in file order
};

/// Splits a line into tokens (throws ParseError without a line number on a broken quote).
std::vector<Token> tokenize(const std::string& line);
/// Parses and checks a whole scenario.
Script parse(const std::string& text, const std::string& file);
Script parse_file(const std::string& path);

/// Runs a scenario against a started runtime. Prints each failure with its line and what it
/// saw, then "N passed, M failed". max_frames < 0: no limit besides the script's own end.
struct Result {
  int passed = 0, failed = 0;
  long frames = 0;
};
Result run(const Script& s, dh::engine::Runtime& rt, long max_frames);

}  // namespace scenario
