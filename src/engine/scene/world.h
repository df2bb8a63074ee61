#pragma once
// The engine's one context: objects, the frame loop and the services behind platform/.
//
// There is exactly one live World at a time (World::current()), the way Dear ImGui has one
// context: the free functions of platform/ (time::delta(), gui::button(), spawn()...) reach it
// through that pointer. Not thread-safe; the game runs on one thread by design.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/scene/scene_loader.h"
#include "engine/window/gui_state.h"
#include "engine/window/input_state.h"
#include "platform/object.h"
#include "platform/scene.h"

namespace dh::engine {

/// A contact between two objects found by a physics step.
struct ContactEvent {
  Object* a = nullptr;
  Object* b = nullptr;
  Vec3 point{0};
};

/// An engine backend that takes part in the frame (physics, navigation, ads...). Hooks run in
/// the frame order written in World::frame().
class System {
 public:
  virtual ~System() = default;
  /// First thing in a frame, once input is settled: a system may take touches for itself (a
  /// shown interstitial covers the screen and takes every touch, as a real one does).
  virtual void input(InputState& /*in*/) {}
  /// The fixed physics step itself, run after the components' physics_step(); contacts that
  /// began during it go into contacts.
  virtual void simulate(float /*step*/, std::vector<ContactEvent>& /*contacts*/) {}
  /// After the ticks of the frame, before late_tick().
  virtual void update(float /*dt*/) {}
  /// After late_tick(), before the GUI pass (drawing the ads overlay, syncing transforms).
  virtual void late_update(float /*dt*/) {}
  /// After the components' gui() pass, to draw overlays into the GUI draw list.
  virtual void gui() {}
  /// A scene is about to be entered: it is read and checked but nothing of it is live yet.
  /// Throw LoadError to refuse it (a navmesh that cannot be built); the old scene stays.
  virtual void prepare_scene(const LoadedScene& /*scene*/, const std::string& /*file*/) {}
  /// A scene was loaded (its objects exist and have had created()).
  virtual void scene_loaded(const nlohmann::json& /*settings*/, const std::string& /*file*/) {}
  /// The scene's objects are about to go.
  virtual void scene_unloading() {}
  /// A JSON report of this system's state for the dump; null for none.
  virtual nlohmann::json report() const { return nullptr; }
  virtual const char* name() const = 0;
};

/// The debug log: the last lines (up to a cap) and counts of exact texts.
///
/// Both stay bounded over hours of play: components log every tick, often with numbers in the
/// text ("Vertical1.5 Horizontal:-2"), so a count for every distinct text would grow for as long
/// as the game runs. Counts are kept for the texts someone watches (a scenario's logcount
/// lines); any other text is counted among the kept lines.
class LogStore {
 public:
  void write(std::string_view line);
  /// Total lines written (also those dropped from lines() by the cap).
  uint64_t total() const { return total_; }
  /// Kept lines; line i of the run is lines()[i - first_kept()].
  const std::deque<std::string>& lines() const { return lines_; }
  uint64_t first_kept() const { return total_ - lines_.size(); }
  /// Lines exactly equal to text so far. Exact for a watched text, and for any text while no
  /// line has been dropped yet (first_kept() is 0); otherwise the count among the kept lines.
  uint64_t count(std::string_view text) const;
  /// Counts text exactly from now on, starting from its count among the kept lines (exact when
  /// called before any line was dropped, as a scenario does before its first frame).
  void watch(std::string_view text);
  /// Where lines are echoed as written (--log); null for nowhere.
  void set_echo(std::function<void(std::string_view)> echo) { echo_ = std::move(echo); }
  /// Lines kept: about 1.5 MB of typical lines, and several minutes of a level that logs every
  /// tick.
  static constexpr size_t kMaxKept = 20000;

 private:
  uint64_t count_kept(std::string_view text) const;

