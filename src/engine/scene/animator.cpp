// Animators: animation sets read from assets/anim/, shared by every animator naming one, and
// the parameters and clips that drive a rig.

#include "platform/animator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>

#include "engine/render/rigs.h"
#include "engine/scene/scene_loader.h"
#include "engine/scene/state_watch.h"
#include "engine/scene/world.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/time.h"

namespace dh {

using namespace engine;

// The name is joined as given, with ".json" added, so "walker" under root "." gives
// ./assets/anim/walker.json. ensure_set refuses names holding a folder separator before it calls
// this.
std::string animation_set_path(const std::string& root, const std::string& name) {
  return (std::filesystem::path(root) / "assets" / "anim" / (name + ".json")).string();
}

// Reads one set and stops at the first problem, throwing a LoadError that carries the file's path
// and the dotted key at fault, such as "model_clips.walk.speed". Unknown keys are refused so that
// a misspelled one is not silently ignored; "$comment" is let through at the top level and inside
// a model clip.
AnimationSet load_animation_set(const std::string& path) {
  const nlohmann::json j = read_json_file(path);
  // Always throws. The checks below rely on that: the code after each one uses the value without
  // testing its type again.
  auto fail = [&](const std::string& key, const std::string& msg) -> void { throw LoadError(path, "", key, msg); };
  if (!j.is_object()) fail("", "an animation set is a JSON object");
  AnimationSet set;
  const auto& known = engine::rig_clips();
  // Returns the clip name once it is found in the rig's clip list, so a set can't name a clip the
  // rigs lack. The error lists the known names.
  auto check_clip = [&](const nlohmann::json& v, const std::string& key) {
    if (!v.is_string() || v.get<std::string>().empty()) fail(key, "expected a clip name");
    const std::string c = v.get<std::string>();
    if (std::find(known.begin(), known.end(), c) == known.end()) {
      std::string list;
      for (const auto& k : known) list += (list.empty() ? "" : ", ") + k;
      fail(key, "no clip named \"" + c + "\" (known: " + list + ")");
    }
    return c;
  };
  bool has_initial = false;
  for (auto& [key, v] : j.items()) {
    if (key == "parameter") {
      if (!v.is_string() || v.get<std::string>().empty()) fail(key, "expected a parameter name");
      set.parameter = v.get<std::string>();
    } else if (key == "initial") {
      set.initial = check_clip(v, key);
      has_initial = true;
    } else if (key == "clips") {
      if (!v.is_object()) fail(key, "expected an object of value -> clip name");
      for (auto& [value, clip] : v.items()) {
        const std::string at = "clips." + value;
        int n = 0;
        const char* end = value.data() + value.size();
        // The whole key must be one int: "-3" and "12" pass, while "3a", "+3" and " 3" are
        // refused, as is a number too large for int. The test on ptr is what catches "3a", since
        // from_chars stops after the 3 without an error.
        auto [ptr, ec] = std::from_chars(value.data(), end, n);
        if (value.empty() || ec != std::errc() || ptr != end) fail(at, "a key is an integer parameter value");
        set.clips[n] = check_clip(clip, at);
      }
    } else if (key == "sounds") {
      if (!v.is_object()) fail(key, "expected an object of clip name -> sound name");
      for (auto& [clip, sound] : v.items()) {
        const std::string at = "sounds." + clip;
        // The key is a plain string, so it is wrapped as a json value to go through the same check
        // as clip values.
        check_clip(nlohmann::json(clip), at);
        if (!sound.is_string() || !audio::known_sound(sound.get<std::string>())) {
          std::string list;
          for (const auto& n : audio::sound_names()) list += (list.empty() ? "" : ", ") + n;
          fail(at, "expected a sound name (known: " + list + ")");
        }
        set.sounds[clip] = sound.get<std::string>();
      }
    } else if (key == "model_clips") {
      if (!v.is_object()) fail(key, "expected an object of clip name -> clip of the model's file");
      for (auto& [clip, ref] : v.items()) {
        const std::string at = "model_clips." + clip;
        check_clip(nlohmann::json(clip), at);
        ModelClipRef r;
        // The short form gives only the clip's name; the other members of r keep their defaults,
        // as they do for keys left out of the object form.
        if (ref.is_string()) {
          r.clip = ref.get<std::string>();
        } else if (ref.is_object()) {
          for (auto& [k, x] : ref.items()) {
            const std::string here = at + "." + k;
            if (k == "clip") {
              if (!x.is_string()) fail(here, "expected the clip's name in the model's file");
              r.clip = x.get<std::string>();
            } else if (k == "then") {
              if (!x.is_string()) fail(here, "expected the name of the clip that follows");
              r.then = x.get<std::string>();
            } else if (k == "loop") {
              if (!x.is_boolean()) fail(here, "expected true or false");
              r.loop = x.get<bool>();
            } else if (k == "speed" || k == "fade") {
              // Speed runs from 0.01 to 10 and fade from 0 to 2 seconds. Zero is a valid fade but
              // not a valid speed. The message cuts each limit to four characters, so 0.010000
              // reads as 0.01.
              const double lo = k == "speed" ? 0.01 : 0.0, hi = k == "speed" ? 10.0 : 2.0;
              if (!x.is_number() || !std::isfinite(x.get<double>()) || x.get<double>() < lo || x.get<double>() > hi)
                fail(here, "expected a number from " + std::to_string(lo).substr(0, 4) + " to " +
                               std::to_string(hi).substr(0, 4) + (k == "fade" ? " (seconds)" : ""));
              (k == "speed" ? r.speed : r.fade) = x.get<float>();
            } else if (k == "offsets") {
              if (!x.is_object()) fail(here, "expected {\"joint name\": [x, y, z] degrees, ...}");
              for (auto& [joint, deg] : x.items()) {
                const std::string at_joint = here + "." + joint;
                if (joint.empty()) fail(here, "a joint is named by its node's name in the model");
                bool ok = deg.is_array() && deg.size() == 3;
                // ok guards the loop as well as the result: a value that isn't an array of three
                // is never indexed, and the first bad number ends the loop.
                for (size_t i = 0; ok && i < 3; ++i)
                  ok = deg[i].is_number() && std::isfinite(deg[i].get<double>()) &&
                       std::abs(deg[i].get<double>()) <= 180;
                if (!ok) fail(at_joint, "expected [x, y, z]: three numbers from -180 to 180 (degrees)");
                r.offsets.push_back({joint, Vec3(deg[0].get<float>(), deg[1].get<float>(), deg[2].get<float>())});
              }
            } else if (k != "$comment") {
              fail(here, "unknown key (known: clip, loop, speed, fade, then, offsets)");
            }
          }
        } else {
          fail(at, "expected a clip name or {\"clip\": ..., \"loop\": ..., \"speed\": ..., \"fade\": ...}");
        }
        // Tested after both forms, so an empty name is refused whether it came as a string or
        // inside an object.
        if (r.clip.empty()) fail(at, "expected the clip's name in the model's file");
        set.model_clips[clip] = r;
      }
    } else if (key != "$comment") {
      fail(key, "unknown key (known: parameter, initial, clips, sounds, model_clips)");
    }
  }
  if (!j.contains("clips")) fail("clips", "an animation set needs its clips");
  // Without an "initial" key, the clip mapped to value 0 is the initial one: {"0": "idle", "1":
  // "walk"} starts on idle. With no entry for 0 either, initial is left as it was constructed.
  if (!has_initial)
    if (auto it = set.clips.find(0); it != set.clips.end()) set.initial = it->second;
  return set;
}

namespace {

// Sets are shared by every animator naming them (45 zombies read one file once). A file that
// changes on disk is read again; a failed read is not kept.
std::shared_ptr<const AnimationSet> cached_set(const std::string& path) {
  struct Entry {
    std::filesystem::file_time_type stamp;
    std::shared_ptr<const AnimationSet> set;
  };
  // Lives as long as the process, so a later world naming the same path reuses the entry while the
  // file's time stamp is unchanged.
  static std::map<std::string, Entry> cache;
  std::error_code ec;
  // The stamp is taken before the file is read: if the file changes in between, the entry holds
  // the older stamp and the next call reads again. The error_code form doesn't throw, so a missing
  // file goes on to the loader, which reports it.
  const auto stamp = std::filesystem::last_write_time(path, ec);
  if (!ec)
    if (auto it = cache.find(path); it != cache.end() && it->second.stamp == stamp) return it->second.set;
  // A changed file makes a new set rather than altering the old one. Animators still holding the
  // old pointer keep a valid set until they resolve their name again.
  auto set = std::make_shared<const AnimationSet>(load_animation_set(path));
  if (!ec) cache[path] = {stamp, set};
  return set;
}

// Keeps a set name to one file directly in assets/anim: "../other" fails on its slash, and "." and
// ".." are refused by name.
bool plain_name(const std::string& n) {
  return !n.empty() && n.find_first_of("/\\") == std::string::npos && n != "." && n != "..";
}

std::string project_root() {
  const World* w = World::current();
  return w ? w->options().root : std::string(".");
}

}  // namespace

// Resolves animation_set into set_, at most once per name. The name and the tried flag are
// recorded before anything can throw, so after a failure the next call returns quietly with set_
// null. Callers must therefore test set_ even when nothing was thrown.
void Animator::ensure_set() const {
  if (animation_set == set_name_ && set_tried_) return;
  // Dropped first, so a failed read leaves no set rather than the previous name's clips.
  set_.reset();
  set_name_ = animation_set;
  set_tried_ = true;  // a bad file is read (and reported) once, not on every parameter change
  if (animation_set.empty()) return;
  if (!plain_name(animation_set))
    throw LoadError(animation_set, "", "", "a set is named by its file name in assets/anim/, without folders");
  set_ = cached_set(animation_set_path(project_root(), animation_set));
}

void Animator::sync() {
  const std::string before = set_name_;
  try {
    ensure_set();
  } catch (const std::exception& e) {
    // Scene loads refuse a bad set; a copy spawned at run time logs it once and animates nothing.
    log::debug(std::string("Animator on '") + object().name() + "': " + e.what());
    return;
  }
  // A new set name allows the initial clip to be applied again, but only if no clip is showing
  // yet; an animator already on a clip keeps it when its set changes.
  if (before != set_name_) initial_applied_ = false;
  if (!initial_applied_ && clip_.empty()) {
    initial_applied_ = true;
    // start_clip wins over the set's initial. The members are assigned directly instead of through
    // play(), so the first clip makes no sound and leaves no previous clip.
    clip_ = !start_clip.empty() ? start_clip : set_ ? set_->initial : std::string();
    wanted_ = clip_;
  }
}

// Null while animation_set has been changed but not yet resolved, so a reader never gets the old
// name's set.
const AnimationSet* Animator::set() const { return set_name_ == animation_set ? set_.get() : nullptr; }

void Animator::set_int(const std::string& parameter, int value) {
  // Stored even when the set doesn't use this parameter or failed to load.
  params_[parameter] = value;
  sync();
  if (!set_ || parameter != set_->parameter) return;
  // A value with no entry keeps the current clip. While a hold is active only wanted_ changes: if
  // 2 maps to walk and a component holds cheer, set_int(…, 2) leaves cheer showing, and walk plays
  // once the last hold is released.
  if (auto it = set_->clips.find(value); it != set_->clips.end()) {
    wanted_ = it->second;
    if (holds_.empty()) play(it->second);
  }
}

// Each component has at most one hold, found by its address; holding again replaces its clip. The
// pointer is kept without ownership, so a component must release before it goes away, as
// StateClip::removed does.
void Animator::hold(const Component& by, const std::string& clip) {
  for (auto& [who, c] : holds_)
    if (who == &by) {
      if (c == clip) return;
      c = clip;
      show_holder_or_wanted();
      return;
    }
  // The first hold saves the clip now showing, because play() can be called without updating
  // wanted_. Later holds must not do this, or a held clip would be taken for the one to return to.
  if (holds_.empty()) wanted_ = clip_;
  holds_.emplace_back(&by, clip);
  show_holder_or_wanted();
}

void Animator::release(const Component& by) {
  const auto before = holds_.size();
  std::erase_if(holds_, [&](const auto& h) { return h.first == &by; });
  if (holds_.size() != before) show_holder_or_wanted();
}

// With several holds, the holder that comes first in the object's component list wins, whatever
// order the holds were made in. With none left, wanted_ returns.
void Animator::show_holder_or_wanted() {
  for (const auto& c : object().components())
    for (const auto& [who, clip] : holds_)
      if (who == c.get()) {
        play(clip);
        return;
      }
  play(wanted_);
}

// For callers that only need to look at the set: a read failure becomes null here, while
// Animator::validate reports the reason.
const AnimationSet* Animator::load_set() const {
  try {
    ensure_set();
  } catch (const std::exception&) {
    return nullptr;
  }
  return set();
}

void Animator::play(const std::string& clip) {
  // Asking for the clip already showing neither restarts it nor repeats its sound, so callers may
  // ask every frame.
  if (clip == clip_) return;
  previous_clip_ = clip_;
  previous_clip_time_ = clip_time_;
  clip_ = clip;
  clip_time_ = 0;
  if (set_)
    if (auto it = set_->sounds.find(clip); it != set_->sounds.end()) audio::play(it->second);
}

void Animator::created() { sync(); }

void Animator::late_tick() { clip_time_ += time::delta(); }

Problem Animator::validate() const {
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(pose_rate >= 0 && pose_rate <= 120)) return {"pose_rate", "poses a second, from 0 (every frame) to 120"};
  if (!start_clip.empty()) {
    const auto& known = engine::rig_clips();
    if (std::find(known.begin(), known.end(), start_clip) == known.end())
      return {"clip", "no clip named \"" + start_clip + "\""};
  }
  // Forces a fresh attempt. Without it, a set that had already failed once would make ensure_set
  // return quietly and the bad file would pass.
  set_tried_ = false;
  try {
    ensure_set();
  } catch (const LoadError& e) {
    return {"set", e.what()};
  }
  return {};
}

