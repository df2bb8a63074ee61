// Recordings, written and read back. Sections, in order:
//   pieces     the checksum, quoting, touch ageing and the strict number readers both sides use
//   reading    a recording parsed line by line through tables of rows (header, frame inputs,
//              trailer), then checked against the scenes it names
//   writing    the Recorder: a frame's settled input put down as it happens
//   replaying  the inputs fed back frame by frame, and the outcome compared with the saved one

#include "record.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string_view>

#include "engine/controls/controls_system.h"
#include "engine/devtools/state_hash.h"
#include "engine/io/fnv.h"
#include "engine/io/input_file.h"
#include "engine/io/strict_values.h"
#include "engine/runtime.h"
#include "flow/scene_index.h"
#include "platform/shortest_text.h"
#include "scenario.h"
#include "state/registry.h"

namespace record {

using dh::input::Phase;
using dh::input::Touch;

// ================================================================================== pieces

namespace {

const char* const kMagic = "duelhorde-recording";

using dh::engine::Fnv;

// Floats go out in their shortest form that reads back to the same bits.
std::string num(float v) { return dh::shortest_text(v); }

// Backslashes go before quotes and backslashes, so the text a"b is written as "a\"b" and the inner
// quote does not close it.
std::string quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// An exact comparison, floats included: the recorder uses it to decide whether a touch needs a
// line, so the smallest movement is written.
bool same(const Touch& a, const Touch& b) {
  return a.id == b.id && a.phase == b.phase && a.position == b.position && a.delta == b.delta;
}

// The touches a frame starts from, as InputState::begin_frame leaves the last frame's.
std::vector<Touch> aged(std::vector<Touch> t) {
  // The recorder and replay both age touches through this function, and that is what lets a
  // resting finger go unwritten: a touch that began at frame 10 and then lies still has one line
  // at 10 and none until it moves or lifts. Changing the rule on one side alone would make them
  // disagree about every unwritten touch.
  std::erase_if(t, [](const Touch& x) { return x.phase == Phase::Ended || x.phase == Phase::Cancelled; });
  for (auto& x : t) {
    x.phase = Phase::Stationary;
    x.delta = {0, 0};
  }
  return t;
}

// Numbers go through the readers the command line uses: decimal, in range, never wrapped.
// Frame numbers and counts have the range of --frames, scene indices that of --scene.
constexpr long kMaxFrames = 2147483647;
constexpr long kMaxScene = 2147483647;

// On failure *out is left as it was, so a caller must test the result before using the value.
bool parse_float(const std::string& s, float* out) {
  const auto v = dh::engine::parse_float(s);
  if (v) *out = *v;
  return v.has_value();
}

bool parse_long(const std::string& s, long lo, long hi, long* out) {
  const auto v = dh::engine::parse_whole(s, lo, hi);
  if (v) *out = long(*v);
  return v.has_value();
}

// Both checks are needed: from_chars stops at the first character that is not a hex digit and
// still reports success, so "12xy" is refused by the pointer test alone.
bool parse_hex(const std::string& s, uint64_t* out) {
  const char* end = s.data() + s.size();
  auto r = std::from_chars(s.data(), end, *out, 16);
  return r.ec == std::errc() && r.ptr == end;
}

}  // namespace

// The recorder writes this text after "outcome" and the trailer's reader expects exactly its
// shape, as in "scene 5 won", so the two change together. The replay's messages use it too.
std::string to_string(const Outcome& o) { return "scene " + std::to_string(o.scene) + " " + o.result; }

// Scenes that are neither the horde nor a duel leave the last play scene alone, so a result still
// counts after the game has moved on to another screen.
void OutcomeTracker::see(int scene) {
  if (scene == flow::scenes::kHorde || flow::scenes::is_duel(scene)) last_play_scene_ = scene;
}

// The scene and the result can come from different places: the scene is the one the world is in
// now, the result belongs to the last play scene seen. A run that wins the horde and then moves to
// another, non-play scene gives that scene's index with "won". With no play scene seen, the result
// keeps its initial value.
Outcome OutcomeTracker::outcome(const dh::engine::World& w) const {
  Outcome o;
  o.scene = w.scene_index();
  auto flag = [](const char* f) { return std::get<bool>(state::get(f)); };
  if (last_play_scene_ == flow::scenes::kHorde) {
    o.result = flag("controlador.gano") ? "won" : flag("controlador.perdio") ? "lost" : "none";
  } else if (flow::scenes::is_duel(last_play_scene_)) {
    // Only the player fighter's losses end a round; a knocked-out AI fighter is a round won.
    o.result = flag("player.perdio") ? "lost" : flag("enemy.perdio") ? "won" : "none";
  }
  return o;
}

// ================================================================================== reading

namespace {

// Reading moves through these in order and never back. The magic line, the first frame or "end"
// line, the "end" line and the checksum line each cause a step.
enum class Part { Magic, Header, Frames, Trailer, Done };

// A recording being read, line by line: where it is, what it has seen, the line at hand.
struct Reader {
  // The recording is filled in place through this reference, and the file name is held by
  // reference too, so both must outlive the reader.
  Recording& r;
  const std::string& file;
  Part part = Part::Magic;
  int number = 0;                  // the line at hand
  std::vector<scenario::Token> t;  // its tokens
  Fnv sum;                         // of every line before the checksum
  // The line each header and trailer line was seen on (0: not yet): each may appear once.
  int seed_line = 0, dt_line = 0, screen_line = 0, start_line = 0, outcome_line = 0, hash_line = 0;
  // Starts below every valid frame number, so a recording without input can still say "end 0".
  long last_frame = -1;
  std::set<std::string> frame_inputs;  // what the current frame's lines gave

