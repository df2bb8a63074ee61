// Scenarios. Sections, in order:
//   tokens     a line split into words and quoted texts
//   values     numbers, typed shared-field values, the comparison operators
//   runner     what the commands act on: objects, touches, swipes, follow-ups, the tally
//   verbs      one row per command and one per kind of expect: how it is written, what is
//              checked when the file is read, what it does at its frame
//   parse      a file read line by line through the rows (parse, parse_file)
//   run        commands at their frames, then the expects the run never reached (run)

#include "scenario.h"

#include <cfloat>
#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string_view>

#include "engine/controls/controls_system.h"
#include "engine/io/input_file.h"
#include "engine/io/strict_values.h"
#include "engine/runtime.h"
#include "engine/window/window_input.h"
#include "platform/animator.h"
#include "platform/catalogue.h"
#include "platform/scene.h"
#include "platform/text_label.h"

namespace scenario {

using dh::Object;
using dh::Vec2;
using dh::Vec3;

// =================================================================================== tokens

std::vector<Token> tokenize(const std::string& line) {
  // Splits by the character that starts each token: a blank is skipped, # ends the line, a quote
  // opens a quoted text, and the rest is a bare word. For example, click "Play 1" # go gives the
  // bare word click and the quoted text Play 1. A blank or comment-only line gives an empty list,
  // which parse() skips.
  std::vector<Token> out;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      // A # starts a comment only where a token could start. Inside a bare word or a quoted text
      // it is an ordinary character, so a#b stays one word.
      break;
    } else if (c == '"') {
      Token t{"", true};
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          t.text += line[i + 1];
          i += 2;
        } else if (line[i] == '"') {
          ++i;
          closed = true;
          break;
        } else {
          t.text += line[i++];
        }
      }
      if (!closed) throw ParseError("a quoted text has no closing \"");
      out.push_back(std::move(t));
    } else {
      // A bare word runs to the next blank, so a quote in its middle does not start a quoted text
      // but becomes part of the word.
      Token t;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') t.text += line[i++];
      out.push_back(std::move(t));
    }
  }
  return out;
}

namespace {

// =================================================================================== values

using Args = std::vector<Token>;

// Frame numbers and frame counts: from 0 (or 1) to this, so a frame plus a count never
// overflows and a run stays within what --frames can ask for.
constexpr long kMaxFrame = 2147483647;

bool parse_long(const std::string& s, long lo, long hi, long* out) {
  const auto v = dh::engine::parse_whole(s, lo, hi);
  // *out is written only on success. A refused number leaves the caller's variable untouched.
  if (v) *out = long(*v);
  return v.has_value();
}

// Every number of a command ends up in a float (positions, axes, draws, tolerances): it
// must be finite there.
bool is_number(const Token& t) { return !t.quoted && dh::engine::parse_float(t.text).has_value(); }

// A word the language gives a meaning to, written bare: a quoted "quit" is a text, not the word.
bool is_word(const Token& t, std::string_view word) { return !t.quoted && t.text == word; }

// A value token typed for a shared field.
state::Value typed_value(const Token& t, state::Type type) {
  // Builds the error but leaves the throw to each case. A quoted token is shown with its quotes,
  // because "5" and 5 are different values here and the message would otherwise seem to refuse a
  // good number.
  const auto bad = [&](const char* want) {
    return ParseError(std::string("expected ") + want + " for a " + std::string(state::type_name(type)) +
                      " field, got " + (t.quoted ? "\"" + t.text + "\"" : t.text));
  };
  long n;
  std::optional<float> f;
  std::optional<double> d;
  switch (type) {
    case state::Type::Bool:
      if (t.quoted || (t.text != "true" && t.text != "false")) throw bad("true or false");
      return t.text == "true";
    case state::Type::Int:
      if (t.quoted || !parse_long(t.text, INT32_MIN, INT32_MAX, &n)) throw bad("an integer");
      return int(n);
    case state::Type::Float:
      // The quoted test comes first, then the parse result is stored in f and tested in the same
      // condition, so f holds a value when it is returned.
      if (t.quoted || !(f = dh::engine::parse_float(t.text))) throw bad("a number within a float's range");
      return *f;
    case state::Type::Double:
      if (t.quoted || !(d = dh::engine::parse_real(t.text, -DBL_MAX, DBL_MAX))) throw bad("a number");
      return *d;
    case state::Type::Text:
      if (!t.quoted) throw bad("a double-quoted text");
      return t.text;
  }
  // Every case above returns or throws, so this is reached only with a type outside the five
  // listed.
  throw bad("a value");
}

const char* const kOps[] = {"==", "!=", "<", "<=", ">", ">="};
bool is_op(const std::string& s) {
  for (auto* o : kOps)
    if (s == o) return true;
  return false;
}

// The checks a command's arguments go through when the file is read.
void need_count(const Args& a, size_t n, std::string_view usage) {
  if (a.size() != n) throw ParseError("usage: " + std::string(usage));
}
void need_number(const Args& a, size_t i, const char* what) {
  if (i >= a.size() || !is_number(a[i])) throw ParseError(std::string("expected a number for ") + what);
}
// A tolerance below 0 would fail every comparison, reported later as a wrong value.
void need_tolerance(const Args& a, size_t i) {
  need_number(a, i, "TOLERANCE");
  // need_number has just shown that the text parses, so the optional can be dereferenced. The
  // order of these two lines matters.
  if (*dh::engine::parse_float(a[i].text) < 0) throw ParseError("a tolerance is 0 or more, got " + a[i].text);
}
void need_word(const Args& a, size_t i, const char* what) {
  if (i >= a.size() || a[i].text.empty()) throw ParseError(std::string("expected ") + what);
}
void need_op(const Args& a, size_t i) {
  if (i >= a.size() || !is_op(a[i].text)) throw ParseError("expected one of == != < <= > >=");
}
void need_quoted(const Args& a, size_t i, const char* what) {
  // Indexes without a range test: callers must have had their argument count checked first, which
  // need_count does from the arity in the tables. The same holds for need_equality.
  if (!a[i].quoted) throw ParseError(std::string("the ") + what + " is a double-quoted text");
}
void need_equality(const Args& a, size_t i, const char* message) {
  if (a[i].text != "==" && a[i].text != "!=") throw ParseError(message);
}

// =================================================================================== runner

struct Runner {
  // The runner keeps references to the script and the runtime, and pointers to the script's
  // commands, so both must outlive it and the command list must not change during a run.
  const Script& script;
  dh::engine::Runtime& rt;
  dh::engine::World& w;
  // Keyed by the frame in which they must run. run() calls a frame's entries before its new
  // commands, and does not end by itself while any are left.
  std::map<long, std::vector<std::function<void()>>> later;  // follow-ups: tap and click ends, key releases
  std::vector<const Command*> pending;                       // expects not yet run
  int passed = 0, failed = 0;
  // Position in the whole log, counted from its first line and not from the first line still kept,
  // where the next expect log starts to search.
  uint64_t log_cursor = 0;
  bool ended = false;
  // Owned here until the run is over, so an object handed to a contact handler is still alive
  // after the contact command returns.
  std::vector<std::unique_ptr<Object>> stand_ins;

