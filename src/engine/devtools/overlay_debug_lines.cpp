// Debug drawing: the lines the overlay adds for colliders, the navmesh, agent paths and rays.

#include <cmath>

#include "engine/devtools/overlay.h"
#include "engine/navigation/nav_system.h"
#include "engine/navigation/nav_world.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/world.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace dh::engine {

namespace {

// Turns the state of a world into coloured line segments in world space. gather_debug_lines is the
// way in: it reads the toggles, walks the active objects and hands each matching collider or agent
// to an append function, then adds the navmesh and the rays once each. The append functions only
// add to the end of the caller's vector and never clear it, so several sources can share one list.
constexpr float kPi = 3.14159265358979f;
// A full circle steps 15 degrees per segment; the capsule's half circles use half as many segments
// and so keep the same step.
constexpr int kCircleSegments = 24;

// Points on an arc of radius r round c in the plane spanned by the unit vectors u and v, from
// angle a0 to a1 (radians), joined into lines.
template <class ToWorld>
void arc(ToWorld&& world, Vec3 c, Vec3 u, Vec3 v, float r, float a0, float a1, int segments, Color color,
         std::vector<render::Line>& out) {
  Vec3 prev = c + r * (std::cos(a0) * u + std::sin(a0) * v);
  for (int i = 1; i <= segments; ++i) {
    // Each angle is worked out from i, not summed, so rounding does not build up round the arc.
    // With 24 segments from 0 to 2 pi, i = 6 gives pi / 2.
    const float a = a0 + (a1 - a0) * float(i) / float(segments);
    const Vec3 p = c + r * (std::cos(a) * u + std::sin(a) * v);
    out.push_back({world(prev), world(p), color});
    prev = p;
  }
}

}  // namespace