  Reader(Recording& into, const std::string& name) : r(into), file(name) {}

  // Builds the error without throwing it, so that each caller writes the throw itself and the end
  // of the path is visible there.
  FormatError fail(const std::string& why) const {
    return FormatError(file + ":" + std::to_string(number) + ": " + why);
  }
  // A line given twice would have one of its values ignored.
  void once(std::string_view what, int* seen) const {
    // Line numbers start at 1, which leaves 0 free to mean that the line has not been seen.
    if (*seen)
      throw fail("the \"" + std::string(what) + "\" line is given twice (first on line " + std::to_string(*seen) + ")");
    *seen = number;
  }
  void need(size_t n, const char* usage) const {
    if (t.size() != n) throw fail(std::string("expected \"") + usage + "\"");
  }
  // A quoted token is text even when it holds digits, so "1.5" in quotes is refused where a number
  // belongs.
  float f32(size_t i, const char* what) const {
    float v;
    if (t[i].quoted || !parse_float(t[i].text, &v)) throw fail(std::string("expected a number for ") + what);
    return v;
  }
  int pixels(size_t i) const {
    long v;
    if (t[i].quoted || !parse_long(t[i].text, 64, 16384, &v))
      throw fail("screen sizes are whole numbers of pixels from 64 to 16384");
    return int(v);
  }
  // The header's dt and a frame's own dt both pass through here and so share the same limits.
  float frame_dt(size_t i) const {
    const float v = f32(i, "the frame time");
    if (v < 1e-4f || v > 1.0f) throw fail("frame times are from 0.0001 to 1 second");
    return v;
  }

