#pragma once
// Recordings (--record FILE, --replay FILE): every frame's settled input written down as text,
// so a run made in a window, by a scenario or by the autopilot plays back headless to the same
// state. The format (version 1) is described in the README under "Recordings". A recording is
// read and checked whole before anything runs; a bad one is refused naming the file and line.

#include <cstdint>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/io/output_file.h"
#include "platform/input.h"

namespace dh::engine {
class Runtime;
class World;
}  // namespace dh::engine

namespace scenario {
struct Script;
}

namespace record {

/// The version this build writes and the only one it reads.
constexpr int kVersion = 1;

/// A recording that cannot be read, or an input that cannot be written: "FILE:LINE: why".
struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// How a run ended: its scene, and whether the mode played last was won, lost or neither.
struct Outcome {
  int scene = -1;
  std::string result = "none";  ///< "won", "lost" or "none"
  bool operator==(const Outcome&) const = default;
};
std::string to_string(const Outcome& o);

/// Follows the scenes of a run to tell which mode was played last (the horde level is scene 2,
/// the duels scenes 10 and 11) and reads its result from the shared state.
class OutcomeTracker {
 public:
  void see(int scene);
  Outcome outcome(const dh::engine::World& w) const;

 private:
  int last_play_scene_ = -1;
};

/// One frame's input as written: only what differs from the input carried over from the frame
/// before (touches aged to stationary, the keys still held, the stick as it was).
struct FrameInput {
  long frame = 0;
  int line = 0;  ///< the frame's first line in the file
  std::optional<float> dt;
  std::optional<std::pair<int, int>> screen;
  std::vector<dh::input::Touch> touches;  ///< new or changed touches
  std::vector<int> gone;                  ///< touches that vanished without ending
  std::optional<std::set<std::string>> held;
  std::set<std::string> pressed;
  bool back = false;
  std::optional<std::optional<dh::Vec2>> stick;     ///< set: the stick changed (empty: let go)
  std::vector<std::pair<std::string, bool>> named;  ///< controls pressed (true) or released by name
};

struct Recording {
  std::string file;
  uint64_t seed = 1;
  float dt = 1.0f / 60.0f;  ///< seconds per frame unless a frame says otherwise
  int width = 1280, height = 720;
  int start_scene = -1;                  ///< -1 when start_file is used
  int start_line = 0, outcome_line = 0;  ///< where those lines are, for messages
  std::string start_file;                ///< a scene file outside the table
  std::vector<FrameInput> frames;        ///< frames with input, in frame order
  long frame_count = 0;
  Outcome outcome;
  std::string hash;  ///< 16 hex digits
};

/// Parses and checks a recording (throws FormatError naming the file and line).
Recording parse(const std::string& text, const std::string& file);
Recording read_file(const std::string& path);

/// The recording's first scene and its outcome's scene must be in the world's scene table
/// (throws FormatError naming the line).
void check_scenes(const Recording& r, const dh::engine::World& w);

/// A scenario that writes game state (set, place, call, contact, spawn, draws) cannot be
/// recorded: a recording holds only what a person can do. Throws FormatError naming the line.
void check_recordable(const scenario::Script& s);

/// Writes a recording while a run goes. The frames go to a temporary file beside the target as
/// they run (opened at once; throws FormatError when it cannot be written), which replaces the
/// target at finish(): a run that never starts or never finishes leaves the target as it was.
class Recorder {
 public:
  explicit Recorder(const std::string& path);
  ~Recorder();
  /// Writes the header and hooks the runtime. Call after the first scene has started.
  void begin(dh::engine::Runtime& rt, const std::string& start_file);
  /// Unhooks, writes the run's end, outcome, state hash and checksum, and puts the file in
  /// place. Returns the hash; *why is left empty, or says why the file could not be written.
  std::string finish(dh::engine::Runtime& rt, std::string* why);

 private:
  void frame(dh::engine::Runtime& rt, float dt);
  void put(const std::string& line);

  std::string path_;
  dh::engine::StagedOutput file_;
  std::ostream& out_;
  uint64_t sum_;
  dh::engine::Runtime* rt_ = nullptr;
  long frames_ = 0;
  float dt_ = 0;
  int width_ = 0, height_ = 0;
  std::vector<dh::input::Touch> touches_;
  std::set<std::string> held_;
  std::optional<dh::Vec2> stick_;
  std::vector<std::pair<std::string, bool>> named_;
  OutcomeTracker tracker_;
};

/// Plays a recording on a runtime started at its first scene. Prints a line when the outcome or
/// the state hash differ from the recorded ones. Returns the exit status: 0 played as recorded,
/// 1 a different outcome, 2 the replay diverged (an input the scene cannot take; the message
/// names the frame and the line). *hash receives the state hash at the end.
int replay(const Recording& r, dh::engine::Runtime& rt, std::string* hash);

}  // namespace record