void Animator::describe(ComponentDef<Animator>& d) {
  d.doc("Integer animation parameters and the animation set that maps them to clips.");
  d.field("set", &Animator::animation_set, "animation set: assets/anim/<name>.json");
  // Both keys write the same member.
  d.field("animation_set", &Animator::animation_set, "the same as set");
  d.field("clip", &Animator::start_clip, "clip before any parameter value picks one (default: the set's initial)");
  d.field("pose_rate", &Animator::pose_rate,
          "poses a second the picture shows, 0 to 120 (0: every frame); a menu backdrop holds one pose (0.01) so a "
          "still menu draws nothing");
}

// ------------------------------------------------------------------------------ StateClip

Animator* StateClip::animator() const { return object().find<Animator>(); }

// Takes the present text as the baseline, so the value the field starts with doesn't count as a
// change.
void StateClip::started() {
  last_ = state_text(field);
  until_ = -1;
}

// With a value, the clip shows for as long as the field holds it. Without one, each change opens a
// window: with seconds at 0.5, a change at 3.0 shows the clip until 3.5, and another at 3.2 moves
// the end to 3.7.
void StateClip::late_tick() {
  Animator* an = animator();
  if (!an) return;
  bool show = false;
  if (value.empty()) {
    if (std::string now = state_text(field); now != last_) {
      last_ = std::move(now);
      until_ = time::now() + seconds;
    }
    show = time::now() < until_;
  } else {
    show = state_holds(field, value);
  }
  // The Animator is called only when show flips. holding_ remembers that this component has a hold
  // to give back.
  if (show && !holding_) an->hold(*this, clip);
  if (!show && holding_) an->release(*this);
  holding_ = show;
}

