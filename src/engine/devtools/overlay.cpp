#include "engine/devtools/overlay.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <set>

#include "engine/navigation/nav_system.h"
#include "engine/navigation/nav_world.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/world.h"
#include "platform/animator.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/text_label.h"

namespace dh::engine {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kCircleSegments = 24;

// Points on an arc of radius r round c in the plane spanned by the unit vectors u and v, from
// angle a0 to a1 (radians), joined into lines.
template <class ToWorld>
void arc(ToWorld&& world, Vec3 c, Vec3 u, Vec3 v, float r, float a0, float a1, int segments, Color color,
         std::vector<render::Line>& out) {
  Vec3 prev = c + r * (std::cos(a0) * u + std::sin(a0) * v);
  for (int i = 1; i <= segments; ++i) {
    const float a = a0 + (a1 - a0) * float(i) / float(segments);
    const Vec3 p = c + r * (std::cos(a) * u + std::sin(a) * v);
    out.push_back({world(prev), world(p), color});
    prev = p;
  }
}

std::string trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

template <class T>
bool parse_number(std::string_view text, T* out) {
  std::string t = trimmed(text);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (t.empty()) return false;
  T v{};
  const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || ptr != t.data() + t.size()) return false;
  if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(v)) return false;
  }
  *out = v;
  return true;
}

bool parse_bool(std::string_view text, bool* out) {
  const std::string t = lower(trimmed(text));
  if (t == "true" || t == "1")
    *out = true;
  else if (t == "false" || t == "0")
    *out = false;
  else
    return false;
  return true;
}

template <class T>
std::string shortest(T v) {
  char buf[64];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, ptr) : std::string("?");
}

std::string floats_text(const float* v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += shortest(v[i]);
  }
  return s;
}

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

// --------------------------------------------------------------------------- debug drawing

void append_collider_lines(const Collider& c, const RigidBody* body, Color color, std::vector<render::Line>& out) {
  // The same definition the physics builds its body from, so the wireframe is what Bullet
  // sees: the scale baked into the shape, the centre offset in the object's axes.
  const BodyDef d = body_definition(c, body);
  const Vec3 s = d.scale;
  const Vec3 centre = d.shape.center * s;
  auto world = [&](Vec3 p) { return d.position + d.rotation * (centre + p); };
  switch (d.shape.kind) {
    case ShapeDef::Kind::Box: {
      const Vec3 he = d.shape.half_extents * s;
      auto corner = [&](int i) { return Vec3(i & 1 ? he.x : -he.x, i & 2 ? he.y : -he.y, i & 4 ? he.z : -he.z); };
      // The 12 edges join the corners that differ along one axis.
      for (int i = 0; i < 8; ++i)
        for (int bit : {1, 2, 4})
          if (!(i & bit)) out.push_back({world(corner(i)), world(corner(i | bit)), color});
      break;
    }
    case ShapeDef::Kind::Sphere: {
      const float r = d.shape.radius * std::max({s.x, s.y, s.z});
      const Vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
      arc(world, Vec3(0), x, z, r, 0, 2 * kPi, kCircleSegments, color, out);
      arc(world, Vec3(0), x, y, r, 0, 2 * kPi, kCircleSegments, color, out);
      arc(world, Vec3(0), z, y, r, 0, 2 * kPi, kCircleSegments, color, out);
      break;
    }
    case ShapeDef::Kind::Capsule: {
      const float r = d.shape.radius * std::max(s.x, s.z);
      const float half = std::max(0.0f, 0.5f * d.shape.height * s.y - r);  // cap centres at +-half
      const Vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
      const Vec3 top(0, half, 0), bottom(0, -half, 0);
      arc(world, top, x, z, r, 0, 2 * kPi, kCircleSegments, color, out);
      arc(world, bottom, x, z, r, 0, 2 * kPi, kCircleSegments, color, out);
      for (Vec3 side : {x, -x, z, -z}) out.push_back({world(top + r * side), world(bottom + r * side), color});
      const int half_segments = kCircleSegments / 2;
      arc(world, top, x, y, r, 0, kPi, half_segments, color, out);
      arc(world, top, z, y, r, 0, kPi, half_segments, color, out);
      arc(world, bottom, x, -y, r, 0, kPi, half_segments, color, out);
      arc(world, bottom, z, -y, r, 0, kPi, half_segments, color, out);
      break;
    }
    case ShapeDef::Kind::Mesh: {
      std::set<std::pair<uint32_t, uint32_t>> seen;
      const auto& v = d.shape.vertices;
      const auto& idx = d.shape.indices;
      for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        for (int k = 0; k < 3; ++k) {
          uint32_t a = idx[t + k], b = idx[t + (k + 1) % 3];
          if (a >= v.size() || b >= v.size()) continue;
          if (a > b) std::swap(a, b);
          if (seen.insert({a, b}).second) out.push_back({world(v[a] * s), world(v[b] * s), color});
        }
      }
      break;
    }
  }
}

