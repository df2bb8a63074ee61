// Scenarios. Sections, in order:
//   tokens     a line split into words and quoted texts
//   check      every verb's arguments checked when the file is read (check, parse, parse_file)
//   run        the Runner: commands at their frames, expectations, waits (run)

#include "scenario.h"

#include <cfloat>
#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>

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

// ================================================================================== parsing

std::vector<Token> tokenize(const std::string& line) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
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
      Token t;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') t.text += line[i++];
      out.push_back(std::move(t));
    }
  }
  return out;
}

namespace {

// Frame numbers and frame counts: from 0 (or 1) to this, so a frame plus a count never
// overflows and a run stays within what --frames can ask for.
constexpr long kMaxFrame = 2147483647;

bool parse_long(const std::string& s, long lo, long hi, long* out) {
  const auto v = dh::parse_whole(s, lo, hi);
  if (v) *out = long(*v);
  return v.has_value();
}

// Every number of a command ends up in a float (positions, axes, draws, tolerances): it
// must be finite there.
bool is_number(const Token& t) { return !t.quoted && dh::parse_float(t.text).has_value(); }

// A value token typed for a shared field.
state::Value typed_value(const Token& t, state::Type type) {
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
      if (t.quoted || !(f = dh::parse_float(t.text))) throw bad("a number within a float's range");
      return *f;
    case state::Type::Double:
      if (t.quoted || !(d = dh::parse_real(t.text, -DBL_MAX, DBL_MAX))) throw bad("a number");
      return *d;
    case state::Type::Text:
      if (!t.quoted) throw bad("a double-quoted text");
      return t.text;
  }
  throw bad("a value");
}

const char* const kOps[] = {"==", "!=", "<", "<=", ">", ">="};
bool is_op(const std::string& s) {
  for (auto* o : kOps)
    if (s == o) return true;
  return false;
}

