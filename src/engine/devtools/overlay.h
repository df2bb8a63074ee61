#pragma once
// The developer overlay (F1 in a window): frame times with pause / step / time scale, the
// shared state, the object hierarchy with its components' fields, the log, the scene table
// and debug drawing of colliders, the navmesh, agent paths and debug rays.
//
// Only the drawing (DevOverlay::draw) needs Dear ImGui. Everything it decides — which lines the
// debug drawing adds, how the log collapses, how an edited text becomes a field value — is a
// plain function here, so tests check it headless. The overlay exists only in windowed runs;
// headless runs never make one, so they behave exactly as without it.

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "engine/physics/physics_system.h"
#include "engine/render/render_frame.h"
#include "platform/catalogue.h"
#include "state/registry.h"

namespace dh {

class Collider;
class Collider2D;
class RigidBody;

}  // namespace dh

namespace dh::engine {

class World;

/// What the overlay drives of the frame loop above it. The runtime hands itself in as this, so
/// the developer tools know the loop's controls without depending on the loop.
class FrameControls {
 public:
  virtual ~FrameControls() = default;
  virtual World& world() = 0;
  virtual void set_paused(bool on) = 0;
  virtual bool paused() const = 0;
  virtual void step_once() = 0;
  virtual void set_time_scale(float scale) = 0;
  virtual float time_scale() const = 0;
};

class NavMesh;

// --------------------------------------------------------------------------- debug drawing

/// Which kinds of debug lines the overlay adds to the picture.
struct DebugDrawToggles {
  bool colliders = false;
  bool navmesh = false;
  bool agent_paths = false;
  bool rays = false;
};

/// Colours of the debug drawing, one per kind, so a glance tells them apart.
namespace debug_colors {
inline constexpr Color kStaticCollider{0.35f, 0.95f, 0.45f, 0.9f};
inline constexpr Color kDynamicCollider{1.0f, 0.7f, 0.2f, 0.95f};
inline constexpr Color kKinematicCollider{0.95f, 0.35f, 0.95f, 0.95f};
inline constexpr Color kCollider2d{0.4f, 0.9f, 1.0f, 0.9f};
inline constexpr Color kNavmesh{0.3f, 0.6f, 1.0f, 0.45f};
inline constexpr Color kAgentPath{1.0f, 1.0f, 0.3f, 1.0f};
}  // namespace debug_colors

/// The wireframe of a collider where the physics puts it (the object's world position,
/// rotation and scale, the collider's centre): a box's 12 edges, three great circles of a
/// sphere, a capsule's rings, side lines and cap arcs, a mesh's triangle edges.
void append_collider_lines(const Collider& c, const RigidBody* body, Color color, std::vector<render::Line>& out);
/// The outline of a 2D box collider, in the x-y plane at its object's depth.
void append_collider_2d_lines(const Collider2D& c, Color color, std::vector<render::Line>& out);
/// Every edge of the navmesh's detail triangles (each shared edge once).
void append_navmesh_lines(const NavMesh& mesh, Color color, std::vector<render::Line>& out);
/// A polyline from start through the corners.
void append_path_lines(Vec3 start, const std::vector<Vec3>& corners, Color color, std::vector<render::Line>& out);
/// Each debug ray as a line from its origin along its direction (length included).
void append_ray_lines(const std::vector<PhysicsSystem::DebugRay>& rays, std::vector<render::Line>& out);
/// Everything the toggles ask for, from the live scene: colliders of active objects (coloured
/// static / dynamic / kinematic), the navmesh, the path of each agent with a destination and
/// the debug rays of the last frame.
void gather_debug_lines(const World& world, const DebugDrawToggles& toggles, std::vector<render::Line>& out);

// --------------------------------------------------------------------------- the log

/// One line of the console: a log line and how often it came (one when repeats are not folded).
struct LogRun {
  std::string text;
  uint64_t first = 0;  ///< line number in the run of the game (0 = first line ever written)
  uint64_t last = 0;   ///< line number of its latest repeat
  uint64_t count = 1;  ///< lines folded into it
};

/// The log as the console shows it. With collapse on, a line equal to one of the last
/// kLogFoldWindow different lines is counted into that one instead of shown again, so a line
/// repeating alone ("tick tick tick") or taking turns with a few others ("RP5 RP7 RP5 RP7") is
/// one row each with a count, as the folded log on standard error reads. Folding looks at
/// every line; the filter (case-insensitive, a part of the text) then keeps the rows that
/// contain it, so a count means the same whatever the filter.
std::vector<LogRun> collapse_log(const std::deque<std::string>& lines, uint64_t first_line, std::string_view filter,
                                 bool collapse);
inline constexpr size_t kLogFoldWindow = 4;

/// collapse_log kept up to date frame by frame: only lines written since the last update are
/// looked at, so a long log costs nothing per frame while it grows. Starts over when the
/// filter, the collapse switch, or the kept lines (the log's cap dropped old ones) change.
class LogView {
 public:
  /// Brings the runs up to the log; true when anything changed.
  bool update(const std::deque<std::string>& lines, uint64_t first_line, std::string_view filter, bool collapse);
  const std::deque<LogRun>& runs() const { return runs_; }