  Runner(const Script& s, dh::engine::Runtime& r) : script(s), rt(r), w(r.world()) {}

  void fail(const Command& c, const std::string& saw) {
    // A failure is counted and printed and the run goes on, so one run can report several.
    // Commands that find no target, such as a click with no matching button, come here too and
    // weigh in the tally like a failed expect.
    ++failed;
    std::cout << script.file << ":" << c.line << ": FAILED: " << c.source << "\n    " << saw << "\n";
  }
  void pass() { ++passed; }
  void judge(const Command& c, bool ok, const std::string& saw) { ok ? pass() : fail(c, saw); }

  Object* object(const Command& c, const std::string& path) {
    Object* o = w.resolve(path);
    // The failure is counted here. A caller that gets null just returns, since a second fail()
    // would count the same command twice.
    if (!o) fail(c, "no object at '" + path + "'");
    return o;
  }

  static bool compare(double a, const std::string& op, double b) {
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    // The operator passed is_op when the file was read, so what is left here is >=.
    return a >= b;
  }

  // Brings the numeric types and bool to one type for compare(): true is 1 and false is 0. A text
  // has no number and gives 0, which is why run_field_expect compares texts by themselves in the
  // FIELD OP VALUE form.
  static double as_double(const state::Value& v) {
    if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (auto* i = std::get_if<int>(&v)) return *i;
    if (auto* f = std::get_if<float>(&v)) return *f;
    if (auto* d = std::get_if<double>(&v)) return *d;
    return 0;
  }

  // Checked when the file was parsed.
  static double num(const Token& t) { return dh::engine::parse_real(t.text, -DBL_MAX, DBL_MAX).value_or(0); }
  static float numf(const Token& t) { return float(num(t)); }
  static long whole(const Token& t) { return long(dh::engine::parse_whole(t.text, 0, kMaxFrame).value_or(0)); }

  // A swipe under way: its moves are made frame by frame as it runs, so a swipe over a
  // billion frames costs nothing until those frames are played (and --frames can stop it).
  struct Swipe {
    // start is the frame of the swipe command itself, where the touch began, and frames is at
    // least 1, as checked at parse, so the division in advance_swipes never divides by zero.
    long start, frames;
    Vec2 from, to;
  };
  std::vector<Swipe> swipes;