// Checks one command's arguments; fills the typed value where a shared field is named.
void check(Command& c) {
  auto& a = c.args;
  auto need = [&](size_t n, const char* usage) {
    if (a.size() != n) throw ParseError(std::string("usage: ") + usage);
  };
  auto num = [&](size_t i, const char* what) {
    if (i >= a.size() || !is_number(a[i])) throw ParseError(std::string("expected a number for ") + what);
  };
  // A tolerance below 0 would fail every comparison, reported later as a wrong value.
  auto tolerance = [&](size_t i) {
    num(i, "TOLERANCE");
    if (*dh::parse_float(a[i].text) < 0) throw ParseError("a tolerance is 0 or more, got " + a[i].text);
  };
  auto word = [&](size_t i, const char* what) {
    if (i >= a.size() || a[i].text.empty()) throw ParseError(std::string("expected ") + what);
  };
  const std::string& v = c.verb;
  if (v == "touch") {
    need(4, "touch ID began|moved|stationary|ended|cancelled X Y");
    long id;
    if (!parse_long(a[0].text, 0, 9, &id)) throw ParseError("touch ids are 0 to 9");
    if (dh::input::Phase p; !dh::input::phase_from_name(a[1].text, &p))
      throw ParseError("unknown touch phase '" + a[1].text + "'");
    num(2, "X");
    num(3, "Y");
  } else if (v == "tap") {
    need(2, "tap X Y");
    num(0, "X");
    num(1, "Y");
  } else if (v == "swipe") {
    need(5, "swipe X1 Y1 X2 Y2 FRAMES");
    for (int i = 0; i < 4; ++i) num(size_t(i), "a coordinate");
    long n;
    if (!parse_long(a[4].text, 1, kMaxFrame, &n))
      throw ParseError("FRAMES is a whole number from 1 to " + std::to_string(kMaxFrame));
  } else if (v == "key") {
    need(1, "key back");
    word(0, "a key name");
    // A name no key has would be pressed and released with nothing ever seeing it.
    if (a[0].quoted || (a[0].text != "back" && !dh::engine::is_key_name(a[0].text)))
      throw ParseError("unknown key name '" + a[0].text +
                       "' (back, or a keyboard key as the game names it: space, return, up, a, f1, left_shift...)");
  } else if (v == "click") {
    need(1, "click \"LABEL\"");
    if (!a[0].quoted) throw ParseError("the button label is a double-quoted text");
  } else if (v == "press" || v == "release") {
    need(1, (v + " NAME").c_str());
    word(0, "a control name");
  } else if (v == "stick") {
    need(2, "stick H V");
    num(0, "H");
    num(1, "V");
  } else if (v == "set") {
    need(2, "set FIELD VALUE");
    const state::Field* f = state::find(a[0].text);
    if (!f) throw ParseError("unknown shared field '" + a[0].text + "'");
    c.value = typed_value(a[1], f->type);
  } else if (v == "place") {
    if (a.size() == 6 && a[1].text == "near") {
      for (int i = 3; i < 6; ++i) num(size_t(i), "an offset");
    } else {
      need(4, "place PATH X Y Z  or  place PATH near OTHER DX DY DZ");
      for (int i = 1; i < 4; ++i)
        if (a[size_t(i)].text != "_") num(size_t(i), "a coordinate (or _)");
    }
  } else if (v == "call") {
    need(2, "call PATH COMPONENT.OPERATION");
    if (a[1].text.find('.') == std::string::npos) throw ParseError("expected COMPONENT.OPERATION");
  } else if (v == "contact") {
    need(2, "contact PATH \"NAME\"");
    if (!a[1].quoted) throw ParseError("the other object's name is a double-quoted text");
  } else if (v == "spawn") {
    need(4, "spawn TEMPLATE X Y Z");
    for (int i = 1; i < 4; ++i) num(size_t(i), "a coordinate");
  } else if (v == "draws") {
    if (a.empty()) throw ParseError("usage: draws V1 V2 ...");
    // What the generator itself gives: 0 to 1. Game code scales a draw into a table index.
    for (size_t i = 0; i < a.size(); ++i)
      if (!dh::parse_real(a[i].text, 0, 1) || a[i].quoted) throw ParseError("a draw is a number from 0 to 1");
  } else if (v == "end") {
    need(0, "end");
  } else if (v == "expect") {
    if (a.empty()) throw ParseError("usage: expect ...");
    const std::string& what = a[0].text;
    auto op_at = [&](size_t i) {
      if (i >= a.size() || !is_op(a[i].text)) throw ParseError("expected one of == != < <= > >=");
    };
    if (what == "quit" && !a[0].quoted) {
      need(1, "expect quit");
    } else if (what == "scene" && !a[0].quoted) {
      need(3, "expect scene == N");
      op_at(1);
      num(2, "N");
    } else if (what == "log" && !a[0].quoted) {
      need(2, "expect log \"TEXT\"");
      if (!a[1].quoted) throw ParseError("the log text is a double-quoted text");
    } else if (what == "logcount" && !a[0].quoted) {
      need(4, "expect logcount \"TEXT\" == N");
      if (!a[1].quoted) throw ParseError("the log text is a double-quoted text");
      op_at(2);
      num(3, "N");
    } else if (what == "label") {
      need(4, "expect label PATH == \"TEXT\"");
      if (a[2].text != "==" && a[2].text != "!=") throw ParseError("labels compare with == or !=");
      if (!a[3].quoted) throw ParseError("the label text is a double-quoted text");
    } else if (what == "anim") {
      need(5, "expect anim PATH PARAMETER == N");
      op_at(3);
      num(4, "N");
    } else if (what == "active") {
      need(4, "expect active PATH == true|false");
      if (a[2].text != "==" && a[2].text != "!=") throw ParseError("active compares with == or !=");
      if (a[3].text != "true" && a[3].text != "false") throw ParseError("expected true or false");
    } else if (what == "count") {
      need(4, "expect count \"NAME\" == N");
      op_at(2);
      num(3, "N");
    } else {
      const state::Field* f = state::find(what);
      if (!f) throw ParseError("unknown shared field '" + what + "'");
      // FIELD OP VALUE [~ TOL]  or  FIELD ~ VALUE TOL
      if (a.size() == 4 && a[1].text == "~") {
        num(2, "VALUE");
        tolerance(3);
        c.value = typed_value(a[2], f->type == state::Type::Double ? state::Type::Double : state::Type::Float);
      } else if (a.size() == 3 || (a.size() == 5 && a[3].text == "~")) {
        op_at(1);
        if (a.size() == 5) tolerance(4);
        c.value = typed_value(a[2], f->type);
        if ((f->type == state::Type::Bool || f->type == state::Type::Text) && a[1].text != "==" && a[1].text != "!=")
          throw ParseError("bools and texts compare with == or !=");
      } else {
        throw ParseError("usage: expect FIELD OP VALUE [~ TOLERANCE]");
      }
    }
  } else {
    throw ParseError("unknown command '" + v + "'");
  }
}

}  // namespace

