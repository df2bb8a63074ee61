/*
 * Builds or loads the navmesh of a scene from its walkable and obstacle colliders, and moves the
 * objects that carry a NavAgent over it with a crowd. Before a scene goes live, prepare_scene does
 * the work that can fail and keeps the result in the prepared_ members; scene_loaded then takes
 * that over, after scene_unloading has dropped the old mesh, crowd and entries. Agents register an
 * entry when created but get a crowd slot in update, once they are active and on the mesh. From
 * then on update hands their changes to the crowd, steps it, and copies positions and velocities
 * back to the objects.
 */
#include "engine/navigation/nav_system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/io/input_file.h"
#include "engine/io/output_file.h"
#include "engine/io/strict_values.h"
#include "engine/physics/physics_system.h"
#include "platform/camera.h"
#include "platform/log.h"
#include "platform/physics.h"

namespace dh::engine {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Null when there is no current world or it has no NavSystem, so callers test the result.
NavSystem* nav() { return World::current() ? World::current()->system<NavSystem>() : nullptr; }

// One value for the whole process, kept across scene changes. While it is set, scene_loaded uses
// it in place of the scene's own crowd settings, not merged with them.
std::optional<engine::CrowdSettings>& detail_override() {
  static std::optional<engine::CrowdSettings> detail;
  return detail;
}

// Reads the crowd's level of detail (settings.navmesh.crowd) over the defaults, naming a bad
// field. None of it goes into the bake: it says how agents steer, not where they may walk.
engine::CrowdSettings read_crowd(const json& j, const std::string& file) {
  engine::CrowdSettings c;
  if (!j.is_object()) throw LoadError(file, "", "settings.navmesh.crowd", "expected an object");
  for (auto& [key, v] : j.items()) {
    const std::string field = "settings.navmesh.crowd." + key;
    if (key == "lod_distance" || key == "far_neighbour_radii") {
      const auto x = json_float(v);
      // json_float refuses both non-numbers and numbers a float cannot hold; is_number tells the
      // two apart for the message.
      if (!x) throw LoadError(file, "", field, v.is_number() ? "number out of a float's range" : "expected a number");
      (key == "lod_distance" ? c.lod_distance : c.far_neighbour_radii) = *x;
    } else if (key == "far_replan_frames") {
      const auto n = json_whole(v, 1, 600);
      if (!n) throw LoadError(file, "", field, "far_replan_frames: must be from 1 to 600 (a whole number of frames)");
      c.far_replan_frames = int(*n);
    } else if (key == "far_avoidance") {
      const std::string t = v.is_string() ? v.get<std::string>() : "";
      // These numbers index the kAvoidance words in crowd_summary, so the two orders must stay the
      // same.
      if (t == "full")
        c.far_avoidance = 0;
      else if (t == "low")
        c.far_avoidance = 1;
      else if (t == "none")
        c.far_avoidance = 2;
      else
        throw LoadError(file, "", field, "far_avoidance: must be \"full\", \"low\" or \"none\"");
    } else {
      throw LoadError(file, "", field,
                      "unknown crowd setting (known: lod_distance, far_replan_frames, far_avoidance, "
                      "far_neighbour_radii)");
    }
  }
  // Runs after the loop so that it judges the complete set, defaults included, whatever order the
  // keys came in.
  const std::string why = c.validate();
  if (!why.empty()) throw LoadError(file, "", "settings.navmesh.crowd", why);
  return c;
}

// Reads the scene's "navmesh" settings over the defaults, naming a bad field.
engine::NavSettings read_settings(const json& j, const std::string& file, engine::CrowdSettings* crowd) {
  engine::NavSettings s;
  if (!j.is_object()) throw LoadError(file, "", "settings.navmesh", "expected an object");
  // Without a "crowd" key *crowd is left untouched, so the caller must pass it in already holding
  // its defaults.
  if (j.contains("crowd")) *crowd = read_crowd(j["crowd"], file);
  // Maps each key to the member of s it fills; a new float setting needs only a line here.
  const std::pair<const char*, float*> floats[] = {
      {"cell_size", &s.cell_size},
      {"cell_height", &s.cell_height},
      {"agent_height", &s.agent_height},
      {"agent_radius", &s.agent_radius},
      {"agent_max_climb", &s.agent_max_climb},
      {"agent_max_slope", &s.agent_max_slope},
      {"region_min_size", &s.region_min_size},
      {"region_merge_size", &s.region_merge_size},
      {"edge_max_len", &s.edge_max_len},
      {"edge_max_error", &s.edge_max_error},
      {"detail_sample_dist", &s.detail_sample_dist},
      {"detail_sample_max_error", &s.detail_sample_max_error},
  };
  for (auto& [key, v] : j.items()) {
    const std::string field = "settings.navmesh." + key;
    // "crowd" was read above, so it counts as known here and is not refused as a stray key.
    bool known = key == "crowd";
    for (auto& [name, at] : floats)
      if (key == name) {
        const auto x = json_float(v);
        if (!x) throw LoadError(file, "", field, v.is_number() ? "number out of a float's range" : "expected a number");
        *at = *x;
        known = true;
      }
    if (key == "verts_per_poly") {
      const auto n = json_whole(v, 3, 6);
      if (!n) throw LoadError(file, "", field, "verts_per_poly: must be from 3 to 6 (a whole number)");
      s.verts_per_poly = int(*n);
      known = true;
    }
    // A misspelt key is an error, since otherwise the default would be used without a word.
    if (!known) throw LoadError(file, "", field, "unknown navmesh setting");
  }
  const std::string why = s.validate();
  if (!why.empty()) throw LoadError(file, "", "settings.navmesh", why);
  return s;
}

// The navmesh's height over the tops of the walkable colliders it was built from, averaged
// over a few points of each top (its centre may lie under an obstacle).
float measure_lift(const engine::NavMesh& mesh, const LoadedScene& scene) {
  // Example: if four points find the mesh 0.1, 0.1, 0.1 and 0.2 above the top, the lift is 0.5 / 4
  // = 0.125. It is later subtracted from crowd positions so that objects stand on the collider and
  // not on the mesh.
  double sum = 0;
  int n = 0;
  for (const auto& o : scene.tree.all) {
    const Collider* c = o->find<Collider>();
    if (!c || !o->active() || !c->walkable || c->shape != Collider::Shape::Box) continue;
    const Vec3 s = o->world_scale();
    const Vec3 half = c->size * s * 0.5f;
    for (const Vec2 f :
         {Vec2{0, 0}, Vec2{-0.25f, -0.25f}, Vec2{0.25f, -0.25f}, Vec2{-0.25f, 0.25f}, Vec2{0.25f, 0.25f}}) {
      // The f values are fractions of the full width, hence the factor 2 on the half size. For a
      // top 8 wide, half.x is 4 and f.x = 0.25 gives an offset of 2, midway between centre and
      // edge.
      const Vec3 local = c->center * s + Vec3{2 * f.x * half.x, half.y, 2 * f.y * half.z};
      const Vec3 top = o->world_position() + o->world_rotation() * local;
      const auto on_mesh = mesh.nearest_point(top, {0.5f, 1.0f, 0.5f});
      // The nearest mesh point can lie off to the side, for example where an obstacle cuts a hole.
      // Its height would then belong to another spot, so the sample is left out.
      if (!on_mesh || std::abs(on_mesh->x - top.x) > 0.5f || std::abs(on_mesh->z - top.z) > 0.5f ||
          std::abs(on_mesh->y - top.y) > 1.0f)
        continue;
      sum += on_mesh->y - top.y;
      ++n;
    }
  }
  // No usable sample means no lift, which also keeps the division away from zero.
  return n ? float(sum / n) : 0.0f;
}

}  // namespace

}  // namespace dh::engine