  void magic();
  void header();
  void frame_input();
  void end();
  void trailer();
};

// ------------------------------------------------------------------------- the header's lines

/// A header line: its name, where the reader notes the line it was seen on, how it is read.
struct HeaderLine {
  std::string_view name;
  // A pointer to a member lets this constant table name a field of whichever reader is at work;
  // header() applies it to itself.
  int Reader::*seen;
  void (*read)(Reader&);
};

const HeaderLine kHeaderLines[] = {
    {"seed", &Reader::seed_line,
     [](Reader& x) {
       x.need(2, "seed N");
       const auto seed = dh::engine::parse_unsigned(x.t[1].text);
       if (!seed) throw x.fail("the seed is a whole number from 0 to 18446744073709551615");
       x.r.seed = *seed;
     }},
    {"dt", &Reader::dt_line,
     [](Reader& x) {
       x.need(2, "dt SECONDS");
       x.r.dt = x.frame_dt(1);
     }},
    {"screen", &Reader::screen_line,
     [](Reader& x) {
       x.need(3, "screen W H");
       x.r.width = x.pixels(1);
       x.r.height = x.pixels(2);
     }},
    {"start", &Reader::start_line,
     [](Reader& x) {
       const auto& t = x.t;
       // Kept in the recording as well as in the reader, because check_scenes reports a bad first
       // scene after the reader is gone.
       x.r.start_line = x.number;
       // Quoting is part of the syntax: the scene index must be bare and the file path must be
       // quoted, so neither form can be mistaken for the other.
       if (t.size() == 3 && t[1].text == "scene" && !t[2].quoted) {
         long s;
         if (!parse_long(t[2].text, 0, kMaxScene, &s))
           throw x.fail("the first scene is an index from 0 to " + std::to_string(kMaxScene));
         x.r.start_scene = int(s);
       } else if (t.size() == 3 && t[1].text == "file" && t[2].quoted) {
         x.r.start_file = t[2].text;
       } else {
         throw x.fail("expected \"start scene N\" or \"start file \\\"PATH\\\"\"");
       }
     }},
};

// --------------------------------------------------------------------------- a frame's inputs

/// Which lines of one frame count as the same input, given only once.
enum class Once {
  Whole,       ///< the input itself (dt, screen, back, stick)
  PerName,     ///< the input and the word after it: one per touch id, held and pressed keys
  Repeatable,  ///< controls pressed and released by name, as many as the frame had
};

/// An input a frame line can give: "FRAME name ...".
struct FrameInputLine {
  std::string_view name;
  Once once;
  void (*read)(Reader&, FrameInput&);
};

// Controls pressed and released by name: "F press|release \"CONTROL\"".
void read_named(Reader& x, FrameInput& in, bool press) {
  x.need(3, "F press|release \"CONTROL\"");
  if (!x.t[2].quoted) throw x.fail("control names are double-quoted texts");
  in.named.emplace_back(x.t[2].text, press);
}

const FrameInputLine kFrameInputs[] = {
    {"dt", Once::Whole,
     [](Reader& x, FrameInput& in) {
       x.need(3, "F dt SECONDS");
       in.dt = x.frame_dt(2);
     }},
    {"screen", Once::Whole,
     [](Reader& x, FrameInput& in) {
       x.need(4, "F screen W H");
       in.screen = std::make_pair(x.pixels(2), x.pixels(3));
     }},
    {"touch", Once::PerName,
     [](Reader& x, FrameInput& in) {
       const auto& t = x.t;
       long id;
       // The size test comes first because t[2] does not exist on a shorter line.
       if (t.size() < 3 || !parse_long(t[2].text, 0, 1000, &id))
         throw x.fail("touch ids are whole numbers from 0 to 1000");
       // "gone" marks a touch that was carried over from the frame before but is absent from this
       // one, without an ending phase to explain it. It takes no position, hence four words
       // instead of eight.
       if (t.size() == 4 && t[3].text == "gone") return in.gone.push_back(int(id));
       x.need(8, "F touch ID PHASE X Y DX DY");
       Touch touch;
       touch.id = int(id);
       if (!dh::input::phase_from_name(t[3].text, &touch.phase))
         throw x.fail("unknown touch phase '" + t[3].text + "'");
       touch.position = {x.f32(4, "X"), x.f32(5, "Y")};
       touch.delta = {x.f32(6, "DX"), x.f32(7, "DY")};
       in.touches.push_back(touch);
     }},
    {"keys", Once::PerName,
     [](Reader& x, FrameInput& in) {
       const auto& t = x.t;
       if (t.size() < 3 || (t[2].text != "held" && t[2].text != "pressed"))
         throw x.fail("expected \"F keys held \\\"K\\\" ...\" or \"F keys pressed \\\"K\\\" ...\"");
       // No names after "held" is valid and gives an empty set: that is how the recorder writes
       // the release of the last held key. A name repeated on the line collapses into one.
       std::set<std::string> keys;
       for (size_t i = 3; i < t.size(); ++i) {
         if (!t[i].quoted || t[i].text.empty()) throw x.fail("key names are double-quoted texts");
         keys.insert(t[i].text);
       }
       if (t[2].text == "held")
         in.held = std::move(keys);
       else
         in.pressed = std::move(keys);
     }},
    {"back", Once::Whole,
     [](Reader& x, FrameInput& in) {
       x.need(2, "F back");
       in.back = true;
     }},
    {"stick", Once::Whole,
     [](Reader& x, FrameInput& in) {
       if (x.t.size() == 3 && x.t[2].text == "off") {
         // There are two levels of optional here: the outer one says that this frame changes the
         // stick, the inner one whether it has a value. "off" fills the outer with an empty inner,
         // which the replay must tell apart from a frame that does not mention the stick.
         in.stick = std::optional<dh::Vec2>();
       } else {
         x.need(4, "F stick H V  or  F stick off");
         in.stick = std::optional<dh::Vec2>(dh::Vec2{x.f32(2, "H"), x.f32(3, "V")});
       }
     }},
    {"press", Once::Repeatable, [](Reader& x, FrameInput& in) { read_named(x, in, true); }},
    {"release", Once::Repeatable, [](Reader& x, FrameInput& in) { read_named(x, in, false); }},
};

// ---------------------------------------------------------------------- the trailer's lines

/// A line after "end": the outcome, the hash, then the checksum of every line before it.
struct TrailerLine {
  std::string_view name;
  void (*read)(Reader&);
};

// The length is checked as well as the digits, so a shortened value such as "ff" is refused
// instead of being read as a small number.
bool read_hex16(const scenario::Token& t, uint64_t* h) { return t.text.size() == 16 && parse_hex(t.text, h); }

const TrailerLine kTrailerLines[] = {
    {"outcome",
     [](Reader& x) {
       const auto& t = x.t;
       x.once("outcome", &x.outcome_line);
       x.r.outcome_line = x.number;
       long s;
       // -1: a run that ended in a scene file outside the table.
       if (t.size() != 4 || t[1].text != "scene" || !parse_long(t[2].text, -1, kMaxScene, &s) ||
           (t[3].text != "won" && t[3].text != "lost" && t[3].text != "none"))
         throw x.fail("expected \"outcome scene N won|lost|none\"");
       x.r.outcome = {int(s), t[3].text};
     }},
    {"hash",
     [](Reader& x) {
       x.once("hash", &x.hash_line);
       uint64_t h;
       if (x.t.size() != 2 || !read_hex16(x.t[1], &h)) throw x.fail("expected \"hash\" and 16 hex digits");
       // Kept as text because the replay compares it with the text of its own hash; the parsed
       // number serves just to check the digits.
       x.r.hash = x.t[1].text;
     }},
    {"checksum",
     [](Reader& x) {
       uint64_t h;
       if (x.t.size() != 2 || !read_hex16(x.t[1], &h)) throw x.fail("expected \"checksum\" and 16 hex digits");
       if (!x.outcome_line || !x.hash_line) throw x.fail("the outcome and hash lines come before the checksum");
       // At this point the sum holds every earlier line but not this one, since parse() adds a
       // line after its handler has run.
       if (h != x.sum.h)
         throw x.fail(
             "the checksum does not match the lines above: the file was changed after it was recorded "
             "(record it again instead of editing it)");
       // Tells parse() to leave this line out of the sum and to refuse anything but lines without
       // tokens from here on.
       x.part = Part::Done;
     }},
};

template <class Row, size_t N>
const Row* find_row(const Row (&rows)[N], std::string_view name) {
  // A linear search over a small fixed table; the callers turn a null result into an error listing
  // the known names.
  for (const Row& row : rows)
    if (row.name == name) return &row;
  return nullptr;
}

// ------------------------------------------------------------------------------ the parts

void Reader::magic() {
  long v;
  if (t[0].text != kMagic || t.size() != 2 || !parse_long(t[1].text, 0, kMaxFrames, &v))
    throw fail(std::string("not a duelhorde recording (the first line is \"") + kMagic + " " +
               std::to_string(kVersion) + "\")");
  // A well-formed first line with another version number gets its own message, so the user learns
  // that the file is a recording but needs making again.
  if (v != kVersion)
    throw fail("this recording is format version " + std::to_string(v) + "; this duelhorde reads version " +
               std::to_string(kVersion) + " only: record it again with this build");
  part = Part::Header;
}

void Reader::header() {
  const std::string& w0 = t[0].text;
  const HeaderLine* row = find_row(kHeaderLines, w0);
  if (!row) throw fail("unknown header line '" + w0 + "' (known: seed, dt, screen, start)");
  // The repeat check runs before the row's reader, so a second line cannot overwrite the value of
  // the first.
  once(row->name, &(this->*row->seen));
  row->read(*this);
}

void Reader::frame_input() {
  long f;
  if (t[0].quoted || !parse_long(t[0].text, 0, kMaxFrames, &f))
    throw fail("expected a frame number from 0 to " + std::to_string(kMaxFrames) + " or \"end\"");
  // Equal numbers are allowed, since a frame has one line per input, but going back is not: the
  // replay walks the frames with a single forward cursor.
  if (f < last_frame) throw fail("frame " + std::to_string(f) + " comes after frame " + std::to_string(last_frame));
  if (t.size() < 2) throw fail("a frame line names its input after the frame number");
  // The first line of a frame opens its entry and forgets the inputs of the previous one. Later
  // lines with the same number add to that entry, so each frame number has exactly one entry,
  // which keeps the number of its first line for messages.
  if (f != last_frame || r.frames.empty()) {
    frame_inputs.clear();
    r.frames.push_back({});
    r.frames.back().frame = f;
    r.frames.back().line = number;
    last_frame = f;
  }
  const std::string& v = t[1].text;
  const FrameInputLine* row = find_row(kFrameInputs, v);
  // Each input of a frame is one value (a touch's is per touch): written once.
  if (!row || row->once != Once::Repeatable) {
    // The key decides what counts as a repeat. "7 touch 0 ..." and "7 touch 1 ..." give "touch 0"
    // and "touch 1" and may stand together, as may "keys held" and "keys pressed"; two "dt" lines
    // in one frame clash.
    const std::string what = row && row->once == Once::PerName && t.size() >= 3 ? v + " " + t[2].text : v;
    if (!frame_inputs.insert(what).second)
      throw fail("frame " + std::to_string(f) + " has its \"" + what + "\" input twice");
  }
  if (!row) throw fail("unknown input '" + v + "' (known: dt, screen, touch, keys, back, stick, press, release)");
  row->read(*this, r.frames.back());
}

void Reader::end() {
  long n;
  if (t.size() != 2 || !parse_long(t[1].text, 0, kMaxFrames, &n))
    throw fail("expected \"end FRAMES\" with FRAMES a whole number from 0 to " + std::to_string(kMaxFrames));
  // Frames count from 0, so the total must exceed the last frame that has input: input at frame 9
  // needs at least "end 10".
  if (n <= last_frame)
    throw fail("the run ends at frame " + std::to_string(n) + " but has input at frame " + std::to_string(last_frame));
  r.frame_count = n;
  part = Part::Trailer;
}

void Reader::trailer() {
  const TrailerLine* row = find_row(kTrailerLines, t[0].text);
  if (!row) throw fail("unknown line '" + t[0].text + "' after the end (known: outcome, hash, checksum)");
  row->read(*this);
}

}  // namespace

Recording parse(const std::string& text, const std::string& file) {
  Recording rec;
  rec.file = file;
  Reader x(rec, file);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    const std::string line = text.substr(pos, nl - pos);
    // The checksum takes the raw bytes with their newline, matching what Recorder::put adds for
    // each line. A last line without a newline is summed without one.
    const std::string_view raw(text.data() + pos, std::min(nl + 1, text.size()) - pos);
    pos = nl + 1;
    ++x.number;
    try {
      x.t = scenario::tokenize(line);
    } catch (const std::exception& e) {
      throw x.fail(e.what());
    }
    // Checked before anything else so that blank lines after the checksum are accepted and any
    // other content is refused.
    if (x.part == Part::Done) {
      if (!x.t.empty()) throw x.fail("nothing may follow the checksum line");
      continue;
    }
    const auto& t = x.t;
    if (t.empty()) {
      // Lines without tokens still belong to the checksum, so adding or removing a blank line
      // above it is detected as a change.
      x.sum.chars(raw);
      continue;
    }
    switch (x.part) {
      case Part::Magic:
        x.magic();
        break;
      case Part::Header:
        // Header lines start with a word; the first frame line with its number.
        if (!t[0].quoted && !std::isdigit(uint8_t(t[0].text[0])) && t[0].text != "end") {
          x.header();
          break;
        }
        // Tested at the first line that is not a header line, when all four values must be known.
        // That same line then falls through to be read as a frame line or as "end".
        if (!(x.seed_line && x.dt_line && x.screen_line && x.start_line))
          throw x.fail("the header needs its seed, dt, screen and start lines before the first frame");
        x.part = Part::Frames;
        [[fallthrough]];
      case Part::Frames:
        if (t[0].text != "end")
          x.frame_input();
        else
          x.end();
        break;
      case Part::Trailer:
        x.trailer();
        break;
      case Part::Done:
        break;
    }
    if (x.part != Part::Done) x.sum.chars(raw);
  }
  if (x.part == Part::Magic) throw FormatError(file + ":1: the file is empty: not a duelhorde recording");
  // A complete recording always ends in Done, so stopping anywhere else means that lines are
  // missing. The message names the checksum if "end" was reached, and "end" otherwise.
  if (x.part != Part::Done)
    throw FormatError(file + ":" + std::to_string(x.number) + ": the recording stops here without " +
                      (x.part == Part::Trailer ? "its checksum line" : "its \"end\" line") +
                      ": it is truncated (was the run that wrote it stopped?)");
  return rec;
}