  // Places each swipe by the frames gone since its start. With swipe 0 0 100 0 4 at frame 10, the
  // command sends the start at x 0, this sends moves to 25, 50 and 75 at frames 11 to 13, and
  // frame 14 ends the touch at 100. A swipe of 1 frame begins and then ends with no move between.
  void advance_swipes(long frame) {
    for (const Swipe& s : swipes) {
      const long i = frame - s.start;
      if (i <= 0) continue;
      if (i < s.frames)
        touch(0, dh::input::Phase::Moved, s.from + (s.to - s.from) * (float(i) / float(s.frames)));
      else
        touch(0, dh::input::Phase::Ended, s.to);
    }
    // The same condition as the branch that sent the end, so a swipe is dropped in the frame in
    // which it ended. Left in the list, it would send another end every frame and keep run() from
    // stopping.
    std::erase_if(swipes, [frame](const Swipe& s) { return frame - s.start >= s.frames; });
  }

  // Touch positions are screen pixels, y up; a GUI centre comes in y down.
  void touch(int id, dh::input::Phase p, Vec2 at) { w.input().touch(id, p, at); }

  // Touch 0 goes down now and comes up at the next frame, at the same point.
  void tap(Vec2 at, long frame) {
    touch(0, dh::input::Phase::Began, at);
    // The point is copied into the follow-up, which runs a frame later when the caller's value is
    // gone. Splitting the two phases over two frames lets the game see the touch down before it
    // comes up.
    later[frame + 1].push_back([this, at] { touch(0, dh::input::Phase::Ended, at); });
  }
};

// =================================================================================== verbs

using dh::input::Phase;

/// One kind of expect, named by the word after "expect".
struct ExpectKind {
  std::string_view name;
  bool bare_only;          ///< a quoted name is a shared field's, not this kind's
  std::string_view usage;  ///< "expect ..." as written
  int arity;               ///< tokens after "expect", the name included; -1: the check counts them
  void (*check)(const Args&);
  void (*run)(Runner&, const Command&);
};

// expect position PATH x|y|z ~ VALUE TOLERANCE, or x|y|z OP VALUE: its own forms, one message.
void check_position(const Args& a) {
  const bool axis = a.size() >= 3 && (a[2].text == "x" || a[2].text == "y" || a[2].text == "z");
  // The two forms differ in length, 6 tokens with ~ and 5 with an operator, and the run step
  // relies on this: it tells them apart by the count alone.
  const bool near = a.size() == 6 && a[3].text == "~" && is_number(a[4]) && is_number(a[5]);
  const bool op = a.size() == 5 && is_op(a[3].text) && is_number(a[4]);
  if (!axis || !(near || op))
    throw ParseError("usage: expect position PATH x|y|z ~ VALUE TOLERANCE  (or x|y|z OP VALUE)");
  if (near && *dh::engine::parse_float(a[5].text) < 0) throw ParseError("a tolerance is 0 or more, got " + a[5].text);
}

// In both functions of a row, argument 0 is the kind's own name, so its operands start at 1 and
// the arity counts the name. A check runs at parse and throws; a run function trusts what was
// checked and reports through judge, pass or fail.
const ExpectKind kExpectKinds[] = {
    {"quit", true, "expect quit", 1, [](const Args&) {},
     [](Runner& r, const Command& c) { r.judge(c, r.w.quit_requested(), "the game has not quit"); }},
    {"scene", true, "expect scene == N", 3,
     [](const Args& a) {
       need_op(a, 1);
       need_number(a, 2, "N");
     },
     [](Runner& r, const Command& c) {
       const int now = r.w.scene_index();
       r.judge(c, Runner::compare(now, c.args[1].text, Runner::num(c.args[2])), "scene is " + std::to_string(now));
     }},
    {"log", true, "expect log \"TEXT\"", 2, [](const Args& a) { need_quoted(a, 1, "log text"); },
     [](Runner& r, const Command& c) {
       const auto& log = r.w.log();
       const auto& lines = log.lines();
       const uint64_t first = log.first_kept();
       for (uint64_t i = std::max(r.log_cursor, first); i < log.total(); ++i)
         if (lines[size_t(i - first)].find(c.args[1].text) != std::string::npos) {
           // The next expect log must match a later line, so a series of them tests order. When
           // nothing matches, the cursor stays and the next one searches the same lines again.
           r.log_cursor = i + 1;
           return r.pass();
         }
       const std::string last = lines.empty() ? std::string("(no log lines)") : "last line: \"" + lines.back() + "\"";
       r.fail(c, "no log line containing \"" + c.args[1].text + "\" since the previous expect log; " + last);
     }},
    {"logcount", true, "expect logcount \"TEXT\" == N", 4,
     [](const Args& a) {
       need_quoted(a, 1, "log text");
       need_op(a, 2);
       need_number(a, 3, "N");
     },
     [](Runner& r, const Command& c) {
       // run() asks the log to watch this text before the first frame, and the count depends on
       // that. Unlike expect log, this neither reads nor moves the cursor.
       const double n = double(r.w.log().count(c.args[1].text));
       r.judge(c, Runner::compare(n, c.args[2].text, Runner::num(c.args[3])), "count is " + std::to_string(long(n)));
     }},
    {"label", false, "expect label PATH == \"TEXT\"", 4,
     [](const Args& a) {
       need_equality(a, 2, "labels compare with == or !=");
       need_quoted(a, 3, "label text");
     },
     [](Runner& r, const Command& c) {
       Object* o = r.object(c, c.args[1].text);
       if (!o) return;
       auto* l = o->find<dh::TextLabel>();
       if (!l) return r.fail(c, "'" + c.args[1].text + "' has no text label");
       // Comparing the equality with "is the operator ==" serves both operators. A label reading A
       // tested with != "B" gives false == false, which passes. The active row and text fields use
       // the same form.
       r.judge(c, (l->text == c.args[3].text) == (c.args[2].text == "=="), "label reads \"" + l->text + "\"");
     }},
    {"anim", false, "expect anim PATH PARAMETER == N", 5,
     [](const Args& a) {
       need_op(a, 3);
       need_number(a, 4, "N");
     },
     [](Runner& r, const Command& c) {
       Object* o = r.object(c, c.args[1].text);
       if (!o) return;
       auto* an = o->find<dh::Animator>();
       if (!an) return r.fail(c, "'" + c.args[1].text + "' has no animator");
       const int v = an->get_int(c.args[2].text);
       r.judge(c, Runner::compare(v, c.args[3].text, Runner::num(c.args[4])),
               c.args[2].text + " is " + std::to_string(v));
     }},
    {"active", false, "expect active PATH == true|false", 4,
     [](const Args& a) {
       need_equality(a, 2, "active compares with == or !=");
       if (a[3].text != "true" && a[3].text != "false") throw ParseError("expected true or false");
     },
     [](Runner& r, const Command& c) {
       Object* o = r.object(c, c.args[1].text);
       if (!o) return;
       const bool want = c.args[3].text == "true";
       r.judge(c, (o->active() == want) == (c.args[2].text == "=="),
               std::string("active is ") + (o->active() ? "true" : "false"));
     }},
    {"count", false, "expect count \"NAME\" == N", 4,
     [](const Args& a) {
       need_op(a, 2);
       need_number(a, 3, "N");
     },
     [](Runner& r, const Command& c) {
       long n = 0;
       // Counts exact name matches. Finding none is a count of 0 and not a failure by itself, so
       // expect count "Enemy" == 0 can test that something is gone.
       for (Object* o : r.w.objects()) n += o->name() == c.args[1].text;
       r.judge(c, Runner::compare(double(n), c.args[2].text, Runner::num(c.args[3])), "count is " + std::to_string(n));
     }},
    {"position", true, "", -1, check_position,
     [](Runner& r, const Command& c) {
       const auto& a = c.args;
       Object* o = r.object(c, a[1].text);
       if (!o) return;
       const Vec3 p = o->world_position();
       const float v = a[2].text == "x" ? p.x : a[2].text == "y" ? p.y : p.z;
       std::ostringstream saw;
       saw << a[2].text << " is " << v;
       // Six tokens mean the ~ form, whose bounds are included: ~ 2 0.5 accepts 1.5 to 2.5.
       const bool ok = a.size() == 6 ? std::abs(double(v) - Runner::num(a[4])) <= Runner::num(a[5])
                                     : Runner::compare(v, a[3].text, Runner::num(a[4]));
       r.judge(c, ok, saw.str());
     }},
};

const ExpectKind* find_expect_kind(const Token& t) {
  // A quoted name passes over the rows marked bare_only and ends up as a shared field, so expect
  // "scene" == 3 reads a field called scene while the bare word asks for the scene index. Used at
  // parse and again at the run, so both pick the same row.
  for (const ExpectKind& k : kExpectKinds)
    if (t.text == k.name && !(k.bare_only && t.quoted)) return &k;
  return nullptr;
}

// Any other expect names a shared field: FIELD OP VALUE [~ TOL]  or  FIELD ~ VALUE TOL.
void check_field_expect(Command& c) {
  const auto& a = c.args;
  const state::Field* f = state::find(a[0].text);
  if (!f) throw ParseError("unknown shared field '" + a[0].text + "'");
  if (a.size() == 4 && a[1].text == "~") {
    need_number(a, 2, "VALUE");
    need_tolerance(a, 3);
    // With ~ the value may have a fraction even where the field is an integer, so it is typed as a
    // float, or as a double for a double field to keep its precision.
    c.value = typed_value(a[2], f->type == state::Type::Double ? state::Type::Double : state::Type::Float);
  } else if (a.size() == 3 || (a.size() == 5 && a[3].text == "~")) {
    need_op(a, 1);
    if (a.size() == 5) need_tolerance(a, 4);
    // Typing the value as the field's own type makes exact comparison work: for a float field, 0.1
    // becomes the same float that the game stores, where a double 0.1 would differ from it.
    c.value = typed_value(a[2], f->type);
    if ((f->type == state::Type::Bool || f->type == state::Type::Text) && a[1].text != "==" && a[1].text != "!=")
      throw ParseError("bools and texts compare with == or !=");
  } else {
    throw ParseError("usage: expect FIELD OP VALUE [~ TOLERANCE]");
  }
}

void run_field_expect(Runner& r, const Command& c) {
  const auto& a = c.args;
  const state::Value now = state::get(a[0].text);
  const std::string seen = a[0].text + " is " + state::to_string(now);
  // c.value was filled by check_field_expect at parse, so it can be dereferenced. The token count
  // then tells the forms apart: 4 for FIELD ~ VALUE TOL, 5 for an operator with a tolerance, 3 for
  // an operator alone.
  const double have = Runner::as_double(now), want = Runner::as_double(*c.value);
  if (a.size() == 4) return r.judge(c, std::abs(have - want) <= Runner::num(a[3]), seen);
  if (a.size() == 5)
    return r.judge(
        c, a[1].text == "==" ? std::abs(have - want) <= Runner::num(a[4]) : Runner::compare(have, a[1].text, want),
        seen);
  if (std::holds_alternative<std::string>(now)) {
    const bool eq = std::get<std::string>(now) == std::get<std::string>(*c.value);
    return r.judge(c, eq == (a[1].text == "=="), seen);
  }
  r.judge(c, Runner::compare(have, a[1].text, want), seen);
}

void check_expect(Command& c) {
  const auto& a = c.args;
  if (a.empty()) throw ParseError("usage: expect ...");
  const ExpectKind* k = find_expect_kind(a[0]);
  if (!k) return check_field_expect(c);
  // The count is tested before the kind's own check, because those checks index their arguments
  // directly.
  if (k->arity >= 0) need_count(a, size_t(k->arity), k->usage);
  k->check(a);
}

void run_expect(Runner& r, const Command& c, long) {
  // Taken off the list before it is judged, so what remains after the run is what never ran. The
  // match is by address, so c must be the script's own command and not a copy.
  std::erase(r.pending, &c);
  if (const ExpectKind* k = find_expect_kind(c.args[0]))
    k->run(r, c);
  else
    run_field_expect(r, c);
}

/// One command of the language.
struct Verb {
  std::string_view name;
  std::string_view usage;  ///< as written; shown when the count of arguments is wrong
  int arity;               ///< arguments after the name; -1: the check counts them
  // Runs at parse and may change the command: set and expect store their typed value in it. The
  // run function gets it const, so a script is not altered by being run.
  void (*check)(Command&);
  void (*run)(Runner&, const Command&, long frame);
  /// Frames after its own that the command still acts in (its follow-ups); null: none.
  long (*lasts)(const Command&) = nullptr;
};

// For commands whose release comes at the next frame. run() adds this to the command's frame to
// know how long it must keep playing.
long one_more_frame(const Command&) { return 1; }

// place PATH X Y Z (each coordinate a number or _), or place PATH near OTHER DX DY DZ.
void check_place(Command& c) {
  const auto& a = c.args;
  if (a.size() == 6 && a[1].text == "near") {
    // Starts at 3 because argument 2 is the other object's path. Whether the objects exist is
    // found out when the command runs, since the scene may differ by then.
    for (size_t i = 3; i < 6; ++i) need_number(a, i, "an offset");
  } else {
    need_count(a, 4, "place PATH X Y Z  or  place PATH near OTHER DX DY DZ");
    for (size_t i = 1; i < 4; ++i)
      if (a[i].text != "_") need_number(a, i, "a coordinate (or _)");
  }
}

void run_place(Runner& r, const Command& c, long) {
  const auto& a = c.args;
  Object* o = r.object(c, a[0].text);
  if (!o) return;
  if (a.size() == 6 && a[1].text == "near") {
    Object* other = r.object(c, a[2].text);
    if (!other) return;
    o->set_world_position(other->world_position() + Vec3{Runner::numf(a[3]), Runner::numf(a[4]), Runner::numf(a[5])});
  } else {
    // Starts from the present position so that _ leaves a coordinate alone: place Hero _ 3 _
    // changes y and keeps x and z.
    Vec3 p = o->world_position();
    if (a[1].text != "_") p.x = Runner::numf(a[1]);
    if (a[2].text != "_") p.y = Runner::numf(a[2]);
    if (a[3].text != "_") p.z = Runner::numf(a[3]);
    o->set_world_position(p);
  }
}

void press_or_release(Runner& r, const Command& c, bool press) {
  // The scene may have no controls system, which gives null. That counts as a failed command, as
  // an unknown control name does.
  auto* controls = r.w.system<dh::engine::ControlsSystem>();
  const bool ok = controls && (press ? controls->press(c.args[0].text) : controls->release(c.args[0].text));
  if (!ok) r.fail(c, "no on-screen control named '" + c.args[0].text + "' in this scene");
}

// parse() and run() both look commands up here, so a new row is enough to add one. An arity of -1
// leaves the count to the row's check, which then gives its own usage message.
const Verb kVerbs[] = {
    {"touch", "touch ID began|moved|stationary|ended|cancelled X Y", 4,
     [](Command& c) {
       const auto& a = c.args;
       long id;
       // tap, click and swipe all use touch 0, so a script that holds a touch during one of them
       // needs another id for it.
       if (!parse_long(a[0].text, 0, 9, &id)) throw ParseError("touch ids are 0 to 9");
       if (Phase p; !dh::input::phase_from_name(a[1].text, &p))
         throw ParseError("unknown touch phase '" + a[1].text + "'");
       need_number(a, 2, "X");
       need_number(a, 3, "Y");
     },
     [](Runner& r, const Command& c, long) {
       Phase phase = Phase::Began;
       dh::input::phase_from_name(c.args[1].text, &phase);  // checked when the line was read
       r.touch(int(Runner::whole(c.args[0])), phase, {Runner::numf(c.args[2]), Runner::numf(c.args[3])});
     }},
    {"tap", "tap X Y", 2,
     [](Command& c) {
       need_number(c.args, 0, "X");
       need_number(c.args, 1, "Y");
     },
     [](Runner& r, const Command& c, long frame) {
       r.tap({Runner::numf(c.args[0]), Runner::numf(c.args[1])}, frame);
     },
     one_more_frame},
    {"swipe", "swipe X1 Y1 X2 Y2 FRAMES", 5,
     [](Command& c) {
       for (size_t i = 0; i < 4; ++i) need_number(c.args, i, "a coordinate");
       long n;
       if (!parse_long(c.args[4].text, 1, kMaxFrame, &n))
         throw ParseError("FRAMES is a whole number from 1 to " + std::to_string(kMaxFrame));
     },
     [](Runner& r, const Command& c, long frame) {
       const auto& a = c.args;
       const Vec2 p1{Runner::numf(a[0]), Runner::numf(a[1])}, p2{Runner::numf(a[2]), Runner::numf(a[3])};
       r.touch(0, Phase::Began, p1);
       r.swipes.push_back({frame, Runner::whole(a[4]), p1, p2});
     },
     [](const Command& c) { return Runner::whole(c.args[4]); }},
    {"key", "key back", 1,
     [](Command& c) {
       const auto& a = c.args;
       need_word(a, 0, "a key name");
       // A name no key has would be pressed and released with nothing ever seeing it.
       if (a[0].quoted || (a[0].text != "back" && !dh::engine::is_key_name(a[0].text)))
         throw ParseError("unknown key name '" + a[0].text +
                          "' (back, or a keyboard key as the game names it: space, return, up, a, f1, left_shift...)");
     },
     [](Runner& r, const Command& c, long frame) {
       // Back is a single press with no release to schedule, unlike the keyboard keys below.
       if (c.args[0].text == "back") return r.w.input().press_back();
       const std::string k = c.args[0].text;
       r.w.input().key_down(k);
       r.later[frame + 1].push_back([&r, k] { r.w.input().key_up(k); });
     },
     one_more_frame},
    {"click", "click \"LABEL\"", 1,
     [](Command& c) {
       if (!c.args[0].quoted) throw ParseError("the button label is a double-quoted text");
     },
     [](Runner& r, const Command& c, long frame) {
       const dh::gui::DrawCmd* hit = nullptr;
       for (auto& d : r.w.gui().last_list())
         if (d.kind == dh::gui::DrawKind::Button && d.text == c.args[0].text) {
           hit = &d;
           // The first match in the draw list wins when several buttons carry the same label.
           break;
         }
       if (!hit) return r.fail(c, "no button labelled \"" + c.args[0].text + "\" in the last GUI pass");
       // The GUI measures y downwards and touches upwards, so the centre is flipped. A button at y
       // 100 with height 40 has its centre at 120, which on a screen 720 high becomes a touch at
       // 580 + 20 = 600.
       const float cx = hit->rect.x + hit->rect.w / 2, cy = hit->rect.y + hit->rect.h / 2;
       r.tap({cx, float(r.w.screen_height()) - cy}, frame);
     },
     one_more_frame},
    {"press", "press NAME", 1, [](Command& c) { need_word(c.args, 0, "a control name"); },
     [](Runner& r, const Command& c, long) { press_or_release(r, c, true); }},
    {"release", "release NAME", 1, [](Command& c) { need_word(c.args, 0, "a control name"); },
     [](Runner& r, const Command& c, long) { press_or_release(r, c, false); }},
    {"stick", "stick H V", 2,
     [](Command& c) {
       need_number(c.args, 0, "H");
       need_number(c.args, 1, "V");
     },
     [](Runner& r, const Command& c, long) {
       // A stick at 0 0 is stored as no stick at all, not as a vector of zeros, so this is how a
       // script lets go of it.
       const Vec2 s{Runner::numf(c.args[0]), Runner::numf(c.args[1])};
       if (s.x == 0 && s.y == 0)
         r.w.stick.reset();
       else
         r.w.stick = s;
     }},
    {"set", "set FIELD VALUE", 2,
     [](Command& c) {
       const state::Field* f = state::find(c.args[0].text);
       if (!f) throw ParseError("unknown shared field '" + c.args[0].text + "'");
       c.value = typed_value(c.args[1], f->type);
     },
     [](Runner&, const Command& c, long) { state::set(c.args[0].text, *c.value); }},
    {"place", "", -1, check_place, run_place},
    {"call", "call PATH COMPONENT.OPERATION", 2,
     [](Command& c) {
       if (c.args[1].text.find('.') == std::string::npos) throw ParseError("expected COMPONENT.OPERATION");
     },
     [](Runner& r, const Command& c, long) {
       Object* o = r.object(c, c.args[0].text);
       if (!o) return;
       const std::string& s = c.args[1].text;
       // Splits at the last dot, so a component name may itself contain dots: A.B.Run is operation
       // Run of component A.B.
       const size_t dot = s.rfind('.');
       dh::Component* comp = o->find_component(s.substr(0, dot));
       if (!comp) return r.fail(c, "'" + c.args[0].text + "' has no " + s.substr(0, dot) + " component");
       const auto* op = comp->info()->operation(s.substr(dot + 1));
       if (!op) return r.fail(c, s.substr(0, dot) + " has no operation '" + s.substr(dot + 1) + "'");
       op->call(*comp);
     }},
    {"contact", "contact PATH \"NAME\"", 2,
     [](Command& c) {
       if (!c.args[1].quoted) throw ParseError("the other object's name is a double-quoted text");
     },
     [](Runner& r, const Command& c, long) {
       Object* o = r.object(c, c.args[0].text);
       if (!o) return;
       // A stand-in of that name, outside the scene: handlers see the name they test.
       r.stand_ins.push_back(std::make_unique<Object>(c.args[1].text));
       r.w.deliver_contact(*o, *r.stand_ins.back(), o->world_position());
     }},
    {"spawn", "spawn TEMPLATE X Y Z", 4,
     [](Command& c) {
       for (size_t i = 1; i < 4; ++i) need_number(c.args, i, "a coordinate");
     },
     [](Runner& r, const Command& c, long) {
       // Looked up when the command runs, so an unknown template is a failed command and not a
       // parse error.
       const dh::Template* t = dh::find_template(c.args[0].text);
       if (!t) return r.fail(c, "no template named '" + c.args[0].text + "'");
       dh::spawn(*t, {Runner::numf(c.args[1]), Runner::numf(c.args[2]), Runner::numf(c.args[3])}, t->rotation());
     }},
    {"draws", "", -1,
     [](Command& c) {
       if (c.args.empty()) throw ParseError("usage: draws V1 V2 ...");
       // What the generator itself gives: 0 to 1. Game code scales a draw into a table index.
       for (const Token& t : c.args)
         if (!dh::engine::parse_real(t.text, 0, 1) || t.quoted) throw ParseError("a draw is a number from 0 to 1");
     },
     [](Runner& r, const Command& c, long) {
       std::vector<float> d;
       for (auto& t : c.args) d.push_back(Runner::numf(t));
       r.w.random().push_draws(d);
     }},
    {"expect", "", -1, check_expect, run_expect},
    {"end", "end", 0, [](Command&) {}, [](Runner& r, const Command&, long) { r.ended = true; }},
};

const Verb* find_verb(std::string_view name) {
  for (const Verb& v : kVerbs)
    if (v.name == name) return &v;
  return nullptr;
}

}  // namespace