namespace dh {

using namespace engine;

// ------------------------------------------------------------------------------ component

void NavAgent::set_destination(Vec3 p) {
  // Only stored here. The dirty flag stays up until an update in which the agent has a crowd slot,
  // so a destination set before it joins is not lost.
  destination_ = p;
  has_destination_ = true;
  destination_dirty_ = true;
}

void NavAgent::warp(Vec3 p) {
  if (auto* n = nav()) {
    n->warp(*this, p);
    return;
  }
  // With no system to ask, the point is kept as well as applied: update passes a pending warp_ to
  // the crowd once the agent has joined.
  warp_ = p;
  object().set_world_position(p);
}

void NavAgent::describe(ComponentDef<NavAgent>& d) {
  d.doc("Walks its object along the scene's navmesh toward a destination, avoiding other agents.");
  d.field("speed", &NavAgent::speed, "units/s");
  d.field("acceleration", &NavAgent::acceleration, "units/s^2");
  d.field("radius", &NavAgent::radius, "world units");
  d.field("height", &NavAgent::height, "world units");
}

// The tests are written as "not inside the range" so that NaN, for which every comparison is
// false, is refused too. A speed of 0 is allowed; the other three must be above 0.
Problem NavAgent::validate() const {
  // Upper bounds the crowd handles in bounded time: it looks for neighbours within 12 radii,
  // so an agent thousands of units wide would make every agent search the whole level.
  if (!(speed >= 0 && speed <= 100)) return {"speed", "must be from 0 to 100 (units/s)"};
  if (!(acceleration > 0 && acceleration <= 1000)) return {"acceleration", "must be above 0, up to 1000 (units/s^2)"};
  if (!(radius > 0 && radius <= 5)) return {"radius", "must be above 0, up to 5 (world units)"};
  if (!(height > 0 && height <= 20)) return {"height", "must be above 0, up to 20 (world units)"};
  return {};
}

void NavAgent::created() {
  if (auto* n = nav()) n->add(*this);
}

}  // namespace dh