Recording read_file(const std::string& path) {
  // Bounded like every other input: a huge or sparse file is refused before it is read.
  std::string text, why;
  if (!dh::engine::read_input_file(path, dh::engine::kMaxTextFileBytes, &text, &why))
    throw FormatError(path + ": cannot read: " + why);
  return parse(text, path);
}

void check_scenes(const Recording& r, const dh::engine::World& w) {
  // This check is separate from parse() because it needs a world with its scene table loaded,
  // while parsing needs just the text.
  const auto known = [&](int scene) { return w.scene_files().count(scene) > 0; };
  if (r.start_file.empty() && !known(r.start_scene))
    throw FormatError(r.file + ":" + std::to_string(r.start_line) + ": the first scene " +
                      std::to_string(r.start_scene) + " is not in the scene table");
  // An index of -1 stands for a scene file outside the table, so there is nothing to look up.
  if (r.outcome.scene != -1 && !known(r.outcome.scene))
    throw FormatError(r.file + ":" + std::to_string(r.outcome_line) + ": the outcome's scene " +
                      std::to_string(r.outcome.scene) + " is not in the scene table");
}

void check_recordable(const scenario::Script& s) {
  // These verbs change the game without passing through input, so a replay would lack their effect
  // and drift from the recorded run. The first such command in the script is reported with its
  // line.
  static const char* const writes[] = {"set", "place", "call", "contact", "spawn", "draws"};
  for (auto& c : s.commands)
    for (auto* w : writes)
      if (c.verb == w)
        throw FormatError(s.file + ":" + std::to_string(c.line) + ": --record: \"" + c.verb +
                          "\" writes game state, and a recording holds only input; record a scenario "
                          "that plays through touches, keys, controls and the stick");
}