void append_collider_2d_lines(const Collider2D& c, Color color, std::vector<render::Line>& out) {
  // The same box contains() tests: world position, scale, offset; rotation plays no part.
  const Object& o = c.object();
  const Vec3 p = o.world_position();
  const Vec3 s = o.world_scale();
  const float hw = 0.5f * c.size.x * s.x, hh = 0.5f * c.size.y * s.y;
  const float cx = p.x + c.offset.x * s.x, cy = p.y + c.offset.y * s.y;
  const Vec3 a(cx - hw, cy - hh, p.z), b(cx + hw, cy - hh, p.z), d(cx + hw, cy + hh, p.z), e(cx - hw, cy + hh, p.z);
  out.push_back({a, b, color});
  out.push_back({b, d, color});
  out.push_back({d, e, color});
  out.push_back({e, a, color});
}

void append_navmesh_lines(const NavMesh& mesh, Color color, std::vector<render::Line>& out) {
  const std::vector<Vec3> tris = mesh.debug_triangles();
  // Neighbouring triangles share their vertices exactly, so an edge is known by its two points.
  using Key = std::array<float, 6>;
  std::set<Key> seen;
  auto less = [](Vec3 a, Vec3 b) { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); };
  for (size_t t = 0; t + 2 < tris.size(); t += 3) {
    for (int k = 0; k < 3; ++k) {
      Vec3 a = tris[t + k], b = tris[t + (k + 1) % 3];
      if (less(b, a)) std::swap(a, b);
      if (seen.insert(Key{a.x, a.y, a.z, b.x, b.y, b.z}).second) out.push_back({a, b, color});
    }
  }
}

void append_path_lines(Vec3 start, const std::vector<Vec3>& corners, Color color, std::vector<render::Line>& out) {
  Vec3 prev = start;
  for (const Vec3& c : corners) {
    if (c != prev) out.push_back({prev, c, color});
    prev = c;
  }
}

void append_ray_lines(const std::vector<PhysicsSystem::Ray>& rays, std::vector<render::Line>& out) {
  for (const auto& r : rays) out.push_back({r.from, r.from + r.dir, r.color});
}

void gather_debug_lines(const World& world, const DebugDrawToggles& toggles, std::vector<render::Line>& out) {
  const NavSystem* nav = world.system<NavSystem>();
  if (toggles.colliders || toggles.agent_paths) {
    for (Object* o : world.objects()) {
      if (!o->active()) continue;
      for (const auto& c : o->components()) {
        if (toggles.colliders) {
          if (const auto* col = dynamic_cast<const Collider*>(c.get())) {
            const RigidBody* rb = o->find<RigidBody>();
            const Color color = !rb             ? debug_colors::static_collider
                                : rb->kinematic ? debug_colors::kinematic_collider
                                                : debug_colors::dynamic_collider;
            append_collider_lines(*col, rb, color, out);
          } else if (const auto* c2 = dynamic_cast<const Collider2D*>(c.get())) {
            append_collider_2d_lines(*c2, debug_colors::collider_2d, out);
          }
        }
        if (toggles.agent_paths && nav && nav->has_mesh()) {
          if (const auto* a = dynamic_cast<const NavAgent*>(c.get()); a && a->has_destination()) {
            // The mesh's own query, not the crowd's: drawing never changes how agents move.
            const Vec3 from = o->world_position();
            append_path_lines(from, nav->mesh()->find_path(from, a->destination()), debug_colors::agent_path, out);
          }
        }
      }
    }
  }
  if (toggles.navmesh && nav && nav->has_mesh()) append_navmesh_lines(*nav->mesh(), debug_colors::navmesh, out);
  if (toggles.rays)
    if (const auto* physics = world.system<PhysicsSystem>()) append_ray_lines(physics->rays(), out);
}

// --------------------------------------------------------------------------- the log

bool contains_ignoring_case(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  auto eq = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  return std::search(text.begin(), text.end(), part.begin(), part.end(), eq) != text.end();
}

void LogView::add(const std::string& text, uint64_t line) {
  if (collapse_ && have_last_ && text == last_text_) {
    if (last_shown_ && !runs_.empty()) ++runs_.back().count;
    return;
  }
  have_last_ = true;
  last_text_ = text;
  last_shown_ = contains_ignoring_case(text, filter_lower_);
  if (last_shown_) runs_.push_back({text, line, 1});
}