// Withdraws the hold before this component goes away, since the Animator would otherwise keep its
// address and go on comparing against it.
void StateClip::removed() {
  if (holding_)
    if (Animator* an = animator()) an->release(*this);
  holding_ = false;
}

Problem StateClip::validate() const {
  if (Problem bad = state_watch_problem(field, value, true); !bad.ok()) return bad;
  const Animator* an = animator();
  if (!an) return {"", "needs an Animator on the same object"};
  const auto& known = engine::rig_clips();
  if (std::find(known.begin(), known.end(), clip) == known.end()) return {"clip", "no clip named \"" + clip + "\""};
  // Applies only when the set has model_clips at all; a set without them is accepted. A set that
  // can't be read gives null here and is left to the Animator's own check.
  if (const AnimationSet* set = an->load_set(); set && !set->model_clips.empty() && !set->model_clips.count(clip))
    return {"clip", "the animation set " + an->animation_set + " shows no \"" + clip + "\" on a model (model_clips)"};
  // Checked even when a value is given and seconds goes unused.
  if (!(seconds > 0 && seconds <= 60)) return {"seconds", "from above 0 to 60"};
  return {};
}

void StateClip::describe(ComponentDef<StateClip>& d) {
  d.doc(
      "Shows a clip on this object's Animator while a shared-state field holds a value, or a moment after it changes.");
  d.field("field", &StateClip::field, "shared-state field by name, e.g. enemy.perdio");
  d.field("value", &StateClip::value, "the value that shows the clip, as text (true, 2, ...); \"\": each change");
  d.field("clip", &StateClip::clip, "a clip of the Animator's set (cheer, knocked_out, flinch, ...)");
  d.field("seconds", &StateClip::seconds, "with no value: seconds the clip shows after each change");
}

}  // namespace dh