// ================================================================================== writing

Recorder::Recorder(const std::string& path) : path_(path), out_(file_.stream()), sum_(Fnv{}.h) {
  std::string why;
  if (!file_.open(path, &why)) throw FormatError("--record: cannot write " + path + ": " + why);
}

Recorder::~Recorder() {
  // A run that never finished leaves the target as it was: its temporary file goes.
  if (rt_) {
    // The callbacks hold a pointer to this recorder and would dangle if they stayed installed.
    // After finish() rt_ is null and there is nothing left to detach.
    rt_->input_settled = nullptr;
    if (auto* c = rt_->world().system<dh::engine::ControlsSystem>()) c->on_named = nullptr;
  }
}

void Recorder::put(const std::string& line) {
  // The running sum is stored as a plain number, so the hasher is rebuilt from it for each line
  // and its new state saved back. Every line above the checksum has to go through here, or the
  // reader's sum will not match.
  Fnv f{sum_};
  f.chars(line);
  f.chars("\n");
  sum_ = f.h;
  out_ << line << "\n";
}

void Recorder::begin(dh::engine::Runtime& rt, const std::string& start_file) {
  rt_ = &rt;
  dh::engine::World& w = rt.world();
  // The frame time, screen size and stick read here are the starting values that frame() compares
  // against, since it writes differences and not whole states.
  dt_ = rt.options().dt;
  width_ = w.screen_width();
  height_ = w.screen_height();
  stick_ = w.stick;
  put(std::string(kMagic) + " " + std::to_string(kVersion));
  put("# duelhorde --record: each line below the header is \"FRAME INPUT ...\"; see the README");
  put("seed " + std::to_string(rt.options().seed));
  put("dt " + num(dt_));
  put("screen " + std::to_string(width_) + " " + std::to_string(height_));
  put(start_file.empty() ? "start scene " + std::to_string(w.scene_index()) : "start file " + quote(start_file));
  rt.input_settled = [this](float dt) { frame(*rt_, dt); };
  // Named presses and releases are collected as they happen and written by the next call of
  // frame(), which gives them their frame number.
  if (auto* c = w.system<dh::engine::ControlsSystem>())
    c->on_named = [this](std::string_view name, bool down) { named_.emplace_back(std::string(name), down); };
}