bool LogView::update(const std::deque<std::string>& lines, uint64_t first_line, std::string_view filter,
                     bool collapse) {
  const std::string f = lower(filter);
  const uint64_t end = first_line + lines.size();
  // Start over when the view changes, or when lines went by unseen (dropped by the cap before
  // we looked), or the log went back (a new run of the game in the same process).
  if (!started_ || f != filter_lower_ || collapse != collapse_ || first_line > next_line_ || end < next_line_) {
    runs_.clear();
    filter_lower_ = f;
    collapse_ = collapse;
    next_line_ = first_line;
    first_line_ = first_line;
    last_text_.clear();
    last_shown_ = false;
    have_last_ = false;
    started_ = true;
    for (uint64_t n = first_line; n < end; ++n) {
      add(lines[n - first_line], n);
      next_line_ = n + 1;
    }
    return true;
  }
  bool changed = false;
  // Runs that fell off the front with the log's cap go (or shrink), as a fresh view would show.
  if (first_line > first_line_) {
    size_t drop = 0;
    while (drop < runs_.size() && runs_[drop].first + runs_[drop].count <= first_line) ++drop;
    if (drop) runs_.erase(runs_.begin(), runs_.begin() + ptrdiff_t(drop));
    if (!runs_.empty() && runs_.front().first < first_line) {
      runs_.front().count -= first_line - runs_.front().first;
      runs_.front().first = first_line;
    }
    first_line_ = first_line;
    changed = true;
  }
  for (uint64_t n = next_line_; n < end; ++n) {
    add(lines[n - first_line], n);
    next_line_ = n + 1;
    changed = true;
  }
  return changed;
}

std::vector<LogRun> collapse_log(const std::deque<std::string>& lines, uint64_t first_line, std::string_view filter,
                                 bool collapse) {
  LogView view;
  view.update(lines, first_line, filter, collapse);
  return {view.runs().begin(), view.runs().end()};
}

// --------------------------------------------------------------------------- editing values

std::string state_value_text(const state::Value& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>)
          return x ? "true" : "false";
        else if constexpr (std::is_same_v<T, std::string>)
          return x;
        else
          return shortest(x);
      },
      v);
}

bool parse_state_value(state::Type type, std::string_view text, state::Value* out, std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = in_quotes(text) + " is not " + what;
    return false;
  };
  switch (type) {
    case state::Type::Bool: {
      bool b = false;
      if (!parse_bool(text, &b)) return fail("true or false");
      *out = b;
      return true;
    }
    case state::Type::Int: {
      int i = 0;
      if (!parse_number(text, &i)) return fail("a whole number");
      *out = i;
      return true;
    }
    case state::Type::Float: {
      float f = 0;
      if (!parse_number(text, &f)) return fail("a finite number");
      *out = f;
      return true;
    }
    case state::Type::Double: {
      double d = 0;
      if (!parse_number(text, &d)) return fail("a finite number");
      *out = d;
      return true;
    }
    case state::Type::Text:
      *out = std::string(text);
      return true;
  }
  return fail("a value");
}

bool set_state_from_text(std::string_view name, std::string_view text, std::string* error) {
  const state::Field* f = state::find(name);
  if (!f) {
    if (error) *error = "no shared field is called " + std::string(name);
    return false;
  }
  state::Value v;
  std::string why;
  if (!parse_state_value(f->type, text, &v, &why)) {
    if (error) *error = f->name + " is " + std::string(state::type_name(f->type)) + ": " + why;
    return false;
  }
  try {
    state::set(name, v);
  } catch (const state::RegistryError& e) {
    if (error) *error = e.what();
    return false;
  }
  return true;
}

bool parse_floats(std::string_view text, int n, float* out) {
  std::string t(text);
  std::replace(t.begin(), t.end(), ',', ' ');
  std::vector<float> values;
  size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
    if (i >= t.size()) break;
    size_t j = i;
    while (j < t.size() && !std::isspace(static_cast<unsigned char>(t[j]))) ++j;
    float v = 0;
    if (!parse_number(std::string_view(t).substr(i, j - i), &v)) return false;
    values.push_back(v);
    i = j;
  }
  if (int(values.size()) != n) return false;
  std::copy(values.begin(), values.end(), out);
  return true;
}

bool field_editable(FieldType t) {
  switch (t) {
    case FieldType::Bool:
    case FieldType::Int:
    case FieldType::Float:
    case FieldType::Text:
    case FieldType::Vec2:
    case FieldType::Vec3:
    case FieldType::Color:
      return true;
    default:
      return false;
  }
}

std::string field_value_text(Component& c, const FieldInfo& f) {
  void* p = f.address ? f.address(c) : nullptr;
  switch (f.type) {
    case FieldType::Bool:
      return *static_cast<bool*>(p) ? "true" : "false";
    case FieldType::Int:
      return std::to_string(*static_cast<int*>(p));
    case FieldType::Float:
      return shortest(*static_cast<float*>(p));
    case FieldType::Text:
      return *static_cast<std::string*>(p);
    case FieldType::Vec2:
      return floats_text(&static_cast<Vec2*>(p)->x, 2);
    case FieldType::Vec3:
      return floats_text(&static_cast<Vec3*>(p)->x, 3);
    case FieldType::Color:
      return floats_text(&static_cast<Color*>(p)->r, 4);
    case FieldType::Object:
    case FieldType::Component: {
      Object* o = f.target ? f.target(c) : nullptr;
      return o ? o->path() : "(none)";
    }
    case FieldType::Template: {
      const Template* t = *static_cast<const Template**>(p);
      return t ? t->name() : "(none)";
    }
    case FieldType::TemplateList: {
      std::string s;
      for (const Template* t : *static_cast<std::vector<const Template*>*>(p)) {
        if (!s.empty()) s += ", ";
        s += t ? t->name() : "(none)";
      }
      return s.empty() ? "(none)" : s;
    }
    case FieldType::Layers: {
      std::string s;
      for (const std::string& t : static_cast<LayerMask*>(p)->names) s += (s.empty() ? "" : ", ") + t;
      return s.empty() ? "(none)" : s;
    }
  }
  return "?";
}