// ==================================================================================== parse

Script parse(const std::string& text, const std::string& file) {
  Script s;
  s.file = file;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // Kept from line to line: a command without "at" runs at the frame last named. After at 60 tap
  // 10 20, a plain expect line also belongs to frame 60. Before the first "at", the frame is 0.
  long frame = 0;
  while (std::getline(in, line)) {
    ++number;
    try {
      auto tokens = tokenize(line);
      if (tokens.empty()) continue;
      size_t at = 0;
      if (is_word(tokens[0], "at")) {
        if (tokens.size() < 3 || !parse_long(tokens[1].text, 0, kMaxFrame, &frame))
          throw ParseError("expected \"at FRAME COMMAND ...\" with FRAME a whole number from 0 to " +
                           std::to_string(kMaxFrame));
        at = 2;
      }
      Command c;
      c.line = number;
      c.frame = frame;
      c.verb = tokens[at].text;
      if (tokens[at].quoted) throw ParseError("a command starts with its name");
      c.args.assign(tokens.begin() + long(at) + 1, tokens.end());
      c.source = line;
      const Verb* v = find_verb(c.verb);
      if (!v) throw ParseError("unknown command '" + c.verb + "'");
      // Must come before check, since many checks index their arguments without testing the count.
      if (v->arity >= 0) need_count(c.args, size_t(v->arity), v->usage);
      v->check(c);
      s.commands.push_back(std::move(c));
    } catch (const std::exception& e) {
      // Puts the file and line in front of whatever went wrong, from the tokenizer as well as the
      // checks. The first bad line stops the parse, so no part of a faulty script is run.
      throw ParseError(file + ":" + std::to_string(number) + ": " + e.what());
    }
  }
  return s;
}