void Recorder::frame(dh::engine::Runtime& rt, float dt) {
  dh::engine::World& w = rt.world();
  const dh::engine::InputState& in = w.input();
  tracker_.see(w.scene_index());
  // The number advances on every call, even when the frame has nothing to write; the total later
  // becomes the "end" line.
  const std::string f = std::to_string(frames_++) + " ";
  // dt_ stays at the header's value, so each frame that differs writes its own time. With a header
  // of 0.02, a single slow frame 40 gives "40 dt 0.05" and frame 41 needs no line. The replay
  // likewise returns to the header's time each frame, whereas screen size lasts until changed.
  if (dt != dt_) put(f + "dt " + num(dt));
  if (w.screen_width() != width_ || w.screen_height() != height_) {
    width_ = w.screen_width();
    height_ = w.screen_height();
    put(f + "screen " + std::to_string(width_) + " " + std::to_string(height_));
  }
  // This is what the replay will assume without any line, so just the departures from it are
  // written: touches that vanished first, then those that are new or different.
  const std::vector<Touch> carried = aged(touches_);
  for (const Touch& x : carried)
    if (!in.find_touch(x.id)) put(f + "touch " + std::to_string(x.id) + " gone");
  for (const Touch& x : in.touches()) {
    auto it = std::find_if(carried.begin(), carried.end(), [&](const Touch& c) { return c.id == x.id; });
    if (it == carried.end() || !same(*it, x))
      put(f + "touch " + std::to_string(x.id) + " " + std::string(dh::input::phase_name(x.phase)) + " " +
          num(x.position.x) + " " + num(x.position.y) + " " + num(x.delta.x) + " " + num(x.delta.y));
  }
  touches_ = in.touches();
  auto keys = [&](const char* what, const std::set<std::string>& k) {
    std::string line = f + "keys " + what;
    for (auto& name : k) line += " " + quote(name);
    put(line);
  };
  // Held keys persist in the replay until another "held" line, so they are written on change.
  // Pressed keys last one frame there and are written whenever there are some.
  if (in.held_keys() != held_) {
    held_ = in.held_keys();
    keys("held", held_);
  }
  if (!in.pressed_keys().empty()) keys("pressed", in.pressed_keys());
  if (in.back_pressed()) put(f + "back");
  if (w.stick != stick_) {
    stick_ = w.stick;
    put(stick_ ? f + "stick " + num(stick_->x) + " " + num(stick_->y) : f + "stick off");
  }
  // Written in the order the calls came, repeats included, because the replay makes the same calls
  // in the same order.
  for (auto& [name, down] : named_) put(f + (down ? "press " : "release ") + quote(name));
  named_.clear();
}