bool set_field_from_text(Component& c, const FieldInfo& f, std::string_view text, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = f.name + ": " + why;
    return false;
  };
  if (!field_editable(f.type) || !f.address)
    return fail(std::string("a ") + std::string(field_type_name(f.type)) + " is set in the scene file, not here");
  void* p = f.address(c);
  switch (f.type) {
    case FieldType::Bool: {
      bool b = false;
      if (!parse_bool(text, &b)) return fail(in_quotes(text) + " is not true or false");
      *static_cast<bool*>(p) = b;
      return true;
    }
    case FieldType::Int: {
      int i = 0;
      if (!parse_number(text, &i)) return fail(in_quotes(text) + " is not a whole number");
      *static_cast<int*>(p) = i;
      return true;
    }
    case FieldType::Float: {
      float v = 0;
      if (!parse_number(text, &v)) return fail(in_quotes(text) + " is not a finite number");
      *static_cast<float*>(p) = v;
      return true;
    }
    case FieldType::Text:
      *static_cast<std::string*>(p) = std::string(text);
      return true;
    case FieldType::Vec2: {
      float v[2];
      if (!parse_floats(text, 2, v)) return fail(in_quotes(text) + " is not two numbers (x y)");
      *static_cast<Vec2*>(p) = Vec2(v[0], v[1]);
      return true;
    }
    case FieldType::Vec3: {
      float v[3];
      if (!parse_floats(text, 3, v)) return fail(in_quotes(text) + " is not three numbers (x y z)");
      *static_cast<Vec3*>(p) = Vec3(v[0], v[1], v[2]);
      return true;
    }
    case FieldType::Color: {
      float v[4];
      Color& col = *static_cast<Color*>(p);
      if (parse_floats(text, 4, v))
        col = Color{v[0], v[1], v[2], v[3]};
      else if (parse_floats(text, 3, v))
        col = Color{v[0], v[1], v[2], col.a};
      else
        return fail(in_quotes(text) + " is not a colour (r g b or r g b a, 0 to 1)");
      return true;
    }
    default:
      break;
  }
  return fail("not editable");
}

// --------------------------------------------------------------------------- frame times

void FrameTimes::add(float seconds) {
  values_[next_] = seconds;
  next_ = (next_ + 1) % kCapacity;
  count_ = std::min(count_ + 1, kCapacity);
}

std::vector<float> FrameTimes::milliseconds() const {
  std::vector<float> out;
  out.reserve(size_t(count_));
  const int start = count_ < kCapacity ? 0 : next_;
  for (int i = 0; i < count_; ++i) out.push_back(values_[(start + i) % kCapacity] * 1000.0f);
  return out;
}

float FrameTimes::average_seconds() const {
  if (!count_) return 0;
  double sum = 0;
  for (int i = 0; i < count_; ++i) sum += values_[i];
  return float(sum / count_);
}

float FrameTimes::max_seconds() const {
  float m = 0;
  for (int i = 0; i < count_; ++i) m = std::max(m, values_[i]);
  return m;
}

// --------------------------------------------------------------------------- the overlay

namespace {

const ImVec4 kErrorColor(1.0f, 0.45f, 0.4f, 1.0f);
const ImVec4 kCountColor(1.0f, 0.85f, 0.3f, 1.0f);

state::Value read_field(const state::Field& f) {
  switch (f.type) {
    case state::Type::Bool:
      return *static_cast<const bool*>(f.ptr);
    case state::Type::Int:
      return *static_cast<const int*>(f.ptr);
    case state::Type::Float:
      return *static_cast<const float*>(f.ptr);
    case state::Type::Double:
      return *static_cast<const double*>(f.ptr);
    case state::Type::Text:
      return *static_cast<const std::string*>(f.ptr);
  }
  return 0;
}

ImVec4 to_im(Color c) { return ImVec4(c.r, c.g, c.b, c.a); }

// A label, then the value widget filling the rest of the row.
void row_label(const char* name, const char* tooltip) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(name);
  if (tooltip && *tooltip && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tooltip);
  ImGui::TableSetColumnIndex(1);
  ImGui::SetNextItemWidth(-FLT_MIN);
}

}  // namespace

DevOverlay::DevOverlay(FrameControls& runtime) : runtime_(runtime) {}
DevOverlay::~DevOverlay() = default;

void DevOverlay::select(const Object* o) {
  selected_ = o ? o->id() : 0;
  scroll_to_selected_ = true;
}