Script parse_file(const std::string& path) {
  std::string text, why;
  if (!dh::engine::read_input_file(path, dh::engine::kMaxTextFileBytes, &text, &why))
    throw ParseError(path + ": cannot open the file: " + why);
  return parse(text, path);
}

// ====================================================================================== run

Result run(const Script& s, dh::engine::Runtime& rt, long max_frames) {
  Runner r(s, rt);
  // Frames may be named in any order in the file; the map finds them by number. Commands of one
  // frame keep their order in the file. The pointers lead into s.commands, which stays unchanged
  // during the run.
  std::map<long, std::vector<std::pair<const Command*, const Verb*>>> by_frame;
  long last = 0;
  for (auto& c : s.commands) {
    const Verb* v = find_verb(c.verb);  // every verb was checked when the file was read
    by_frame[c.frame].push_back({&c, v});
    if (c.verb == "expect") {
      r.pending.push_back(&c);
      // Counted exactly from the start, however many lines the run writes.
      if (is_word(c.args[0], "logcount")) rt.world().log().watch(c.args[1].text);
    }
    // The last frame in which a command still acts: a tap at frame 10 reaches 11, and a swipe of
    // 30 frames at 100 reaches 130. Beyond it there is nothing left to play.
    last = std::max(last, c.frame + (v->lasts ? v->lasts(c) : 0));
  }
  long frame = 0;
  bool running = true;
  while (running && !r.ended) {
    // A negative limit means none. With a limit of 100, frames 0 to 99 are played.
    if (max_frames >= 0 && frame >= max_frames) break;
    if (frame > last && r.later.empty() && r.swipes.empty()) break;
    running = rt.frame([&] {
      // Follow-ups come first, then swipes, then new commands. With taps at frames 10 and 11, the
      // first touch must come up at 11 before the second goes down, as both use touch 0.
      if (auto it = r.later.find(frame); it != r.later.end()) {
        for (auto& f : it->second) f();
        r.later.erase(it);
      }
      r.advance_swipes(frame);
      if (auto it = by_frame.find(frame); it != by_frame.end())
        for (const auto& [c, v] : it->second) {
          v->run(r, *c, frame);
          // After end, the commands left in this frame are skipped and the callback returns false.
          // Expects among them stay pending and are reported below.
          if (r.ended) return false;
        }
      return true;
    });
    // The frame that met end is not counted: with end at frame 120 the result says 120, for frames
    // 0 to 119.
    if (!r.ended) ++frame;
    // Nothing scheduled past this frame: the run is over once it has been played.
    if (frame > last && r.later.empty() && r.swipes.empty()) break;
  }
  const bool quit = rt.world().quit_requested();
  for (const Command* c : r.pending) {
    // The game may quit before the frame of an expect quit is reached, which is what that line
    // asks for, so it passes. Other expects left over fail, as nothing was tested.
    if (quit && is_word(c->args[0], "quit"))
      r.pass();
    else
      r.fail(*c, quit ? "never ran: the game quit first" : "never ran: the run ended first");
  }
  std::cout << r.passed << " passed, " << r.failed << " failed\n";
  return {r.passed, r.failed, frame};
}

}  // namespace scenario