Script parse(const std::string& text, const std::string& file) {
  Script s;
  s.file = file;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  long frame = 0;
  while (std::getline(in, line)) {
    ++number;
    try {
      auto tokens = tokenize(line);
      if (tokens.empty()) continue;
      size_t at = 0;
      if (tokens[0].text == "at" && !tokens[0].quoted) {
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
      // expect position takes six tokens after the verb.
      if (c.verb == "expect" && !c.args.empty() && c.args[0].text == "position" && !c.args[0].quoted) {
        auto& a = c.args;
        const bool axis = a.size() >= 3 && (a[2].text == "x" || a[2].text == "y" || a[2].text == "z");
        const bool near = a.size() == 6 && a[3].text == "~" && is_number(a[4]) && is_number(a[5]);
        const bool op = a.size() == 5 && is_op(a[3].text) && is_number(a[4]);
        if (!axis || !(near || op))
          throw ParseError("usage: expect position PATH x|y|z ~ VALUE TOLERANCE  (or x|y|z OP VALUE)");
        if (near && *dh::parse_float(a[5].text) < 0) throw ParseError("a tolerance is 0 or more, got " + a[5].text);
      } else {
        check(c);
      }
      s.commands.push_back(std::move(c));
    } catch (const std::exception& e) {
      throw ParseError(file + ":" + std::to_string(number) + ": " + e.what());
    }
  }
  return s;
}

Script parse_file(const std::string& path) {
  std::string text, why;
  if (!dh::read_input_file(path, dh::kMaxTextFileBytes, &text, &why))
    throw ParseError(path + ": cannot open the file: " + why);
  return parse(text, path);
}

// ================================================================================== running

namespace {

struct Runner {
  const Script& script;
  dh::Runtime& rt;
  dh::World& w;
  std::map<long, std::vector<std::function<void()>>> later;  // follow-ups: tap and click ends, key releases
  std::vector<const Command*> pending;                       // expects not yet run
  int passed = 0, failed = 0;
  uint64_t log_cursor = 0;
  bool ended = false;
  std::vector<std::unique_ptr<Object>> stand_ins;

  Runner(const Script& s, dh::Runtime& r) : script(s), rt(r), w(r.world()) {}

  void fail(const Command& c, const std::string& saw) {
    ++failed;
    std::cout << script.file << ":" << c.line << ": FAILED: " << c.source << "\n    " << saw << "\n";
  }
  void pass() { ++passed; }

  Object* object(const Command& c, const std::string& path) {
    Object* o = w.resolve(path);
    if (!o) fail(c, "no object at '" + path + "'");
    return o;
  }

  static bool compare(double a, const std::string& op, double b) {
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    return a >= b;
  }

  static double as_double(const state::Value& v) {
    if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (auto* i = std::get_if<int>(&v)) return *i;
    if (auto* f = std::get_if<float>(&v)) return *f;
    if (auto* d = std::get_if<double>(&v)) return *d;
    return 0;
  }

  // Checked when the file was parsed.
  static double num(const Token& t) { return dh::parse_real(t.text, -DBL_MAX, DBL_MAX).value_or(0); }
  static long whole(const Token& t) { return long(dh::parse_whole(t.text, 0, kMaxFrame).value_or(0)); }

  // A swipe under way: its moves are made frame by frame as it runs, so a swipe over a
  // billion frames costs nothing until those frames are played (and --frames can stop it).
  struct Swipe {
    long start, frames;
    Vec2 from, to;
  };
  std::vector<Swipe> swipes;

  void advance_swipes(long frame) {
    for (const Swipe& s : swipes) {
      const long i = frame - s.start;
      if (i <= 0) continue;
      if (i < s.frames)
        touch(0, dh::input::Phase::Moved, s.from + (s.to - s.from) * (float(i) / float(s.frames)));
      else
        touch(0, dh::input::Phase::Ended, s.to);
    }
    std::erase_if(swipes, [frame](const Swipe& s) { return frame - s.start >= s.frames; });
  }

  // Touch positions are screen pixels, y up; a GUI centre comes in y down.
  void touch(int id, dh::input::Phase p, Vec2 at) { w.input().touch(id, p, at); }

  void expect(const Command& c) {
    const auto& a = c.args;
    const std::string& what = a[0].text;
    if (what == "quit" && !a[0].quoted) {
      return w.quit_requested() ? pass() : fail(c, "the game has not quit");
    }
    if (what == "scene" && !a[0].quoted) {
      const int now = w.scene_index();
      return compare(now, a[1].text, num(a[2])) ? pass() : fail(c, "scene is " + std::to_string(now));
    }
    if (what == "log" && !a[0].quoted) {
      const auto& lines = w.log().lines();
      const uint64_t first = w.log().first_kept();
      for (uint64_t i = std::max(log_cursor, first); i < w.log().total(); ++i)
        if (lines[size_t(i - first)].find(a[1].text) != std::string::npos) {
          log_cursor = i + 1;
          return pass();
        }
      const std::string last = lines.empty() ? std::string("(no log lines)") : "last line: \"" + lines.back() + "\"";
      return fail(c, "no log line containing \"" + a[1].text + "\" since the previous expect log; " + last);
    }
    if (what == "logcount" && !a[0].quoted) {
      const double n = double(w.log().count(a[1].text));
      return compare(n, a[2].text, num(a[3])) ? pass() : fail(c, "count is " + std::to_string(long(n)));
    }
    if (what == "label") {
      Object* o = object(c, a[1].text);
      if (!o) return;
      auto* l = o->find<dh::TextLabel>();
      if (!l) return fail(c, "'" + a[1].text + "' has no text label");
      return ((l->text == a[3].text) == (a[2].text == "==")) ? pass() : fail(c, "label reads \"" + l->text + "\"");
    }
    if (what == "anim") {
      Object* o = object(c, a[1].text);
      if (!o) return;
      auto* an = o->find<dh::Animator>();
      if (!an) return fail(c, "'" + a[1].text + "' has no animator");
      const int v = an->get_int(a[2].text);
      return compare(v, a[3].text, num(a[4])) ? pass() : fail(c, a[2].text + " is " + std::to_string(v));
    }
    if (what == "active") {
      Object* o = object(c, a[1].text);
      if (!o) return;
      const bool want = a[3].text == "true";
      return ((o->active() == want) == (a[2].text == "=="))
                 ? pass()
                 : fail(c, std::string("active is ") + (o->active() ? "true" : "false"));
    }
    if (what == "count") {
      long n = 0;
      for (Object* o : w.objects()) n += o->name() == a[1].text;
      return compare(double(n), a[2].text, num(a[3])) ? pass() : fail(c, "count is " + std::to_string(n));
    }
    if (what == "position") {
      Object* o = object(c, a[1].text);
      if (!o) return;
      const Vec3 p = o->world_position();
      const float v = a[2].text == "x" ? p.x : a[2].text == "y" ? p.y : p.z;
      std::ostringstream saw;
      saw << a[2].text << " is " << v;
      const bool ok = a.size() == 6 ? std::abs(double(v) - num(a[4])) <= num(a[5]) : compare(v, a[3].text, num(a[4]));
      return ok ? pass() : fail(c, saw.str());
    }
    // A shared field.
    const state::Value now = state::get(what);
    const std::string seen = what + " is " + state::to_string(now);
    if (a.size() == 4 && a[1].text == "~")
      return std::abs(as_double(now) - as_double(*c.value)) <= num(a[3]) ? pass() : fail(c, seen);
    if (a.size() == 5)
      return (a[1].text == "==" ? std::abs(as_double(now) - as_double(*c.value)) <= num(a[4])
                                : compare(as_double(now), a[1].text, as_double(*c.value)))
                 ? pass()
                 : fail(c, seen);
    if (std::holds_alternative<std::string>(now)) {
      const bool eq = std::get<std::string>(now) == std::get<std::string>(*c.value);
      return (eq == (a[1].text == "==")) ? pass() : fail(c, seen);
    }
    return compare(as_double(now), a[1].text, as_double(*c.value)) ? pass() : fail(c, seen);
  }

  void execute(const Command& c, long frame) {
    using dh::input::Phase;
    const auto& a = c.args;
    const std::string& v = c.verb;
    if (v == "expect") {
      std::erase(pending, &c);
      return expect(c);
    }
    if (v == "end") {
      ended = true;
      return;
    }
    if (v == "touch") {
      Phase phase = Phase::Began;
      dh::input::phase_from_name(a[1].text, &phase);  // checked when the line was read
      touch(int(whole(a[0])), phase, {float(num(a[2])), float(num(a[3]))});
    } else if (v == "tap") {
      const Vec2 at{float(num(a[0])), float(num(a[1]))};
      touch(0, Phase::Began, at);
      later[frame + 1].push_back([this, at] { touch(0, Phase::Ended, at); });
    } else if (v == "swipe") {
      const Vec2 p1{float(num(a[0])), float(num(a[1]))}, p2{float(num(a[2])), float(num(a[3]))};
      touch(0, Phase::Began, p1);
      swipes.push_back({frame, whole(a[4]), p1, p2});
    } else if (v == "key") {
      if (a[0].text == "back") {
        w.input().press_back();
      } else {
        w.input().key_down(a[0].text);
        const std::string k = a[0].text;
        later[frame + 1].push_back([this, k] { w.input().key_up(k); });
      }
    } else if (v == "click") {
      const dh::gui::DrawCmd* hit = nullptr;
      for (auto& d : w.gui().last_list())
        if (d.kind == dh::gui::DrawKind::Button && d.text == a[0].text) {
          hit = &d;
          break;
        }
      if (!hit) return fail(c, "no button labelled \"" + a[0].text + "\" in the last GUI pass");
      const float cx = hit->rect.x + hit->rect.w / 2, cy = hit->rect.y + hit->rect.h / 2;
      const Vec2 at{cx, float(w.screen_height()) - cy};
      touch(0, Phase::Began, at);
      later[frame + 1].push_back([this, at] { touch(0, Phase::Ended, at); });
    } else if (v == "press" || v == "release") {
      auto* controls = w.system<dh::ControlsSystem>();
      const bool ok = controls && (v == "press" ? controls->press(a[0].text) : controls->release(a[0].text));
      if (!ok) fail(c, "no on-screen control named '" + a[0].text + "' in this scene");
    } else if (v == "stick") {
      const Vec2 s{float(num(a[0])), float(num(a[1]))};
      if (s.x == 0 && s.y == 0)
        w.stick.reset();
      else
        w.stick = s;
    } else if (v == "set") {
      state::set(a[0].text, *c.value);
    } else if (v == "place") {
      Object* o = object(c, a[0].text);
      if (!o) return;
      if (a.size() == 6 && a[1].text == "near") {
        Object* other = object(c, a[2].text);
        if (!other) return;
        o->set_world_position(other->world_position() + Vec3{float(num(a[3])), float(num(a[4])), float(num(a[5]))});
      } else {
        Vec3 p = o->world_position();
        if (a[1].text != "_") p.x = float(num(a[1]));
        if (a[2].text != "_") p.y = float(num(a[2]));
        if (a[3].text != "_") p.z = float(num(a[3]));
        o->set_world_position(p);
      }
    } else if (v == "call") {
      Object* o = object(c, a[0].text);
      if (!o) return;
      const std::string& s = a[1].text;
      const size_t dot = s.rfind('.');
      dh::Component* comp = o->find_component(s.substr(0, dot));
      if (!comp) return fail(c, "'" + a[0].text + "' has no " + s.substr(0, dot) + " component");
      const auto* op = comp->info()->operation(s.substr(dot + 1));
      if (!op) return fail(c, s.substr(0, dot) + " has no operation '" + s.substr(dot + 1) + "'");
      op->call(*comp);
    } else if (v == "contact") {
      Object* o = object(c, a[0].text);
      if (!o) return;
      // A stand-in of that name, outside the scene: handlers see the name they test.
      stand_ins.push_back(std::make_unique<Object>(a[1].text));
      w.deliver_contact(*o, *stand_ins.back(), o->world_position());
    } else if (v == "spawn") {
      const dh::Template* t = dh::find_template(a[0].text);
      if (!t) return fail(c, "no template named '" + a[0].text + "'");
      dh::spawn(*t, {float(num(a[1])), float(num(a[2])), float(num(a[3]))}, t->rotation());
    } else if (v == "draws") {
      std::vector<float> d;
      for (auto& t : a) d.push_back(float(num(t)));
      w.random().push_draws(d);
    }
  }
};

}  // namespace

Result run(const Script& s, dh::Runtime& rt, long max_frames) {
  Runner r(s, rt);
  std::map<long, std::vector<const Command*>> by_frame;
  long last = 0;
  for (auto& c : s.commands) {
    by_frame[c.frame].push_back(&c);
    if (c.verb == "expect") r.pending.push_back(&c);
    // Counted exactly from the start, however many lines the run writes.
    if (c.verb == "expect" && c.args[0].text == "logcount" && !c.args[0].quoted) rt.world().log().watch(c.args[1].text);
    long tail = c.frame;
    if (c.verb == "tap" || c.verb == "click" || c.verb == "key") tail += 1;
    if (c.verb == "swipe") tail += Runner::whole(c.args[4]);
    last = std::max(last, tail);
  }
  long frame = 0;
  bool running = true;
  while (running && !r.ended) {
    if (max_frames >= 0 && frame >= max_frames) break;
    if (frame > last && r.later.empty() && r.swipes.empty()) break;
    running = rt.frame([&] {
      if (auto it = r.later.find(frame); it != r.later.end()) {
        for (auto& f : it->second) f();
        r.later.erase(it);
      }
      r.advance_swipes(frame);
      if (auto it = by_frame.find(frame); it != by_frame.end())
        for (const Command* c : it->second) {
          r.execute(*c, frame);
          if (r.ended) return false;
        }
      return true;
    });
    if (!r.ended) ++frame;
    // Nothing scheduled past this frame: the run is over once it has been played.
    if (frame > last && r.later.empty() && r.swipes.empty()) break;
  }
  const bool quit = rt.world().quit_requested();
  for (const Command* c : r.pending) {
    if (quit && c->args[0].text == "quit" && !c->args[0].quoted)
      r.pass();
    else
      r.fail(*c, quit ? "never ran: the game quit first" : "never ran: the run ended first");
  }
  std::cout << r.passed << " passed, " << r.failed << " failed\n";
  return {r.passed, r.failed, frame};
}

}  // namespace scenario