void DevOverlay::append_debug_lines(std::vector<render::Line>& out) const {
  if (!visible_) return;
  gather_debug_lines(runtime_.world(), toggles_, out);
}

std::array<Rect, kOverlayPanes> overlay_docking(float width, float height) {
  // Where each window docks (pixels): a column down each side, the middle left to the game.
  const float left = std::clamp(std::round(width * 0.25f), 280.0f, 400.0f);
  const float right = std::clamp(std::round(width * 0.29f), 320.0f, 440.0f);
  const float x = width - right;
  const float objects = std::round(height * 0.6f);
  std::array<Rect, kOverlayPanes> r;
  r[kFrame] = {0, 0, left, 164};
  r[kDebug] = {0, 164, left, 100};
  r[kScenes] = {0, 264, left, 116};
  r[kState] = {0, 380, left, std::max(160.0f, height - 380)};
  r[kObjects] = {x, 0, right, objects};
  r[kLog] = {x, objects, right, std::max(120.0f, height - objects)};
  return r;
}

bool DevOverlay::covers(Vec2 p, float screen_width, float screen_height) const {
  if (!visible_) return false;
  auto inside = [&](const Rect& r) { return r.contains(p.x, p.y); };
  // Until the windows have been drawn once, they are where they are about to dock.
  if (!drawn_) {
    const auto dock = overlay_docking(screen_width, screen_height);
    return std::any_of(dock.begin(), dock.end(), inside);
  }
  return std::any_of(window_rects_.begin(), window_rects_.end(), inside);
}

bool DevOverlay::begin_window(const char* name, int pane, int flags) {
  layout(pane);
  const bool open = ImGui::Begin(name, nullptr, flags);
  // Collapsed windows too: their title bar is still the overlay's.
  const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  window_rects_.push_back({at.x, at.y, size.x, size.y});
  return open;
}

void DevOverlay::layout(int pane) {
  const Rect r = overlay_docking(last_width_, last_height_)[size_t(pane)];
  const ImGuiCond cond = relayout_ ? ImGuiCond_Always : ImGuiCond_FirstUseEver;
  ImGui::SetNextWindowPos(ImVec2(r.x, r.y), cond);
  ImGui::SetNextWindowSize(ImVec2(r.w, r.h), cond);
  ImGui::SetNextWindowBgAlpha(1.0f);  // opaque: the HUD underneath must not show through the text
}

void DevOverlay::draw() {
  if (!visible_) {
    drawn_ = false;
    window_rects_.clear();
    return;
  }
  window_rects_.clear();
  const ImGuiIO& io = ImGui::GetIO();
  if (io.DisplaySize.x != last_width_ || io.DisplaySize.y != last_height_) {
    // Dock to the sides again when the window changes size; otherwise windows stay where the
    // developer moved them.
    relayout_ = true;
    last_width_ = io.DisplaySize.x;
    last_height_ = io.DisplaySize.y;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 4));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 2));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 3));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 3.0f);
  draw_frame_window();
  draw_debug_window();
  draw_state_window();
  draw_objects_window();
  draw_scenes_window();
  draw_log_window();
  ImGui::PopStyleVar(4);
  relayout_ = false;
  drawn_ = true;
}

void DevOverlay::draw_frame_window() {
  if (!begin_window("Frame", kFrame)) {
    ImGui::End();
    return;
  }
  const std::vector<float> ms = times_.milliseconds();
  const float avg = times_.average_seconds();
  char caption[64];
  if (avg > 0)
    std::snprintf(caption, sizeof caption, "%.1f ms avg   %.0f fps", avg * 1000.0f, 1.0f / avg);
  else
    std::snprintf(caption, sizeof caption, "no frames yet");
  const float top = std::max(34.0f, times_.max_seconds() * 1000.0f * 1.1f);  // milliseconds
  // PlotLines takes no "fill the row" width, unlike other widgets: give it the width.
  ImGui::PlotLines("##frame_times", ms.empty() ? nullptr : ms.data(), int(ms.size()), 0, caption, 0.0f, top,
                   ImVec2(ImGui::GetContentRegionAvail().x, 48));
  ImGui::TextDisabled("last %d frames, max %.1f ms", times_.size(), times_.max_seconds() * 1000.0f);
  const World& w = runtime_.world();
  ImGui::Text("frame %" PRId64 "   game time %.2f s   dt %.4f s", w.frame_count(), w.now(), double(w.delta()));

  const bool paused = runtime_.paused();
  if (ImGui::Button(paused ? "Resume" : "Pause", ImVec2(70, 0))) runtime_.set_paused(!paused);
  ImGui::SameLine();
  ImGui::BeginDisabled(!paused);
  if (ImGui::Button("Step", ImVec2(50, 0))) runtime_.step_once();
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ImGui::Button("1x")) runtime_.set_time_scale(1.0f);
  ImGui::SameLine();
  float scale = runtime_.time_scale();
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ImGui::SliderFloat("##time_scale", &scale, 0.1f, 4.0f, "time x %.2f", ImGuiSliderFlags_Logarithmic))
    runtime_.set_time_scale(scale);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("game time per real second (ctrl+click to type)");
  ImGui::End();
}