 private:
  void add(const std::string& text, uint64_t line);
  std::deque<LogRun> runs_;
  std::string filter_lower_;
  bool collapse_ = true;
  bool started_ = false;
  uint64_t next_line_ = 0;  // the first line not looked at yet
  uint64_t first_line_ = 0;
  // The last different lines looked at, newest last, with their row (-1 when the filter hid
  // it): a repeat of one of them is counted there.
  struct Recent {
    std::string text;
    ptrdiff_t run = -1;
  };
  std::vector<Recent> recent_;
};

/// True when text contains part, ignoring ASCII case ("" is in everything).
bool contains_ignoring_case(std::string_view text, std::string_view part);

// --------------------------------------------------------------------------- editing values

/// A shared-state value as the overlay shows it for editing: numbers in their shortest form,
/// texts as they are (no quotes), true / false.
std::string state_value_text(const state::Value& v);
/// Reads an edited text as a value of the given type: bool true/false (or 1/0), int a whole
/// number in range, float/double a finite number, text anything. False and a reason otherwise.
bool parse_state_value(state::Type type, std::string_view text, state::Value* out, std::string* error);
/// Parses and writes a shared field through state::set. False and a reason (an unknown name, a
/// text that is not of the field's type) and the field unchanged.
bool set_state_from_text(std::string_view name, std::string_view text, std::string* error);

/// A designer field's current value as text: numbers shortest, vectors and colours as
/// numbers separated by spaces, references as the object path ("(none)" when empty), templates
/// by name.
std::string field_value_text(Component& c, const FieldInfo& f);
/// True for the field types the overlay edits (bool, int, float, text, vec2, vec3, colour).
bool field_editable(FieldType t);
/// Writes an edited text into a designer field by its type. Vectors take 2 / 3 numbers and
/// colours 3 or 4, separated by spaces or commas. False and a reason (wrong type, wrong count,
/// a reference field) and the field unchanged.
bool set_field_from_text(Component& c, const FieldInfo& f, std::string_view text, std::string* error);
/// Reads "x y z" (spaces or commas) into n floats; false when the count or a number is wrong.
bool parse_floats(std::string_view text, int n, float* out);

// --------------------------------------------------------------------------- the overlay

/// A ring of the last frame times, for the graph.
class FrameTimes {
 public:
  static constexpr int kCapacity = 240;
  void add(float seconds);
  /// Oldest first.
  std::vector<float> milliseconds() const;
  float average_seconds() const;
  float max_seconds() const;
  int size() const { return count_; }

 private:
  float values_[kCapacity] = {};
  int next_ = 0, count_ = 0;
};

/// The overlay's windows, in the order they are docked.
enum OverlayPane { kFrame, kDebug, kScenes, kState, kObjects, kLog, kOverlayPanes };
/// Where each window docks on a screen of width x height pixels: the Frame, Debug draw, Scenes
/// and State windows in a column down the left, Objects and Log down the right, the middle
/// left to the game.
std::array<Rect, kOverlayPanes> overlay_docking(float width, float height);

class DevOverlay {
 public:
  explicit DevOverlay(FrameControls& runtime);
  ~DevOverlay();
  DevOverlay(const DevOverlay&) = delete;
  DevOverlay& operator=(const DevOverlay&) = delete;

  void toggle() { visible_ = !visible_; }
  void set_visible(bool on) { visible_ = on; }
  bool visible() const { return visible_; }
  DebugDrawToggles& toggles() { return toggles_; }
  /// Real seconds between two drawn frames (the graph shows these, paused or not).
  void record_frame_time(float seconds) { times_.add(seconds); }
  /// Shows this object in the Objects window (by id, so a removed object is simply gone).
  void select(const Object* o);
  /// Adds the debug lines the toggles ask for; nothing while the overlay is hidden.
  void append_debug_lines(std::vector<render::Line>& out) const;
  /// The ImGui windows; call inside an ImGui frame. Does nothing while hidden.
  void draw();
  /// Whether a point (pixels, origin top-left) is on one of the overlay's windows as last
  /// drawn (as about to be docked, before the first draw); false while hidden.
  bool covers(Vec2 p, float screen_width, float screen_height) const;

 private:
  void layout(int pane);                                         // docks the next window where its pane goes
  bool begin_window(const char* name, int pane, int flags = 0);  // layout, ImGui::Begin, its rectangle kept
  void draw_frame_window();
  void draw_debug_window();
  void draw_state_window();
  void draw_objects_window();
  void draw_object_node(Object& o);
  void draw_inspector(Object& o);
  void draw_component(Component& c, int index);
  void draw_log_window();
  void draw_scenes_window();

  FrameControls& runtime_;
  bool visible_ = false;
  DebugDrawToggles toggles_;
  FrameTimes times_;
  std::string state_filter_, object_filter_, log_filter_;
  std::string state_error_, object_error_;
  uint64_t selected_ = 0;  // object id; 0: none
  bool scroll_to_selected_ = false;
  std::vector<uint64_t> reveal_;  // ancestors of the selection to open this frame
  bool log_collapse_ = true, log_autoscroll_ = true;
  LogView log_view_;
  float last_width_ = 0, last_height_ = 0;  // display size the windows were docked for
  bool relayout_ = true;
  std::vector<Rect> window_rects_;  // where the windows were drawn in the last frame
  bool drawn_ = false;              // drawn since it was last shown
};

}  // namespace dh::engine