  std::deque<std::string> lines_;
  std::map<std::string, uint64_t, std::less<>> watched_;
  uint64_t total_ = 0;
  std::function<void(std::string_view)> echo_;
};

/// The game's random numbers: seeded, with exact draws supplied by tests and scenarios first.
class GameRandom {
 public:
  void seed(uint64_t s) { gen_.seed(static_cast<uint32_t>(s)); }
  float value();
  void push_draws(const std::vector<float>& v) { queued_.insert(queued_.end(), v.begin(), v.end()); }
  /// Drops the draws still queued (tests that script every draw).
  void clear_draws() { queued_.clear(); }

 private:
  std::mt19937 gen_{1};
  std::deque<float> queued_;
};

struct WorldOptions {
  bool headless = true;
  float fixed_step = 0.02f;        ///< seconds
  int width = 1280, height = 720;  ///< screen pixels
  uint64_t seed = 1;
  std::string root = ".";  ///< project folder: scenes/, assets/, config/ are found under it
};

class World {
 public:
  explicit World(WorldOptions o = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World* current();
  const WorldOptions& options() const { return options_; }

  // --- objects
  /// A new live object (top level unless a parent is given); created() runs for components
  /// attached later through Object::attach as they are attached.
  Object* create(std::string name, Object* parent = nullptr);
  /// Makes a staged object tree live: ids, creation order, then created() for every component
  /// in tree order. Used by the scene loader and spawn.
  Object* adopt(std::vector<std::shared_ptr<Object>> tree);
  void remove(Object* o);
  void remove_now(Object* o);
  /// The most objects a run keeps at once: spawning past it makes nothing. A horde of 4096
  /// chasers (--bench horde:4096) keeps about 6900; the shipped levels under 200.
  static constexpr std::size_t kMaxLiveObjects = 65536;
  /// Whether a spawn of `what` may make objects now; the first refusal of a run is logged.
  bool may_spawn(std::string_view what);
  /// Tells the components of self that a contact with other began (scenario stand-ins).
  void deliver_contact(Object& self, Object& other, Vec3 point);
  Object* find(std::string_view name) const;
  /// A live object by path from the scene root, or by unique name, or "@Component".
  Object* resolve(std::string_view path) const;
  std::vector<Object*> objects() const;
  /// The first live object, in creation order, for which pred is true; nullptr when none is.
  /// Walks the list in place (no copy of it), so pred must not create or remove objects.
  template <class P>
  Object* first_object(P&& pred) const {
    for (const auto& o : objects_)
      if (o && o->alive() && pred(*o)) return o.get();
    return nullptr;
  }
  /// Called by Object::attach for live objects.
  void component_attached(Component& c);

  // --- the frame
  /// Runs one frame of dt seconds (steps 2-8 of the frame order; input is settled by the
  /// caller before).
  void frame(float dt);
  float delta() const { return delta_; }
  double now() const { return now_; }
  int64_t frame_count() const { return frame_count_; }

  // --- scenes
  void set_scene_index(std::map<int, std::string> files, int first) {
    scene_files_ = std::move(files);
    first_scene_ = first;
  }
  const std::map<int, std::string>& scene_files() const { return scene_files_; }
  int first_scene() const { return first_scene_; }
  void request_load(int index) { pending_load_ = index; }
  /// Loads a scene by index now (throws LoadError; the old scene stays on failure).
  void load_scene(int index);
  /// Loads a scene file now (index -1 unless given).
  void load_scene_file(const std::string& path, int index = -1);
  /// Loads a scene from JSON now (tests and tools); file names it in errors.
  void load_scene_json(const nlohmann::json& doc, const std::string& file, int index = -1);
  int scene_index() const { return scene_index_; }
  /// Scenes entered so far in this run (tells one visit of a scene from the next).
  uint64_t scene_loads() const { return scene_loads_; }
  const std::string& scene_file() const { return scene_file_; }
  const nlohmann::json& scene_settings() const { return scene_settings_; }
  /// The scene's settings as read at load (colours, grid, gravity).
  const SceneSettings& scene_values() const { return scene_values_; }
  TemplateLibrary& templates() { return *templates_; }
  /// The scene's on-screen controls.
  std::vector<ScreenControl>& controls() { return controls_; }

  // --- services
  InputState& input() { return input_; }
  GuiState& gui() { return gui_; }
  LogStore& log() { return log_; }
  const LogStore& log() const { return log_; }
  GameRandom& random() { return random_; }
  void set_screen(int w, int h) {
    options_.width = w;
    options_.height = h;
  }
  int screen_width() const { return options_.width; }
  int screen_height() const { return options_.height; }
  void quit() { quit_ = true; }
  bool quit_requested() const { return quit_; }
  nlohmann::json& settings() { return settings_; }
  /// Addresses handed to the browser (headless runs record them instead of opening them).
  std::vector<std::string>& opened_urls() { return opened_urls_; }
  /// The game asks for the pointer locked and hidden; each scene starts without (a camera that
  /// wants it asks again when it starts), so a menu after a level is never left locked.
  bool cursor_locked = false;
  /// Joystick axes set by a scenario's "stick H V"; empty when the stick is let go.
  std::optional<Vec2> stick;
  /// Hands an address to the system browser; set by the windowed runtime only.
  std::function<void(const std::string&)> url_opener;

  // --- systems (engine backends)
  void add_system(std::unique_ptr<System> s);
  template <class S>
  S* system() const {
    for (auto& s : systems_)
      if (auto* t = dynamic_cast<S*>(s.get())) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<System>>& systems() const { return systems_; }

  /// Callbacks after each removal of an object (systems forget its bodies/agents).
  std::vector<std::function<void(Object&)>> on_object_removed;

 private:
  void run_starts();
  void run_physics(float dt);
  void deliver(const ContactEvent& e);
  void end_of_frame();
  void unload_scene();
  void enter(LoadedScene s, const std::string& file, int index);
  void purge_dead();
  /// f for every started component of every running object, but those whose type leaves the
  /// pass (a Component::kIdle* bit) empty.
  template <class F>
  void each_running(uint8_t pass, F&& f);

  WorldOptions options_;
  std::vector<std::shared_ptr<Object>> objects_;    // creation order; null after removal until purged
  std::vector<std::shared_ptr<Object>> graveyard_;  // removed this frame, freed at its end
  std::vector<Object*> pending_remove_;
  std::vector<std::pair<std::weak_ptr<Object>, Component*>> pending_start_;
  // Each pass's components, in the order the pass calls them (objects in creation order, each
  // object's components in order): a pass walks these, not every object and component (a
  // horde's thousands of obstacles and bodies need no pass at all). Made again before a pass
  // once objects come or go, components start, or one turns out to leave the pass empty; a
  // pass bit in running_stale_ says so.
  struct Running {
    Object* object;
    Component* component;
  };
  std::array<std::vector<Running>, 4> running_;
  uint8_t running_stale_ = 0xff;
  // Reused from step to step so that a frame with contacts allocates nothing: the contacts of
  // a physics step, and the Contact a delivery hands out (a delivery made from inside another
  // one gets its own).
  std::vector<ContactEvent> step_contacts_;
  Contact delivered_;
  int deliveries_ = 0;
  uint64_t next_id_ = 1;
  bool spawn_refusal_said_ = false;
  float delta_ = 0;
  double now_ = 0;
  double accumulator_ = 0;
  int64_t frame_count_ = 0;
  bool in_frame_ = false;

  std::map<int, std::string> scene_files_;
  int first_scene_ = 0;
  std::optional<int> pending_load_;
  int scene_index_ = -1;
  uint64_t scene_loads_ = 0;
  std::string scene_file_;
  nlohmann::json scene_settings_ = nlohmann::json::object();
  SceneSettings scene_values_;
  std::unique_ptr<TemplateLibrary> templates_;
  std::vector<ScreenControl> controls_;

  InputState input_;
  GuiState gui_;
  std::set<std::string, std::less<>> gui_unbalanced_;  // component types already named for unbalanced groups
  LogStore log_;
  GameRandom random_;
  bool quit_ = false;
  nlohmann::json settings_ = nlohmann::json::object();
  std::vector<std::string> opened_urls_;
  std::vector<std::unique_ptr<System>> systems_;
};

}  // namespace dh::engine