void DevOverlay::draw_debug_window() {
  if (!begin_window("Debug draw", kDebug)) {
    ImGui::End();
    return;
  }
  const World& w = runtime_.world();
  const NavSystem* nav = w.system<NavSystem>();
  const PhysicsSystem* physics = w.system<PhysicsSystem>();
  auto swatch = [](const char* id, Color c) {
    ImGui::ColorButton(id, to_im(c), ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoAlpha, ImVec2(10, 10));
    ImGui::SameLine();
  };
  if (ImGui::BeginTable("toggles", 2)) {
    ImGui::TableNextColumn();
    swatch("##c", debug_colors::static_collider);
    ImGui::Checkbox("colliders", &toggles_.colliders);
    ImGui::TableNextColumn();
    swatch("##n", debug_colors::navmesh);
    char nav_label[48];
    std::snprintf(nav_label, sizeof nav_label, "navmesh (%d)###navmesh",
                  nav && nav->has_mesh() ? nav->mesh()->polygon_count() : 0);
    ImGui::Checkbox(nav_label, &toggles_.navmesh);
    ImGui::TableNextColumn();
    swatch("##p", debug_colors::agent_path);
    ImGui::Checkbox("agent paths", &toggles_.agent_paths);
    ImGui::TableNextColumn();
    char ray_label[48];
    std::snprintf(ray_label, sizeof ray_label, "debug rays (%zu)###rays", physics ? physics->rays().size() : size_t(0));
    ImGui::Checkbox(ray_label, &toggles_.rays);
    ImGui::EndTable();
  }
  ImGui::TextDisabled("static, dynamic, kinematic:");
  ImGui::SameLine();
  swatch("##s", debug_colors::static_collider);
  swatch("##d", debug_colors::dynamic_collider);
  ImGui::ColorButton("##k", to_im(debug_colors::kinematic_collider),
                     ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoAlpha, ImVec2(10, 10));
  ImGui::End();
}

void DevOverlay::draw_state_window() {
  if (!begin_window("State", kState)) {
    ImGui::End();
    return;
  }
  ImGui::SetNextItemWidth(-FLT_MIN);
  // A reason shown for an edit belongs to that edit: looking for another field clears it.
  if (ImGui::InputTextWithHint("##state_filter", "filter: game., Z17, vida...", &state_filter_)) state_error_.clear();
  if (!state_error_.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, kErrorColor);
    ImGui::TextWrapped("%s", state_error_.c_str());
    ImGui::PopStyleColor();
  }
  const auto& fields = state::fields();
  std::vector<int> rows;
  rows.reserve(fields.size());
  for (size_t i = 0; i < fields.size(); ++i)
    if (contains_ignoring_case(fields[i].name, state_filter_)) rows.push_back(int(i));
  const ImGuiTableFlags flags =
      ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_Resizable;
  if (ImGui::BeginTable("state_fields", 2, flags)) {
    ImGui::TableSetupColumn("field", ImGuiTableColumnFlags_WidthStretch, 0.55f);
    ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch, 0.45f);
    ImGuiListClipper clipper;
    clipper.Begin(int(rows.size()));
    while (clipper.Step()) {
      for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
        const state::Field& f = fields[size_t(rows[size_t(r)])];
        const std::string tip = std::string(state::type_name(f.type)) + ", starts at " + state::to_string(f.initial);
        row_label(f.name.c_str(), tip.c_str());
        ImGui::PushID(rows[size_t(r)]);
        const state::Value v = read_field(f);
        std::string error;
        if (f.type == state::Type::Bool) {
          bool b = std::get<bool>(v);
          if (ImGui::Checkbox("##v", &b) && !set_state_from_text(f.name, b ? "true" : "false", &error))
            state_error_ = error;
        } else {
          std::string text = state_value_text(v);
          if (ImGui::InputText("##v", &text,
                               ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll)) {
            if (set_state_from_text(f.name, text, &error))
              state_error_.clear();
            else
              state_error_ = error;
          }
          if (ImGui::IsItemHovered() && !ImGui::IsItemActive()) ImGui::SetTooltip("type a value, Enter to set");
        }
        ImGui::PopID();
      }
    }
    ImGui::EndTable();
  }
  ImGui::End();
}

