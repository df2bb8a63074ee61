// The engine parts every scene uses: cameras, text labels, model views, animators.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>

#include "engine/render/rigs.h"
#include "engine/scene/scene_loader.h"
#include "engine/scene/world.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/effects.h"
#include "platform/joystick.h"
#include "platform/log.h"
#include "platform/model_view.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/text_label.h"
#include "platform/time.h"

namespace dh {

void Camera::describe(ComponentDef<Camera>& d) {
  d.doc("A camera; the active one with the highest depth draws the picture.");
  d.field("main", &Camera::main, "the main camera (screen rays, aiming)");
  d.field("depth", &Camera::depth, "higher draws on top");
  d.field("fov", &Camera::field_of_view, "vertical field of view, degrees");
  d.field("near", &Camera::near_plane, "world units");
  d.field("far", &Camera::far_plane, "world units");
}

std::string Camera::validate() const {
  if (!(field_of_view > 0 && field_of_view < 180)) return "fov: must be above 0 and below 180 (degrees)";
  if (!(near_plane > 0)) return "near: must be above 0 (world units)";
  if (!(far_plane > near_plane)) return "far: must be beyond near (world units)";
  return {};
}

static std::vector<Camera*> active_cameras() {
  std::vector<Camera*> out;
  for (Object* o : World::current()->objects())
    if (o->active())
      if (auto* c = o->find<Camera>()) out.push_back(c);
  return out;
}

Camera* Camera::main_camera() {
  for (Camera* c : active_cameras())
    if (c->main) return c;
  return nullptr;
}

Camera* Camera::drawing_camera() {
  Camera* best = nullptr;
  for (Camera* c : active_cameras())
    if (!best || c->depth > best->depth) best = c;
  return best;
}

Ray Camera::screen_ray(float x, float y) const {
  const World& w = *World::current();
  const float width = float(std::max(1, w.screen_width())), height = float(std::max(1, w.screen_height()));
  const float t = std::tan(glm::radians(field_of_view) * 0.5f);
  const float nx = (2.0f * x / width - 1.0f) * t * (width / height);
  const float ny = (2.0f * y / height - 1.0f) * t;
  const Quat r = object().world_rotation();
  const Vec3 dir = glm::normalize(r * Vec3{nx, ny, 1.0f});
  return {object().world_position(), dir};
}

Vec3 Camera::screen_to_world(float x, float y, float distance) const {
  // The distance is measured along the camera's forward axis, as engines do.
  const World& w = *World::current();
  const float width = float(std::max(1, w.screen_width())), height = float(std::max(1, w.screen_height()));
  const float t = std::tan(glm::radians(field_of_view) * 0.5f);
  const Vec3 local{(2.0f * x / width - 1.0f) * t * (width / height) * distance,
                   (2.0f * y / height - 1.0f) * t * distance, distance};
  return object().world_position() + object().world_rotation() * local;
}

Vec3 Camera::world_to_screen(Vec3 p) const {
  const World& w = *World::current();
  const float width = float(std::max(1, w.screen_width())), height = float(std::max(1, w.screen_height()));
  const Vec3 local = glm::inverse(object().world_rotation()) * (p - object().world_position());
  if (local.z <= 1e-6f) return {-1, -1, local.z};
  const float t = std::tan(glm::radians(field_of_view) * 0.5f);
  const float nx = local.x / (local.z * t * (width / height)), ny = local.y / (local.z * t);
  return {(nx + 1) * 0.5f * width, (ny + 1) * 0.5f * height, local.z};
}

void TextLabel::describe(ComponentDef<TextLabel>& d) {
  d.doc("A text in the world above its object, or anchored on the screen.");
  d.field("text", &TextLabel::text);
  d.field("size", &TextLabel::size, "pixels");
  d.field("color", &TextLabel::color);
  d.field("screen", &TextLabel::screen, "anchored on the screen");
  d.field("offset", &TextLabel::offset, "screen: fractions of the screen; world: offset in world units");
}

void ModelView::flash(float seconds) {
  flash_start_ = time::now();
  flash_seconds_ = std::max(seconds, 1e-3f);
}

float ModelView::flash_amount() const {
  if (flash_start_ < 0 || !World::current()) return 0;
  const double t = (time::now() - flash_start_) / double(flash_seconds_);
  return t < 0 || t >= 1 ? 0.0f : float(1 - t);
}

void ModelView::describe(ComponentDef<ModelView>& d) {
  d.doc("A low-poly shape the renderer draws for the object.");
  d.field("shape", &ModelView::shape,
          "cube, sphere, capsule, cylinder, plane, cone, or a box figure: rig:fighter, rig:zombie, rig:survivor");
  d.field("color", &ModelView::color);
  d.field("size", &ModelView::size, "world units");
  d.field("offset", &ModelView::offset, "world units, in the object's axes");
  d.field("emissive", &ModelView::emissive, "drawn unlit");
  d.field("particles", &ModelView::particles, "a particle effect in the model's colour");
}

// ------------------------------------------------------------------------------------ animator

std::string animation_set_path(const std::string& root, const std::string& name) {
  return (std::filesystem::path(root) / "assets" / "anim" / (name + ".json")).string();
}

AnimationSet load_animation_set(const std::string& path) {
  const nlohmann::json j = read_json_file(path);
  auto fail = [&](const std::string& key, const std::string& msg) -> void { throw LoadError(path, "", key, msg); };
  if (!j.is_object()) fail("", "an animation set is a JSON object");
  AnimationSet set;
  const auto& known = engine::rig_clips();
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
        auto [ptr, ec] = std::from_chars(value.data(), end, n);
        if (value.empty() || ec != std::errc() || ptr != end) fail(at, "a key is an integer parameter value");
        set.clips[n] = check_clip(clip, at);
      }
    } else if (key == "sounds") {
      if (!v.is_object()) fail(key, "expected an object of clip name -> sound name");
      for (auto& [clip, sound] : v.items()) {
        const std::string at = "sounds." + clip;
        check_clip(nlohmann::json(clip), at);
        if (!sound.is_string() || !audio::known_sound(sound.get<std::string>())) {
          std::string list;
          for (const auto& n : audio::sound_names()) list += (list.empty() ? "" : ", ") + n;
          fail(at, "expected a sound name (known: " + list + ")");
        }
        set.sounds[clip] = sound.get<std::string>();
      }
    } else if (key != "$comment") {
      fail(key, "unknown key (known: parameter, initial, clips, sounds)");
    }
  }
  if (!j.contains("clips")) fail("clips", "an animation set needs its clips");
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
  static std::map<std::string, Entry> cache;
  std::error_code ec;
  const auto stamp = std::filesystem::last_write_time(path, ec);
  if (!ec)
    if (auto it = cache.find(path); it != cache.end() && it->second.stamp == stamp) return it->second.set;
  auto set = std::make_shared<const AnimationSet>(load_animation_set(path));
  if (!ec) cache[path] = {stamp, set};
  return set;
}

