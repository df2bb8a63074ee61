#include "engine/runtime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/ads/ads.h"
#include "engine/audio/audio.h"
#include "engine/controls/controls.h"
#include "engine/devtools/devtools.h"
#include "engine/io/io.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/window/window.h"
#include "platform/animator.h"
#include "platform/camera.h"
#include "platform/log.h"
#include "platform/model_view.h"
#include "platform/screen_shade.h"
#include "platform/text_label.h"
#include "state/registry.h"

namespace dh::engine {

using nlohmann::json;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

// ------------------------------------------------------------------------------------ runtime

Runtime::Runtime(RunOptions o) : options_(std::move(o)) {
  const std::string settings_path = options_.settings_file.empty()
                                        ? (fs::path(options_.root) / "config" / "settings.json").string()
                                        : options_.settings_file;
  Settings settings = load_settings(settings_path);
  if (!options_.screen_given && !options_.headless) {
    options_.width = settings.values["window"]["width"].get<int>();
    options_.height = settings.values["window"]["height"].get<int>();
  }
  WorldOptions wo;
  wo.headless = options_.headless;
  wo.width = options_.width;
  wo.height = options_.height;
  wo.seed = options_.seed;
  wo.root = options_.root;
  world_ = std::make_unique<World>(wo);
  world_->settings() = settings.values;
  if (!settings.from_file) world_->log().write("settings: " + settings_path + " not found; using the defaults");
  world_->add_system(std::make_unique<PhysicsSystem>());
  world_->add_system(std::make_unique<NavSystem>());
  world_->add_system(std::make_unique<ControlsSystem>());
  world_->add_system(std::make_unique<JoystickOverlay>());
  world_->add_system(std::make_unique<HouseAds>(*world_));
  // After the ads, so a touch an interstitial takes never drags the stick.
  world_->add_system(std::make_unique<JoystickInput>());
  world_->add_system(std::make_unique<AudioSystem>());

  world_->templates().load_folder((fs::path(options_.root) / "scenes" / "templates").string());
  const fs::path index = fs::path(options_.root) / "scenes" / "index.json";
  if (fs::exists(index)) {
    int first = 0;
    auto table = load_scene_index(index.string(), &first);
    world_->set_scene_index(std::move(table), first);
  }
}

Runtime::~Runtime() {
  world_.reset();
  window_.reset();
  overlay_.reset();
}

void Runtime::start(int scene_index, const std::string& scene_file) {
  if (!scene_file.empty())
    world_->load_scene_file(scene_file, -1);
  else
    world_->load_scene(scene_index >= 0 ? scene_index : world_->first_scene());
}

void Runtime::check_start(int scene_index, const std::string& scene_file) const {
  std::string path = scene_file;
  if (path.empty()) {
    const int index = scene_index >= 0 ? scene_index : world_->first_scene();
    const auto& files = world_->scene_files();
    const auto it = files.find(index);
    if (it == files.end()) throw LoadError("scenes/index.json", "", "", "no scene at index " + std::to_string(index));
    path = (fs::path(options_.root) / "scenes" / it->second).string();
  }
  (void)load_scene_file(path, world_->templates());
}

bool Runtime::open_window(std::string* error) {
  engine::WindowOptions wo;
  wo.width = options_.width;
  wo.height = options_.height;
  wo.hidden = options_.headless;
  wo.keep_frame = options_.headless || options_.need_pixels;
  wo.asset_root = (fs::path(options_.root) / "assets").string();
  wo.log = [this](const std::string& line) { world_->log().write(line); };
  wo.msaa = world_->settings()["window"].value("msaa", -1);
  window_ = engine::Window::create(wo, error);
  if (window_) pacer_.set_max_fps(world_->settings()["window"].value("max_fps", 60.0));
  // Sound only where a person plays; screenshots and headless runs stay silent.
  if (window_ && !options_.headless) world_->system<AudioSystem>()->open_device();
  if (window_ && !options_.headless) open_overlay();
  if (window_ && !options_.headless) {
    // The browser is only opened from a window a person sees; headless runs record the address.
    // SDL starts the desktop's opener directly with the address as one argument, no shell.
    world_->url_opener = [this](const std::string& url) { engine::open_in_browser(url, world_->log()); };
  }
  return window_ != nullptr;
}

bool Runtime::open_overlay() {
  if (!window_) return false;
  if (!overlay_) {
    overlay_ = std::make_unique<engine::DevOverlay>(*this);
    window_->set_overlay([this] { overlay_->draw(); });
  }
  return true;
}

void Runtime::set_time_scale(float scale) { time_scale_ = std::isfinite(scale) ? std::clamp(scale, 0.1f, 4.0f) : 1.0f; }

float Runtime::wall_interval() {
  const uint64_t now = uint64_t(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
  const float seconds = last_ticks_ ? float(double(now - last_ticks_) * 1e-6) : -1.0f;
  last_ticks_ = now;
  return seconds;
}

void Runtime::feed_window_input(bool paused) {
  engine::WindowInput in;
  window_->poll(in);
  InputState& input = world_->input();
  if (in.quit) world_->quit();
  if (!options_.headless && in.width > 0 && in.height > 0) world_->set_screen(in.width, in.height);
  // F1 belongs to the overlay, whoever has the keyboard.
  if (overlay_) {
    for (auto& k : in.keys_pressed)
      if (k == "f1") overlay_->toggle();
    std::erase(in.keys_pressed, std::string("f1"));
  }
  update_pointer_lock(in);

  const int w = world_->screen_width(), h = world_->screen_height();
  auto covered = [&](Vec2 p) { return overlay_ && overlay_->covers(p, float(w), float(h)); };
  if (in.focus_lost) touches_.clear();
  touches_.receive(in.touches, paused, covered);
  // Where the mouse hovers, for buttons drawn lit under it; nowhere while it is over the
  // overlay or outside the window.
  if (in.mouse_inside && !covered(in.mouse))
    input.set_hover(in.mouse);
  else
    input.set_hover(std::nullopt);
  if (paused) {
    // The game sees no presses while paused. Keys let go must still let go, or they stay held.
    for (auto& k : in.keys_released) input.key_up(k);
    return;
  }
  touches_.deliver(input, h);
  if (!window_->overlay_wants_keyboard()) {
    for (auto& k : in.keys_pressed) {
      input.key_down(k);
      if (k == "escape") input.press_back();
    }
  }
  for (auto& k : in.keys_released) input.key_up(k);
}

void Runtime::update_pointer_lock(const engine::WindowInput& in) {
  // The game asks for the pointer held (a camera that steers with the mouse); in the window it
  // is kept inside the window and touches where it points, so the on-screen controls work
  // locked or not. The person can always take it back: Escape and switching to another window
  // let it go until the game asks again (the next scene that locks it), and the overlay holds
  // it free while open.
  const bool wanted = world_->cursor_locked;
  if (!wanted || world_->scene_loads() != lock_scene_) lock_suspended_ = false;
  lock_scene_ = world_->scene_loads();
  if (in.focus_lost) lock_suspended_ = true;
  for (const std::string& k : in.keys_pressed)
    if (k == "escape") lock_suspended_ = true;
  const bool overlay_open = overlay_ && overlay_->visible();
  const bool lock = wanted && !lock_suspended_ && !overlay_open;
  if (lock != window_->pointer_locked()) {
    window_->set_pointer_locked(lock);
    // Say so on screen for a moment: the pointer no longer leaves the window.
    if (lock) lock_hint_until_ = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    world_->log().write(lock ? "window: pointer kept in the window (Escape lets it go)" : "window: pointer released");
  }
}

bool Runtime::frame(const std::function<bool()>& before_frame) {
  const bool windowed = window_ && !options_.headless;
  const bool reads_window = windowed || (window_ && hidden_window_input_);
  // Paused in a window a person sees, the window stays live (polled, drawn, the overlay
  // usable) inside this call until they step, resume or close it, so a frame() that returns
  // true has run one world frame and frame counts (--frames, scenarios) keep their meaning.
  // Headless there is nobody to resume: the call returns at once without a world frame.
  while (paused_ && !step_requested_) {
    if (reads_window) feed_window_input(true);
    if (overlay_)
      if (const float real = wall_interval(); real >= 0) overlay_->record_frame_time(real);
    if (window_) draw();
    if (world_->quit_requested()) return false;
    if (!windowed) return true;
    pace();
  }
  step_requested_ = false;
  world_->input().begin_frame();
  float dt = options_.dt * time_scale_;
  if (reads_window) feed_window_input(false);
  if (windowed || overlay_) {
    const float real = wall_interval();
    if (overlay_ && real >= 0) overlay_->record_frame_time(real);
    // Real time, clamped so a stall (a breakpoint, a dragged window) never makes one huge step.
    if (windowed) dt = std::min((real >= 0 ? real : options_.dt) * time_scale_, 1.0f / 3.0f);
  }
  if (before_frame && !before_frame()) return false;
  if (world_->quit_requested()) return false;
  if (dt_override_) {
    dt = *dt_override_;
    dt_override_.reset();
  }
  if (input_settled) input_settled(dt);
  world_->frame(dt);
  if (window_) draw();
  if (windowed) pace();
  return !world_->quit_requested();
}

void Runtime::pace() {
  // With vsync the display paces the frames; without it nothing would, and a menu would
  // redraw as fast as the machine can (hundreds of frames a second on every core).
  if (window_->vsync() && drew_) return;
  const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  const double wait = pacer_.wait_after_frame(now);
  if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

namespace {

// FNV-1a over everything a frame draws, so two frames that would look the same hash the same.
uint64_t fingerprint(const render::Frame& f) {
  uint64_t h = 1469598103934665603ull;
  auto bytes = [&h](const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
  };
  auto pod = [&](const auto& v) { bytes(&v, sizeof v); };
  auto text = [&](const std::string& t) {
    pod(t.size());
    bytes(t.data(), t.size());
  };
  pod(f.width), pod(f.height), pod(f.has_camera), pod(f.camera), pod(f.sky_top), pod(f.sky_bottom), pod(f.clear);
  pod(f.fog), pod(f.grid);
  for (const auto& m : f.meshes) pod(m.mesh), pod(m.model), pod(m.color), pod(m.emissive);
  for (const auto& p : f.particles) pod(p.position), pod(p.color), pod(p.radius), pod(p.age), pod(p.seed);
  for (const auto& l : f.world_labels) pod(l.position), text(l.text), pod(l.size), pod(l.color);
  for (const auto& l : f.screen_labels) pod(l.position), text(l.text), pod(l.size), pod(l.color), pod(l.style);
  for (const auto& s : f.shades) pod(s);
  // Models move by their joints: a figure breathing in its idle is a new picture. Hashed a
  // word at a time, as there are thousands of them in the horde.
  for (const auto& s : f.skinned)
    pod(s.model.get()), pod(s.world), pod(s.tint), pod(s.flash), pod(s.hidden), pod(s.first_joint);
  uint64_t joints = 0;
  for (const Mat4& m : f.joints) {
    uint64_t word[8];
    std::memcpy(word, &m, sizeof word);
    for (uint64_t x : word) joints = (joints ^ x) * 0x100000001b3ull + (joints >> 29);
  }
  pod(joints), pod(f.joints.size());
  for (const auto& l : f.debug_lines) pod(l.from), pod(l.to), pod(l.color);
  for (const auto& d : f.gui) {
    pod(d.kind), pod(d.rect), pod(d.clip), text(d.text), pod(d.color), pod(d.font_size), text(d.texture);
    text(d.style), pod(d.held), pod(d.hovered), pod(d.focused), text(d.hint);
  }
  pod(f.meshes.size()), pod(f.particles.size()), pod(f.gui.size());
  return h;
}

// The mesh a built-in shape is drawn with; a rig is drawn by its pose instead.
render::Mesh mesh_of(ModelView::Shape s) {
  switch (s) {
    case ModelView::Shape::Sphere:
      return render::Mesh::Sphere;
    case ModelView::Shape::Capsule:
      return render::Mesh::Capsule;
    case ModelView::Shape::Cylinder:
      return render::Mesh::Cylinder;
    case ModelView::Shape::Plane:
      return render::Mesh::Plane;
    case ModelView::Shape::Cone:
      return render::Mesh::Cone;
    default:
      return render::Mesh::Cube;
  }
}

// The articulated figure a shape names; false for the built-in shapes.
bool rig_of(ModelView::Shape s, engine::Rig* out) {
  switch (s) {
    case ModelView::Shape::RigFighter:
      *out = engine::Rig::Fighter;
      return true;
    case ModelView::Shape::RigZombie:
      *out = engine::Rig::Zombie;
      return true;
    case ModelView::Shape::RigSurvivor:
      *out = engine::Rig::Survivor;
      return true;
    default:
      return false;
  }
}

// The shaders number the surfaces as the enum does (0: the flat colour).
static_assert(static_cast<int>(ModelView::Material::Asphalt) == 1 && static_cast<int>(ModelView::Material::Lane) == 2 &&
              static_cast<int>(ModelView::Material::Arena) == 3 && static_cast<int>(ModelView::Material::Wall) == 4);

}  // namespace

void Runtime::draw() {
  World& w = *world_;
  render::Frame f;
  f.width = w.screen_width();
  f.height = w.screen_height();
  if (Camera* cam = Camera::drawing_camera()) {
    f.has_camera = true;
    f.camera.position = cam->object().world_position();
    f.camera.rotation = cam->object().world_rotation();
    f.camera.fov_degrees = cam->field_of_view;
    f.camera.near_plane = cam->near_plane;
    f.camera.far_plane = cam->far_plane;
  }
  const SceneSettings& s = w.scene_values();
  f.sky_top = s.sky_top.value_or(f.sky_top);
  f.sky_bottom = s.sky_bottom.value_or(f.sky_bottom);
  // Far geometry fades into the horizon it stands against, not into a grey of its own.
  f.fog = f.sky_bottom;
  f.clear = s.clear.value_or(f.clear);
  f.grid = s.grid;
  if (!frame_models_)
    frame_models_ = std::make_unique<engine::FrameModels>(options_.root, [](const std::string& l) { log::debug(l); });
  frame_models_->begin(f);
  for (Object* o : w.objects()) {
    if (!o->active()) continue;
    for (auto& c : o->components()) {
      if (auto* mv = dynamic_cast<ModelView*>(c.get())) {
        const Mat4 model =
            o->world_matrix() * glm::translate(Mat4(1.0f), mv->offset) * glm::scale(Mat4(1.0f), mv->size);
        Color color = mv->color;
        // An effect left in the default grey takes the colour its name says (orange bullet,
        // blue orb...); a figure just hit lights up white for a moment.
        if (mv->particles && color == ModelView().color)
          if (auto named = engine::color_from_name(o->name())) color = *named;
        if (const float flash = mv->flash_amount(); flash > 0) {
          const float k = 0.75f * flash;
          color = Color{color.r + (1 - color.r) * k, color.g + (1 - color.g) * k, color.b + (1 - color.b) * k, color.a};
        }
        if (!mv->model.empty() &&
            frame_models_->add(*o, *mv, o->find<Animator>(), model, std::min(0.75f * mv->flash_amount(), 1.0f), f)) {
          continue;
        }
        frame_models_->add_shape_shadow(*mv, model, f);
        if (engine::Rig rig; rig_of(mv->shape, &rig)) {
          const Animator* an = o->find<Animator>();
          engine::pose_rig(rig, model, color, an ? std::string_view(an->current_clip()) : std::string_view(),
                           an ? an->shown_clip_time() : float(w.now()), f.meshes);
        } else if (mv->particles) {
          f.particles.push_back({Vec3(model[3]), color, 0.5f * mv->size.x, float(w.now()), int(o->id())});
        } else {
          f.meshes.push_back({mesh_of(mv->shape), model, color, mv->emissive || mv->flash_amount() > 0.5f,
                              static_cast<int>(mv->material)});
        }
      } else if (auto* tl = dynamic_cast<TextLabel*>(c.get())) {
        if (tl->screen)
          f.screen_labels.push_back({Vec2{tl->offset.x * float(f.width), tl->offset.y * float(f.height)}, tl->text,
                                     tl->size, tl->color,
                                     tl->style == TextLabel::Style::Logo      ? render::ScreenLabel::Logo
                                     : tl->style == TextLabel::Style::Outline ? render::ScreenLabel::Outline
                                                                              : render::ScreenLabel::Plain});
        else
          f.world_labels.push_back({o->world_position() + tl->offset, tl->text, tl->size, tl->color});
      } else if (auto* sh = dynamic_cast<ScreenShade*>(c.get())) {
        const float width = float(f.width), height = float(f.height);
        f.shades.push_back(
            {sh->color, sh->panel.x * width + sh->panel.y, sh->panel_fade, sh->floor.x * height, sh->floor.y * height});
      }
    }
  }
  f.gui = w.gui().last_list();
  if (window_->pointer_locked() && std::chrono::steady_clock::now() < lock_hint_until_)
    f.screen_labels.push_back({Vec2{0.5f * float(f.width), float(f.height) - 40.0f},
                               "Pointer kept in the window: Esc frees it", 20, Color{1, 1, 1, 0.9f}});
  if (overlay_) overlay_->append_debug_lines(f.debug_lines);
  // In a window a person sees, a picture identical to the one already up is not drawn again:
  // a still menu would otherwise shade every pixel 60 times a second for nothing. Once a second
  // it is drawn anyway, in case the window system lost what was on screen. The overlay always
  // draws (its windows are not in the fingerprint).
  const auto now = std::chrono::steady_clock::now();
  const uint64_t print = fingerprint(f);
  drew_ = options_.headless || (overlay_ && overlay_->visible()) || print != shown_fingerprint_ ||
          now - shown_at_ > std::chrono::seconds(1);
  if (!drew_) return;
  shown_fingerprint_ = print;
  shown_at_ = now;
  window_->present(f);
}

bool Runtime::screenshot(const std::string& path, std::string* error) {
  if (!window_) {
    if (error) *error = "no picture: the run has no GL context";
    return false;
  }
  return window_->screenshot(path, error);
}

ordered_json Runtime::ordered_dump() const {
  const World& w = *world_;
  // Ordered, so the file reads in the order the README documents: a person looks for
  // Z10 after Z9, not after Z1.
  ordered_json d;
  d["frame"] = w.frame_count();
  d["time"] = w.now();
  d["scene"] = w.scene_index();
  d["scene_file"] = w.scene_file();
  ordered_json st = ordered_json::object();
  for (const auto& f : state::fields()) st[f.name] = ordered_json(engine::to_json(state::get(f.name)));
  d["state"] = st;
  ordered_json objs = ordered_json::array();
  for (Object* o : w.objects()) {
    ordered_json j;
    j["path"] = o->path();
    j["name"] = o->name();
    j["tag"] = o->tag();
    j["active"] = o->active();
    const Vec3 p = o->world_position();
    j["position"] = {p.x, p.y, p.z};
    ordered_json comps = ordered_json::array();
    std::optional<std::string> label;
    ordered_json animator;
    for (auto& c : o->components()) {
      comps.push_back(c->type_name().empty() ? "?" : std::string(c->type_name()));
      if (auto* tl = dynamic_cast<TextLabel*>(c.get())) label = tl->text;
      if (auto* an = dynamic_cast<Animator*>(c.get())) {
        ordered_json params = ordered_json::object();
        for (const auto& [k, v] : an->parameters()) params[k] = v;
        animator = {{"parameters", params}, {"clip", an->current_clip()}};
      }
    }
    j["components"] = comps;
    if (label) j["label"] = *label;
    if (!animator.is_null()) j["animator"] = animator;
    objs.push_back(j);
  }
  d["objects"] = objs;
  ordered_json lines = ordered_json::array();
  for (auto& l : w.log().lines()) lines.push_back(l);
  d["log"] = lines;
  ordered_json sys = ordered_json::object();
  for (auto& s : w.systems()) {
    json r = s->report();
    if (!r.is_null()) sys[s->name()] = ordered_json(r);
  }
  d["systems"] = sys;
  return d;
}

}  // namespace dh::engine