void DevOverlay::draw_objects_window() {
  if (!begin_window("Objects", kObjects)) {
    ImGui::End();
    return;
  }
  World& w = runtime_.world();
  const std::vector<Object*> objects = w.objects();
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::InputTextWithHint("##object_filter", "filter by name", &object_filter_);
  Object* selected = nullptr;
  for (Object* o : objects)
    if (o->id() == selected_) selected = o;
  reveal_.clear();
  if (scroll_to_selected_ && selected)
    for (const Object* a = selected->parent(); a; a = a->parent()) reveal_.push_back(a->id());
  const float tree_height = std::max(80.0f, ImGui::GetContentRegionAvail().y * 0.42f);
  if (ImGui::BeginChild("tree", ImVec2(0, tree_height), true)) {
    if (object_filter_.empty()) {
      for (Object* o : objects)
        if (!o->parent()) draw_object_node(*o);
    } else {
      // A flat list of matches with their paths: finds the one zombie among many quickly.
      for (Object* o : objects) {
        if (!contains_ignoring_case(o->name(), object_filter_)) continue;
        ImGui::PushID(static_cast<int>(o->id()));
        if (ImGui::Selectable(o->path().c_str(), o->id() == selected_)) selected_ = o->id();
        ImGui::PopID();
      }
    }
  }
  ImGui::EndChild();
  if (ImGui::BeginChild("inspector", ImVec2(0, 0), false)) {
    if (selected)
      draw_inspector(*selected);
    else
      ImGui::TextDisabled("%zu objects; pick one above", objects.size());
  }
  ImGui::EndChild();
  ImGui::End();
}

void DevOverlay::draw_object_node(Object& o) {
  const bool leaf = o.children().empty();
  ImGuiTreeNodeFlags flags =
      ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_OpenOnDoubleClick | ImGuiTreeNodeFlags_SpanAvailWidth;
  if (leaf) flags |= ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_NoTreePushOnOpen;
  if (o.id() == selected_) flags |= ImGuiTreeNodeFlags_Selected;
  // Opens the way down to an object selected from outside the tree.
  if (std::find(reveal_.begin(), reveal_.end(), o.id()) != reveal_.end()) ImGui::SetNextItemOpen(true);
  const bool dim = !o.active();
  if (dim) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  const bool open =
      ImGui::TreeNodeEx(reinterpret_cast<void*>(static_cast<intptr_t>(o.id())), flags, "%s", o.name().c_str());
  if (dim) ImGui::PopStyleColor();
  if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) selected_ = o.id();
  if (o.id() == selected_ && scroll_to_selected_) {
    ImGui::SetScrollHereY(0.5f);
    scroll_to_selected_ = false;
  }
  if (open && !leaf) {
    for (Object* c : o.children()) draw_object_node(*c);
    ImGui::TreePop();
  }
}

void DevOverlay::draw_inspector(Object& o) {
  ImGui::TextUnformatted(o.path().c_str());
  ImGui::SameLine();
  ImGui::TextDisabled("id %" PRIu64, o.id());
  if (!object_error_.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, kErrorColor);
    ImGui::TextWrapped("%s", object_error_.c_str());
    ImGui::PopStyleColor();
  }
  if (ImGui::BeginTable("object", 2, ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthFixed, 92);
    ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
    row_label("active", "its own flag; it only runs when every parent is active too");
    bool active = o.active_self();
    if (ImGui::Checkbox("##active", &active)) o.set_active(active);
    if (active && !o.active()) {
      ImGui::SameLine();
      ImGui::TextDisabled("(a parent is inactive)");
    }
    row_label("tag", nullptr);
    std::string tag = o.tag();
    if (ImGui::InputText("##tag", &tag, ImGuiInputTextFlags_EnterReturnsTrue)) o.set_tag(tag);
    row_label("position", "world position, world units (x y z)");
    const Vec3 p = o.world_position();
    char pos_text[96];
    std::snprintf(pos_text, sizeof pos_text, "%.3f %.3f %.3f", double(p.x), double(p.y), double(p.z));
    std::string pos = pos_text;
    if (ImGui::InputText("##position", &pos, ImGuiInputTextFlags_EnterReturnsTrue)) {
      float v[3];
      if (parse_floats(pos, 3, v)) {
        o.set_world_position(Vec3(v[0], v[1], v[2]));
        object_error_.clear();
      } else {
        object_error_ = "position: " + in_quotes(pos) + " is not three numbers (x y z)";
      }
    }
    ImGui::EndTable();
  }
  int index = 0;
  for (auto& c : o.components()) draw_component(*c, index++);
}