bool plain_name(const std::string& n) {
  return !n.empty() && n.find_first_of("/\\") == std::string::npos && n != "." && n != "..";
}

std::string project_root() {
  const World* w = World::current();
  return w ? w->options().root : std::string(".");
}

}  // namespace

void Animator::ensure_set() const {
  if (animation_set == set_name_ && set_tried_) return;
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
  if (before != set_name_) initial_applied_ = false;
  if (!initial_applied_ && clip_.empty()) {
    initial_applied_ = true;
    clip_ = !start_clip.empty() ? start_clip : set_ ? set_->initial : std::string();
  }
}

const AnimationSet* Animator::set() const { return set_name_ == animation_set ? set_.get() : nullptr; }

void Animator::set_int(const std::string& parameter, int value) {
  params_[parameter] = value;
  sync();
  if (!set_ || parameter != set_->parameter) return;
  if (auto it = set_->clips.find(value); it != set_->clips.end()) play(it->second);
}

void Animator::play(const std::string& clip) {
  if (clip == clip_) return;
  clip_ = clip;
  clip_time_ = 0;
  if (set_)
    if (auto it = set_->sounds.find(clip); it != set_->sounds.end()) audio::play(it->second);
}

void Animator::created() { sync(); }

void Animator::late_tick() { clip_time_ += time::delta(); }

std::string Animator::validate() const {
  if (!start_clip.empty()) {
    const auto& known = engine::rig_clips();
    if (std::find(known.begin(), known.end(), start_clip) == known.end())
      return "clip: no clip named \"" + start_clip + "\"";
  }
  set_tried_ = false;
  try {
    ensure_set();
  } catch (const LoadError& e) {
    return std::string("set: ") + e.what();
  }
  return {};
}

void Animator::describe(ComponentDef<Animator>& d) {
  d.doc("Integer animation parameters and the animation set that maps them to clips.");
  d.field("set", &Animator::animation_set, "animation set: assets/anim/<name>.json");
  d.field("animation_set", &Animator::animation_set, "the same as set");
  d.field("clip", &Animator::start_clip, "clip before any parameter value picks one (default: the set's initial)");
}

void register_engine_parts(Catalogue& c) {
  c.add<Camera>("Camera");
  c.add<RigidBody>("RigidBody");
  c.add<Collider>("Collider");
  c.add<Collider2D>("Collider2D");
  c.add<NavAgent>("NavAgent");
  c.add<Animator>("Animator");
  c.add<TextLabel>("TextLabel");
  c.add<ModelView>("ModelView");
  c.add<Joystick>("Joystick");
  c.add<AudioSource>("AudioSource");
  c.add<StateSound>("StateSound");
  c.add<AimHelper>("AimHelper");
  c.add<CameraShaker>("CameraShaker");
  c.add<ProjectileMover>("ProjectileMover");
  c.add<Lifetime>("Lifetime");
}

}  // namespace dh