std::string Recorder::finish(dh::engine::Runtime& rt, std::string* why) {
  // The hooks come off first, so no further frame or named control can add lines while the trailer
  // is being written.
  rt.input_settled = nullptr;
  if (auto* c = rt.world().system<dh::engine::ControlsSystem>()) c->on_named = nullptr;
  rt_ = nullptr;
  const dh::engine::World& w = rt.world();
  // The last frame may have changed the scene after its input settled, so the tracker looks once
  // more before the outcome is taken.
  tracker_.see(w.scene_index());
  const std::string hash = dh::engine::hash_hex(dh::engine::state_hash(w));
  put("end " + std::to_string(frames_));
  put("outcome " + to_string(tracker_.outcome(w)));
  put("hash " + hash);
  // Written straight to the stream and not through put(), because the sum covers the lines above
  // and cannot include its own.
  out_ << "checksum " << dh::engine::hash_hex(sum_) << "\n";
  why->clear();
  // A failed commit always leaves a reason, so the caller can take an empty text as success.
  if (!file_.commit(why) && why->empty()) *why = "the write failed";
  return hash;
}

// ================================================================================== replaying

int replay(const Recording& r, dh::engine::Runtime& rt, std::string* hash) {
  dh::engine::World& w = rt.world();
  OutcomeTracker tracker;
  std::vector<Touch> touches;
  std::set<std::string> held;
  std::optional<dh::Vec2> stick;
  int width = r.width, height = r.height;
  // Index of the next recorded frame not yet played. Because frame numbers in the list strictly
  // rise, one comparison per frame is enough to find whether the current one has input.
  size_t next = 0;
  std::string diverged;
  long frame = 0;
  for (; frame < r.frame_count; ++frame) {
    const bool running = rt.frame([&] {
      tracker.see(w.scene_index());
      const FrameInput* in = next < r.frames.size() && r.frames[next].frame == frame ? &r.frames[next++] : nullptr;
      std::vector<Touch> now = aged(touches);
      // Pressed keys, back and the frame time start afresh each frame, while touches, held keys,
      // stick and screen size live outside the loop and carry over.
      std::set<std::string> pressed;
      bool back = false;
      float dt = r.dt;
      if (in) {
        if (in->dt) dt = *in->dt;
        if (in->screen) std::tie(width, height) = *in->screen;
        for (int id : in->gone) std::erase_if(now, [id](const Touch& t) { return t.id == id; });
        for (const Touch& t : in->touches) {
          // A recorded touch replaces the carried one with the same id; without the removal that
          // finger would be present twice.
          std::erase_if(now, [&](const Touch& x) { return x.id == t.id; });
          now.push_back(t);
        }
        if (in->held) held = *in->held;
        pressed = in->pressed;
        back = in->back;
        if (in->stick) stick = *in->stick;
      }
      // Copied before the move below, since the next frame ages this list.
      touches = now;
      w.input().restore(std::move(now), held, pressed, back);
      w.set_screen(width, height);
      w.stick = stick;
      rt.override_next_dt(dt);
      if (in) {
        // Named controls are replayed after the input, screen and stick are in place. One that
        // cannot be pressed or released means the game is no longer where the recording was, so
        // the replay stops there.
        auto* controls = w.system<dh::engine::ControlsSystem>();
        for (auto& [name, down] : in->named)
          if (!controls || !(down ? controls->press(name) : controls->release(name))) {
            diverged = r.file + ":" + std::to_string(in->line) + ": the replay diverged at frame " +
                       std::to_string(frame) + ": scene " + std::to_string(w.scene_index()) +
                       " has no on-screen control named '" + name + "'";
            return false;
          }
      }
      return true;
    });
    if (!diverged.empty()) break;
    if (!running) {
      // The frame in which the game quit counts as played, so quitting in the very last recorded
      // frame does not produce the early-quit message below.
      ++frame;
      break;
    }
  }
  tracker.see(w.scene_index());
  *hash = dh::engine::hash_hex(dh::engine::state_hash(w));
  if (!diverged.empty()) {
    std::cerr << diverged << "\n";
    return 2;
  }
  // Quitting early is reported but does not decide the status; the comparison of outcomes below
  // does.
  if (frame < r.frame_count)
    std::cerr << r.file << ": the game quit at frame " << frame << "; the recorded run went on to frame "
              << r.frame_count << "\n";
  const Outcome got = tracker.outcome(w);
  if (!(got == r.outcome)) {
    std::cerr << r.file << ": the replay ended in " << to_string(got) << "; the recording ended in "
              << to_string(r.outcome) << "\n";
    return 1;
  }
  // A different hash with the same outcome is a note and still returns 0. The statuses are 0 for
  // the same outcome, 1 for a different one and 2 for a replay that could not follow its input.
  if (*hash != r.hash)
    std::cerr << r.file << ": note: the state hash " << *hash << " differs from the recorded " << r.hash
              << " (same outcome: the game now plays this input a little differently)\n";
  return 0;
}

}  // namespace record