void DevOverlay::draw_component(Component& c, int index) {
  ImGui::PushID(index);
  const std::string name = c.type_name().empty() ? std::string("(made in code)") : std::string(c.type_name());
  if (ImGui::CollapsingHeader(name.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
    const ComponentInfo* info = c.info();
    if (info && !info->doc.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", info->doc.c_str());
    auto* animator = dynamic_cast<Animator*>(&c);
    auto* label = dynamic_cast<TextLabel*>(&c);
    const bool any = (info && !info->fields.empty()) || animator || (label && !info);
    if (any && ImGui::BeginTable("fields", 2, ImGuiTableFlags_SizingStretchProp)) {
      ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthFixed, 92);
      ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
      std::string error;
      if (info) {
        for (const FieldInfo& f : info->fields) {
          const std::string tip = std::string(field_kind_name(f)) + (f.doc.empty() ? "" : ": " + f.doc);
          row_label(f.name.c_str(), tip.c_str());
          ImGui::PushID(f.name.c_str());
          if (f.type == FieldType::Bool) {
            bool b = *static_cast<bool*>(f.address(c));
            if (ImGui::Checkbox("##f", &b)) *static_cast<bool*>(f.address(c)) = b;
          } else if (field_editable(f.type)) {
            if (f.type == FieldType::Color) {
              const Color col = *static_cast<Color*>(f.address(c));
              ImGui::ColorButton("##swatch", to_im(col), ImGuiColorEditFlags_NoTooltip, ImVec2(14, 14));
              ImGui::SameLine();
              ImGui::SetNextItemWidth(-FLT_MIN);
            }
            std::string text = field_value_text(c, f);
            if (ImGui::InputText("##f", &text,
                                 ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll)) {
              if (set_field_from_text(c, f, text, &error))
                object_error_.clear();
              else
                object_error_ = error;
            }
          } else {
            ImGui::TextDisabled("%s", field_value_text(c, f).c_str());
          }
          ImGui::PopID();
        }
      } else if (label) {
        row_label("text", nullptr);
        ImGui::InputText("##label_text", &label->text, ImGuiInputTextFlags_EnterReturnsTrue);
      }
      if (animator) {
        row_label("clip", "the clip playing now, seconds into it");
        ImGui::Text("%s  %.2f s", animator->current_clip().empty() ? "(none)" : animator->current_clip().c_str(),
                    double(animator->clip_time()));
        // A copy: setting a parameter may start a clip, which must not disturb the loop.
        const std::map<std::string, int> params = animator->parameters();
        if (params.empty()) {
          row_label("parameters", nullptr);
          ImGui::TextDisabled("(none set yet)");
        }
        for (const auto& [key, value] : params) {
          row_label(key.c_str(), "animator parameter");
          int v = value;
          ImGui::PushID(key.c_str());
          if (ImGui::InputInt("##param", &v, 1, 1, ImGuiInputTextFlags_EnterReturnsTrue)) animator->set_int(key, v);
          ImGui::PopID();
        }
      }
      ImGui::EndTable();
    }
  }
  ImGui::PopID();
}

void DevOverlay::draw_scenes_window() {
  // No scroll bar: the buttons wrap to the window's width, and a bar that came and went would
  // change that width, so after a resize the rows could settle differently (the wheel still
  // scrolls a window too short for them).
  if (!begin_window("Scenes", kScenes, ImGuiWindowFlags_NoScrollbar)) {
    ImGui::End();
    return;
  }
  World& w = runtime_.world();
  const int current = w.scene_index();
  ImGui::TextDisabled("now: %d  %s", current, std::filesystem::path(w.scene_file()).filename().string().c_str());
  const ImGuiStyle& style = ImGui::GetStyle();
  const float right_edge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  bool first = true;
  for (const auto& [index, file] : w.scene_files()) {
    const std::string label = std::to_string(index) + " " + std::filesystem::path(file).stem().string();
    const float width = ImGui::CalcTextSize(label.c_str()).x + 2 * style.FramePadding.x;
    if (!first && ImGui::GetItemRectMax().x + style.ItemSpacing.x + width < right_edge) ImGui::SameLine();
    first = false;
    const bool here = index == current;
    if (here) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    if (ImGui::Button(label.c_str())) {
      w.request_load(index);
      // The load happens at the end of a frame; while paused, run that one frame now.
      if (runtime_.paused()) runtime_.step_once();
    }
    if (here) ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("load scene %d (%s) at the end of this frame", index, file.c_str());
  }
  ImGui::End();
}

void DevOverlay::draw_log_window() {
  if (!begin_window("Log", kLog)) {
    ImGui::End();
    return;
  }
  const LogStore& log = runtime_.world().log();
  ImGui::Checkbox("collapse", &log_collapse_);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("fold identical lines in a row into one, with a count");
  ImGui::SameLine();
  ImGui::Checkbox("follow", &log_autoscroll_);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("keep the newest line in view");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::InputTextWithHint("##log_filter", "filter", &log_filter_);
  log_view_.update(log.lines(), log.first_kept(), log_filter_, log_collapse_);
  const auto& runs = log_view_.runs();
  if (ImGui::BeginChild("lines", ImVec2(0, 0), true, ImGuiWindowFlags_HorizontalScrollbar)) {
    ImGuiListClipper clipper;
    clipper.Begin(int(runs.size()));
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const LogRun& r = runs[size_t(i)];
        if (r.count > 1) {
          ImGui::TextColored(kCountColor, "%" PRIu64 "x", r.count);
          ImGui::SameLine();
        }
        ImGui::TextUnformatted(r.text.c_str());
      }
    }
    if (runs.empty()) ImGui::TextDisabled(log.total() ? "no line matches" : "nothing logged yet");
    if (log_autoscroll_ && ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
  }
  ImGui::EndChild();
  ImGui::End();
}

}  // namespace dh::engine