// body may be null: gather_debug_lines passes null for a collider whose object has no RigidBody.
void append_collider_lines(const Collider& c, const RigidBody* body, Color color, std::vector<render::Line>& out) {
  // The same definition the physics builds its body from, so the wireframe is what Bullet
  // sees: the scale baked into the shape, the centre offset in the object's axes.
  const BodyDef d = body_definition(c, body);
  const Vec3 s = d.scale;
  const Vec3 centre = d.shape.center * s;
  // Takes points that are already scaled but not yet offset. A shape centre of (0, 1, 0) under
  // scale 2 becomes (0, 2, 0), which is added before the rotation, so the offset turns with the
  // object.
  auto world = [&](Vec3 p) { return d.position + d.rotation * (centre + p); };
  switch (d.shape.kind) {
    case ShapeDef::Kind::Box: {
      const Vec3 he = d.shape.half_extents * s;
      // The low three bits of i pick the sign on x, y and z: corner 5 (binary 101) is (+x, -y,
      // +z). The loop below starts an edge only from the corner whose bit is clear, so no edge is
      // drawn from both ends.
      auto corner = [&](int i) { return Vec3(i & 1 ? he.x : -he.x, i & 2 ? he.y : -he.y, i & 4 ? he.z : -he.z); };
      // The 12 edges join the corners that differ along one axis.
      for (int i = 0; i < 8; ++i)
        for (int bit : {1, 2, 4})
          if (!(i & bit)) out.push_back({world(corner(i)), world(corner(i | bit)), color});
      break;
    }
    case ShapeDef::Kind::Sphere: {
      // A sphere stays round under uneven scale by taking the largest axis: radius 0.5 with scale
      // (1, 2, 3) gives 1.5.
      const float r = d.shape.radius * std::max({s.x, s.y, s.z});
      const Vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
      arc(world, Vec3(0), x, z, r, 0, 2 * kPi, kCircleSegments, color, out);
      arc(world, Vec3(0), x, y, r, 0, 2 * kPi, kCircleSegments, color, out);
      arc(world, Vec3(0), z, y, r, 0, 2 * kPi, kCircleSegments, color, out);
      break;
    }
    case ShapeDef::Kind::Capsule: {
      const float r = d.shape.radius * std::max(s.x, s.z);
      // The height includes both caps. Height 2 and radius 0.5 at scale 1 give half = 0.5, with
      // the tips at +-1. A height below twice the radius clamps to 0, and the two caps meet as a
      // sphere.
      const float half = std::max(0.0f, 0.5f * d.shape.height * s.y - r);  // cap centres at +-half
      const Vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
      const Vec3 top(0, half, 0), bottom(0, -half, 0);
      arc(world, top, x, z, r, 0, 2 * kPi, kCircleSegments, color, out);
      arc(world, bottom, x, z, r, 0, 2 * kPi, kCircleSegments, color, out);
      for (Vec3 side : {x, -x, z, -z}) out.push_back({world(top + r * side), world(bottom + r * side), color});
      const int half_segments = kCircleSegments / 2;
      // From 0 to pi the arc runs from one side over the pole to the other. The bottom cap passes
      // -y as its second axis, which makes the same sweep bulge downwards.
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
      // The bound t + 2 leaves out one or two spare indices at the end that do not make a whole
      // triangle.
      for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        for (int k = 0; k < 3; ++k) {
          uint32_t a = idx[t + k], b = idx[t + (k + 1) % 3];
          if (a >= v.size() || b >= v.size()) continue;
          // Ordering the pair gives a shared edge one key: triangles (0, 1, 2) and (2, 1, 3) both
          // yield {1, 2}, which is drawn once. Edges match by index, not by position.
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
  // Size and offset both scale with the object: size (2, 1), offset (0.5, 0) and scale 2 give half
  // sizes 2 and 1, with the centre 1 to the right of the object.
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
  // Orders points by x, then y, then z, so that an edge met in either direction is stored with the
  // same end first and makes the same key.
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
    // Skips a segment of no length, such as when the first corner is the start itself. With no
    // corners nothing is drawn.
    if (c != prev) out.push_back({prev, c, color});
    prev = c;
  }
}

void append_ray_lines(const std::vector<PhysicsSystem::DebugRay>& rays, std::vector<render::Line>& out) {
  // The line is as long as dir, which is added without being normalised.
  for (const auto& r : rays) out.push_back({r.from, r.from + r.dir, r.color});
}

void gather_debug_lines(const World& world, const DebugDrawToggles& toggles, std::vector<render::Line>& out) {
  // May be null when the world has no such system, so each use below tests nav before asking for
  // its mesh.
  const NavSystem* nav = world.system<NavSystem>();
  if (toggles.colliders || toggles.agent_paths) {
    for (Object* o : world.objects()) {
      if (!o->active()) continue;
      for (const auto& c : o->components()) {
        if (toggles.colliders) {
          if (const auto* col = dynamic_cast<const Collider*>(c.get())) {
            const RigidBody* rb = o->find<RigidBody>();
            // Without a rigid body a collider counts as static; with one, the kinematic flag
            // decides between the other two colours.
            const Color color = !rb             ? debug_colors::kStaticCollider
                                : rb->kinematic ? debug_colors::kKinematicCollider
                                                : debug_colors::kDynamicCollider;
            append_collider_lines(*col, rb, color, out);
          } else if (const auto* c2 = dynamic_cast<const Collider2D*>(c.get())) {
            append_collider_2d_lines(*c2, debug_colors::kCollider2d, out);
          }
        }
        if (toggles.agent_paths && nav && nav->has_mesh()) {
          if (const auto* a = dynamic_cast<const NavAgent*>(c.get()); a && a->has_destination()) {
            // The mesh's own query, not the crowd's: drawing never changes how agents move.
            const Vec3 from = o->world_position();
            append_path_lines(from, nav->mesh()->find_path(from, a->destination()), debug_colors::kAgentPath, out);
          }
        }
      }
    }
  }
  // Outside the object loop, since the mesh belongs to the nav system and must be added once, not
  // per object.
  if (toggles.navmesh && nav && nav->has_mesh()) append_navmesh_lines(*nav->mesh(), debug_colors::kNavmesh, out);
  if (toggles.rays)
    if (const auto* physics = world.system<PhysicsSystem>()) append_ray_lines(physics->rays(), out);
}

}  // namespace dh::engine