namespace dh::engine {

// ------------------------------------------------------------------------------ system

NavSystem::NavSystem() {
  // Entries hold plain pointers to the object and its agent, so they must be dropped when the
  // object is removed. The callback captures this, so the system has to be alive whenever the
  // world calls it.
  World::current()->on_object_removed.push_back([this](Object& o) { forget(o); });
}

bool NavSystem::scene_geometry(const LoadedScene& scene, const std::string& file, engine::NavGeometry* g,
                               engine::NavSettings* s, engine::CrowdSettings* crowd) {
  // False means the scene asks for no navmesh, and nothing has been written to the outputs. Bad
  // settings throw a LoadError instead.
  if (!scene.settings.contains("navmesh")) return false;
  // Callers that pass no crowd still have that section read and checked; its values are then
  // dropped.
  engine::CrowdSettings ignored;
  *s = read_settings(scene.settings["navmesh"], file, crowd ? crowd : &ignored);
  for (const auto& o : scene.tree.all) {
    const Collider* c = o->find<Collider>();
    if (!c || !o->active() || !(c->walkable || c->obstacle)) continue;
    // Boxes as they are; round shapes by their bounding box, which is what an agent must skirt.
    Vec3 half = c->size * 0.5f;
    if (c->shape == Collider::Shape::Sphere) half = Vec3(c->radius);
    // The height is taken as the capsule's full height: radius 0.5 and height 2 give half sizes of
    // 0.5, 1 and 0.5.
    if (c->shape == Collider::Shape::Capsule) half = {c->radius, c->height * 0.5f, c->radius};
    half *= o->world_scale();
    const Quat r = o->world_rotation();
    // The centre offset is scaled first and rotated after, matching the half sizes, which are
    // scaled along the box's own axes. A collider that is only an obstacle goes in as not
    // walkable.
    engine::append_box(*g, o->world_position() + r * (c->center * o->world_scale()), r, half, c->walkable);
  }
  return true;
}

// Answers whether prepare_scene's hash check would accept the bake on disk. The loaded mesh is
// thrown away; what counts is that load does not throw.
bool NavSystem::bake_current(const LoadedScene& scene, const std::string& file) {
  engine::NavGeometry geometry;
  engine::NavSettings settings;
  if (!scene_geometry(scene, file, &geometry, &settings)) return false;
  std::string text, why;
  if (!read_input_file(bake_path(file), kMaxBakeFileBytes, &text, &why)) return false;
  try {
    engine::NavMesh::load(std::vector<uint8_t>(text.begin(), text.end()), engine::NavMesh::hash(geometry, settings));
    return true;
  } catch (const std::exception&) {
    return false;  // stale (the level changed) or damaged
  }
}

std::string NavSystem::bake_path(const std::string& scene_file) {
  // Only the last extension is swapped, in the same folder: levels/a.b.json becomes
  // levels/a.b.navmesh.
  fs::path p(scene_file);
  p.replace_extension(".navmesh");
  return p.string();
}

namespace {

engine::NavMesh build_for(const engine::NavGeometry& g, const engine::NavSettings& s, const std::string& file) {
  try {
    return engine::NavMesh::build(g, s);
  } catch (const std::exception& e) {
    throw LoadError(file, "", "settings.navmesh", std::string("the navmesh cannot be built: ") + e.what());
  }
}

}  // namespace

// Builds the mesh and discards it, so that settings or geometry that cannot be built surface as a
// LoadError. A scene without navmesh settings passes.
void NavSystem::check(const LoadedScene& scene, const std::string& file) {
  engine::NavGeometry g;
  engine::NavSettings s;
  if (scene_geometry(scene, file, &g, &s)) build_for(g, s, file);
}

std::string NavSystem::bake(const LoadedScene& scene, const std::string& file) {
  engine::NavGeometry g;
  engine::NavSettings s;
  if (!scene_geometry(scene, file, &g, &s)) return file + ": no navmesh";
  const std::string out = bake_path(file);
  // A bake only ever replaces a bake: never the scene file itself, never someone's own file.
  std::error_code ec;
  // A scene file itself named *.navmesh would be its own bake path. equivalent also sees through
  // links and different spellings of a path, but fails if either file is absent; the plain
  // comparison covers that case.
  if (fs::equivalent(out, file, ec) || out == file)
    throw LoadError(file, "", "", "the bake would overwrite the scene file: name scene files *.json");
  if (fs::exists(out, ec)) {
    std::string head, why;
    // rfind with position 0 is a prefix test. A file that cannot be read counts as not a bake, so
    // it is left alone.
    const bool bake_there = read_input_file(out, kMaxBakeFileBytes, &head, &why) && head.rfind("DHNV", 0) == 0;
    if (!bake_there) throw LoadError(out, "", "", "exists and is not a navmesh bake; not replacing it");
  }
  const engine::NavMesh mesh = build_for(g, s, file);
  const auto bytes = mesh.serialize();
  std::string why;
  if (!replace_output_file(out, bytes.data(), bytes.size(), &why))
    throw WriteError(out + ": could not write the bake: " + why);
  return out + ": " + std::to_string(mesh.polygon_count()) + " polygons, " + std::to_string(bytes.size()) + " bytes";
}

void NavSystem::prepare_scene(const LoadedScene& scene, const std::string& file) {
  // Cleared first, so that a scene without a navmesh, or one whose build throws, does not inherit
  // the mesh of an earlier call.
  prepared_.reset();
  prepared_agents_ = 0;
  // Adds 1 for each object with a NavAgent, active or not; scene_loaded sizes the crowd from it.
  for (const auto& o : scene.tree.all) prepared_agents_ += o->find<NavAgent>() != nullptr;
  engine::NavGeometry g;
  engine::NavSettings s;
  prepared_crowd_ = engine::CrowdSettings{};
  if (!scene_geometry(scene, file, &g, &s, &prepared_crowd_)) return;
  // Covers geometry and settings together. NavMesh::load gets this value and throws if the bake
  // does not fit, which leads to the rebuild below.
  const uint64_t hash = engine::NavMesh::hash(g, s);
  const std::string baked = bake_path(file);
  std::string why = "missing", text, unreadable;
  if (fs::exists(baked) && !read_input_file(baked, kMaxBakeFileBytes, &text, &unreadable)) {
    why = "unreadable (" + unreadable + ")";
  } else if (fs::exists(baked)) {
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    try {
      prepared_ = std::make_unique<engine::NavMesh>(engine::NavMesh::load(bytes, hash));
      source_ = "bake";
      prepared_lift_ = measure_lift(*prepared_, scene);
      return;
    } catch (const std::exception& e) {
      why = std::string("stale (") + e.what() + ")";
    }
  }
  prepared_ = std::make_unique<engine::NavMesh>(build_for(g, s, file));
  source_ = "built";
  prepared_lift_ = measure_lift(*prepared_, scene);
  World::current()->log().write("navmesh bake " + baked + " is " + why +
                                "; rebuilt it at load (build/duelhorde --bake writes it)");
}

void NavSystem::scene_unloading() {
  // The crowd was made from *mesh_, so it goes before the mesh.
  crowd_.reset();
  mesh_.reset();
  entries_.clear();
  // walk_ still holds pointers into the entries just cleared; the flag makes the next walk()
  // refill it before use.
  walk_stale_ = true;
}

void NavSystem::scene_loaded(const json&, const std::string&) {
  // Null for a scene without a navmesh. In that case crowd_ is not assigned below, so
  // scene_unloading must already have emptied it.
  mesh_ = std::move(prepared_);
  lift_ = mesh_ ? prepared_lift_ : 0.0f;
  // The thread count is the machine's (settings: sim.threads), the level of detail the scene's.
  engine::CrowdSettings crowd = detail_override() ? *detail_override() : prepared_crowd_;
  const json& sim = World::current()->settings().contains("sim") ? World::current()->settings()["sim"] : json();
  // A missing or non-integer value leaves the thread count as it is in the chosen crowd settings;
  // others are clamped, so 0 becomes 1 and 200 becomes 64.
  if (sim.is_object() && sim.contains("threads") && sim["threads"].is_number_integer())
    crowd.threads = std::clamp(sim["threads"].get<int>(), 1, 64);
  // Room for every agent of the scene, and for some spawned ones; the crowd grows past that.
  if (mesh_)
    crowd_ = std::make_unique<engine::NavCrowd>(*mesh_, std::max(kMinCrowd, prepared_agents_ + kMinCrowd / 2), crowd);
  // Agents created before the mesh existed join now.
  for (auto& [id, e] : entries_) e.index = -1;
}

void NavSystem::add(NavAgent& a) {
  Entry e;
  e.object = &a.object();
  e.agent = &a;
  entries_[a.object().id()] = e;
  // walk_ caches pointers to the entries, so whatever adds or removes one must set this flag.
  walk_stale_ = true;
}

void NavSystem::forget(Object& o) {
  auto it = entries_.find(o.id());
  // Called for any removed object, including those that never had an agent.
  if (it == entries_.end()) return;
  // The entry is the record of which crowd slot the agent holds, so the slot is given back before
  // the entry is erased.
  if (crowd_ && it->second.index >= 0) crowd_->remove_agent(it->second.index);
  entries_.erase(it);
  walk_stale_ = true;
}

// Returns false only when the agent is already in the crowd and the crowd refuses the point; the
// object then does not move.
bool NavSystem::warp(NavAgent& a, Vec3 p) {
  Object& o = a.object();
  auto it = entries_.find(o.id());
  if (crowd_ && it != entries_.end() && it->second.index >= 0) {
    if (!crowd_->set_position(it->second.index, p)) {
      log::debug("NavAgent on " + o.path() + ": no navmesh near the warp point, so it stays");
      return false;
    }
    // Drops an older pending warp, which the next update would otherwise apply over this one.
    a.warp_.reset();
    // Read back from the crowd instead of using p, so that object and crowd agree on the place;
    // the lift is taken off as in update.
    o.set_world_position(crowd_->position(it->second.index) - Vec3{0, lift_, 0});
  } else {
    // Not walking yet: it joins the crowd there.
    a.warp_ = p;
    // The object moves too because update adds the agent to the crowd at its object's position.
    o.set_world_position(p);
  }
  // A respawn is a jump: a kinematic body must not sweep the whole way and touch everything
  // between the two places.
  if (auto* physics = World::current()->system<PhysicsSystem>()) physics->teleport(o);
  return true;
}

const std::vector<NavSystem::Entry*>& NavSystem::walk() {
  if (walk_stale_) {
    walk_.clear();
    for (auto& [id, e] : entries_) walk_.push_back(&e);
    walk_stale_ = false;
  }
  return walk_;
}

// Works in two passes around the crowd's step: the first brings slots, warps, speeds and
// destinations up to date, the second writes results back. The step comes between them so that all
// agents move from the same state.
void NavSystem::update(float dt) {
  for (Entry* entry : walk()) {
    Entry& e = *entry;
    Object& o = *e.object;
    NavAgent& a = *e.agent;
    if (!crowd_) {
      // The warned flag limits the message to one per entry. An inactive object does not use it
      // up, so it can still be reported once activated.
      if (!e.warned && o.active()) {
        log::debug("NavAgent on " + o.path() + ": the scene has no navmesh, so it stands still");
        e.warned = true;
      }
      continue;
    }
    const bool active = o.active();
    if (active && e.index < 0) {
      // grow is tried only when the crowd is full, and doubles it: 100 slots become 200.
      if (crowd_->count() >= crowd_->capacity() && !crowd_->grow(2 * crowd_->capacity())) {
        if (!e.warned)
          log::debug("NavAgent on " + o.path() + ": the crowd is full at " + std::to_string(crowd_->capacity()) +
                     " agents and cannot grow, so it stands still");
        e.warned = true;
        continue;
      }
      e.index = crowd_->add_agent(o.world_position(), a.radius, a.height, a.speed, a.acceleration);
      e.speed = a.speed;
      // The index stays negative, so joining is tried again at each update and succeeds once the
      // object has been moved onto the mesh.
      if (e.index < 0) {
        if (!e.warned) {
          const Vec3 p = o.world_position();
          log::debug("NavAgent on " + o.path() + ": no navmesh near (" + std::to_string(p.x) + ", " +
                     std::to_string(p.y) + ", " + std::to_string(p.z) + "), so it stands still until moved onto it");
        }
        e.warned = true;
        continue;
      }
      // A new slot knows nothing of a destination the agent already had, for example before it was
      // deactivated, so it is sent again below.
      if (a.has_destination_) a.destination_dirty_ = true;
    } else if (!active && e.index >= 0) {
      // An inactive object frees its slot and keeps its place; the negative index makes it join
      // afresh when it becomes active.
      crowd_->remove_agent(e.index);
      e.index = -1;
      continue;
    }
    if (e.index < 0) continue;
    if (a.warp_) {
      crowd_->set_position(e.index, *a.warp_);
      a.warp_.reset();
    }
    // The assignment inside the call records the new speed, so the crowd hears of a change once
    // and not every frame.
    if (a.speed != e.speed) crowd_->set_speed(e.index, e.speed = a.speed);
    if (a.destination_dirty_) {
      crowd_->set_destination(e.index, a.destination_);
      a.destination_dirty_ = false;
    }
  }
  if (!crowd_) return;
  const Camera* camera = Camera::main_camera();
  // Without a main camera the crowd is told there is no viewer, instead of keeping the last
  // position.
  crowd_->set_viewer(camera ? std::optional<Vec3>(camera->object().world_position()) : std::nullopt);
  crowd_->update(dt);
  for (Entry* entry : walk()) {
    Entry& e = *entry;
    if (e.index < 0) continue;
    // With a lift of 0.125, a crowd height of 1.125 puts the object at 1.
    const Vec3 p = crowd_->position(e.index) - Vec3{0, lift_, 0};
    e.agent->velocity_ = crowd_->velocity(e.index);
    e.object->set_world_position(p);
  }
}

json NavSystem::report() const {
  int agents = 0;
  // Counts agents that hold a crowd slot, not all registered ones: each comparison adds 0 or 1.
  for (auto& [id, e] : entries_) agents += e.index >= 0;
  return {{"navmesh", mesh_ ? (source_.empty() ? "yes" : source_) : "none"},
          {"polygons", mesh_ ? mesh_->polygon_count() : 0},
          {"agents", agents},
          {"crowd_capacity", crowd_ ? crowd_->capacity() : 0}};
}

// Takes effect at the next scene_loaded; a running crowd keeps its settings. Passing nullopt gives
// the choice back to the scene.
void NavSystem::override_crowd_detail(std::optional<engine::CrowdSettings> detail) { detail_override() = detail; }

std::string NavSystem::crowd_summary() const {
  if (!crowd_) return "no crowd";
  const engine::CrowdSettings& c = crowd_->settings();
  // Indexed by far_avoidance, in the order read_crowd assigns the numbers: 0, 1, 2.
  static const char* const kAvoidance[] = {"full", "low", "none"};
  char text[160];
  std::snprintf(text, sizeof text,
                "lod_distance %g, far: re-plan every %d frames, avoidance %s, neighbours %g radii; %d thread%s",
                double(c.lod_distance), c.far_replan_frames, kAvoidance[c.far_avoidance], double(c.far_neighbour_radii),
                c.threads, c.threads == 1 ? "" : "s");
  return text;
}

}  // namespace dh::engine
