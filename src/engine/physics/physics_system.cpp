#include "engine/physics/physics_system.h"

#include <cmath>

#include "platform/log.h"
#include "platform/model_view.h"

namespace dh::engine {

namespace {

PhysicsSystem* the_physics() { return World::current() ? World::current()->system<PhysicsSystem>() : nullptr; }

// A unit cube or plane as triangles, for mesh colliders on simple models.
void unit_mesh(ModelView::Shape shape, engine::ShapeDef& s) {
  if (shape == ModelView::Shape::Plane) {
    s.vertices = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}};
    s.indices = {0, 2, 1, 0, 3, 2};
    return;
  }
  for (int i = 0; i < 8; ++i) s.vertices.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
  s.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
}

}  // namespace

engine::BodyDef body_definition(const Collider& c, const RigidBody* rb) {
  const Object& o = c.object();
  engine::BodyDef d;
  switch (c.shape) {
    case Collider::Shape::Box:
      d.shape.kind = engine::ShapeDef::Kind::Box;
      d.shape.half_extents = c.size * 0.5f;
      break;
    case Collider::Shape::Sphere:
      d.shape.kind = engine::ShapeDef::Kind::Sphere;
      d.shape.radius = c.radius;
      break;
    case Collider::Shape::Capsule:
      d.shape.kind = engine::ShapeDef::Kind::Capsule;
      d.shape.radius = c.radius;
      d.shape.height = c.height;
      break;
    case Collider::Shape::Mesh: {
      d.shape.kind = engine::ShapeDef::Kind::Mesh;
      const auto* mv = o.find<ModelView>();
      unit_mesh(mv ? mv->shape : ModelView::Shape::Cube, d.shape);
      if (mv)
        for (auto& v : d.shape.vertices) v = v * mv->size + mv->offset;
      break;
    }
  }
  d.shape.center = c.center;
  d.position = o.world_position();
  d.rotation = o.world_rotation();
  d.scale = o.world_scale();
  d.user = o.id();
  if (rb) {
    d.rigid = true;
    d.mass = rb->mass;
    d.kinematic = rb->kinematic;
    d.use_gravity = rb->use_gravity;
    d.freeze_rotation = rb->freeze_rotation;
  }
  return d;
}

}  // namespace dh::engine

namespace dh {

using namespace engine;

// ------------------------------------------------------------------------------ components

Vec3 RigidBody::velocity() const { return velocity_; }
void RigidBody::set_velocity(Vec3 v) {
  velocity_ = v;
  pending_velocity_ = v;
}
void RigidBody::add_force(Vec3 f, ForceMode m) {
  (m == ForceMode::Continuous ? pending_force_ : pending_impulse_) += f;
}

void RigidBody::describe(ComponentDef<RigidBody>& d) {
  d.doc(
      "A body the simulation moves; kinematic ones are moved by game code and report contacts. A scene holds at "
      "most 1024; bodies piled together past 65536 overlapping pairs pass through one another.");
  d.field("mass", &RigidBody::mass, "kilograms, 0.001 to 1000000");
  d.field("use_gravity", &RigidBody::use_gravity);
  d.field("gravity_scale", &RigidBody::gravity_scale, "times the world gravity, -100 to 100");
  d.field("kinematic", &RigidBody::kinematic, "moved by game code");
  d.field("freeze_rotation", &RigidBody::freeze_rotation, "contacts never turn it");
}

Problem RigidBody::validate() const {
  // Past these the solver's sums leave what floats hold (1e-38 kg or 3e38 kg gave positions of
  // NaN) long before any game would want them.
  if (!(mass >= 0.001f && mass <= 1e6f)) return {"mass", "must be from 0.001 to 1000000 (kilograms)"};
  if (!(gravity_scale >= -100 && gravity_scale <= 100)) return {"gravity_scale", "must be from -100 to 100"};
  if (!object().find<Collider>()) return {"", "a RigidBody needs a Collider on the same object"};
  return {};
}

void Collider::describe(ComponentDef<Collider>& d) {
  d.doc("A collision shape; without a RigidBody, static scenery.");
  d.field("shape", &Collider::shape, "mesh: the ModelView's shape, static scenery only")
      .choices({"box", "sphere", "capsule", "mesh"});
  d.field("size", &Collider::size, "box: full extents, world units");
  d.field("radius", &Collider::radius, "sphere, capsule: world units");
  d.field("height", &Collider::height, "capsule: total height, world units");
  d.field("center", &Collider::center, "offset in the object's axes, world units");
  d.field("walkable", &Collider::walkable, "navigation walks on its top");
  d.field("obstacle", &Collider::obstacle, "navigation goes round it");
  d.field("layer", &Collider::layer, "collision layer: \"default\" or one of the scene's settings.layers");
  d.field("mask", &Collider::mask, "the layers it meets (\"all\": every one); both sides of a pair must agree");
}

Problem Collider::validate() const {
  if (shape == Shape::Box && !(size.x > 0 && size.y > 0 && size.z > 0)) return {"size", "every side must be above 0"};
  if ((shape == Shape::Sphere || shape == Shape::Capsule) && !(radius > 0)) return {"radius", "must be above 0"};
  if (shape == Shape::Capsule && !(height > 0)) return {"height", "must be above 0"};
  // The backend is the one judge of what a body may be (a mesh only as static scenery, say):
  // whatever it would refuse is refused here, at load, naming the designer's field.
  const RigidBody* rb = object().find<RigidBody>();
  const Problem why = engine::validate(body_definition(*this, rb && rb->mass > 0 ? rb : nullptr));
  if (why.ok()) return {};
  if (why.field == "scale") return {"", "the object's scale makes the shape empty (" + why.message + ")"};
  if (why.field == "shape.kind" || why.field == "shape.indices" || why.field == "shape.vertices")
    return {"shape", why.message};
  if (why.field == "shape.center") return {"center", why.message};
  if (why.field == "shape.half_extents") return {"size", why.message};
  if (why.field == "shape.radius") return {"radius", why.message};
  if (why.field == "shape.height") return {"height", why.message};
  // The object's own transform or the body's settings: about the component as a whole.
  return {"", why.field + ": " + why.message};
}

void Collider::created() {
  if (auto* p = the_physics()) p->add(*this);
}

bool Collider2D::contains(float x, float y) const {
  const Vec3 p = object().world_position();
  const Vec3 s = object().world_scale();
  const float hw = 0.5f * size.x * s.x, hh = 0.5f * size.y * s.y;
  const float cx = p.x + offset.x * s.x, cy = p.y + offset.y * s.y;
  return x >= cx - hw && x <= cx + hw && y >= cy - hh && y <= cy + hh;
}

void Collider2D::describe(ComponentDef<Collider2D>& d) {
  d.doc("A 2D box in the world's x-y plane that tests whether it contains a point.");
  d.field("size", &Collider2D::size, "world units");
  d.field("offset", &Collider2D::offset, "world units");
}

// ------------------------------------------------------------------------------ queries

std::optional<Hit> physics::raycast(Vec3 origin, Vec3 direction, float max_distance, const LayerMask& mask) {
  auto* p = the_physics();
  return p ? p->raycast(origin, direction, max_distance, p->query_layers(mask)) : std::nullopt;
}
std::optional<Hit> physics::spherecast(Vec3 origin, float radius, Vec3 direction, float max_distance,
                                       const LayerMask& mask) {
  auto* p = the_physics();
  return p ? p->spherecast(origin, radius, direction, max_distance, p->query_layers(mask)) : std::nullopt;
}
void physics::debug_ray(Vec3 from, Vec3 direction, Color color) {
  if (auto* p = the_physics()) p->debug_ray(from, direction, color);
}
void physics::set_gravity(Vec3 g) {
  if (auto* p = the_physics()) p->backend().set_gravity(g);
}
Vec3 physics::gravity() {
  auto* p = the_physics();
  return p ? p->backend().gravity() : Vec3{0, -9.81f, 0};
}

}  // namespace dh

namespace dh::engine {

// ------------------------------------------------------------------------------ system

PhysicsSystem::PhysicsSystem() {
  World::current()->on_object_removed.push_back([this](Object& o) { forget(o); });
}

uint32_t PhysicsSystem::query_layers(const LayerMask& mask) const {
  uint32_t out = 0;
  for (const std::string& n : mask.names) {
    if (n == "all") return kAllLayers;
    if (const int i = layers_.index(n); i >= 0) {
      out |= uint32_t(1) << i;
    } else if (warned_names_.insert(n).second) {
      // A copy of a template the scene never named may bring one.
      log::debug("a query names layer '" + n + "', which this scene lacks (known: " + layers_.known() +
                 "); it is left out");
    }
  }
  return out;
}

void PhysicsSystem::check(const LoadedScene& scene, const std::string& file) {
  int bodies = 0;
  for (const auto& o : scene.tree.all) {
    if (!o->find<RigidBody>() || !o->find<Collider>() || ++bodies <= kMaxSceneBodies) continue;
    std::size_t k = 0;
    while (k < o->components().size() && !dynamic_cast<const RigidBody*>(o->components()[k].get())) ++k;
    throw LoadError(file, o->path(), "components[" + std::to_string(k) + "].type",
                    "the " + std::to_string(bodies) + "th object with a RigidBody: a scene may hold at most " +
                        std::to_string(kMaxSceneBodies) +
                        " (bodies piled together cost memory as the square of their number; spawn more as the "
                        "level runs)");
  }
}

void PhysicsSystem::prepare_scene(const LoadedScene& scene, const std::string& file) {
  check(scene, file);
  prepared_layers_ = CollisionLayers::read(scene.settings, file);
  prepared_gravity_ = scene.values.gravity.value_or(Vec3{0, -9.81f, 0});
}

void PhysicsSystem::scene_unloading() {
  // The old scene's bodies are leaving; the new scene's join on its own layers.
  if (prepared_layers_) layers_ = std::move(*prepared_layers_);
  prepared_layers_.reset();
  warned_names_.clear();
}

void PhysicsSystem::scene_loaded(const nlohmann::json& /*settings*/, const std::string&) {
  world_.set_gravity(prepared_gravity_);
}

void PhysicsSystem::add(Collider& c) {
  Entry e;
  e.object = &c.object();
  e.collider = &c;
  // One collider per object: the first one added wins. It joins the simulation at once, so
  // queries made before the first step (a scene's first physics_step) already see it.
  auto [it, added] = entries_.emplace(c.object().id(), e);
  walk_stale_ |= added;
  if (added && c.object().active()) join(it->second);
}

void PhysicsSystem::teleport(Object& o) {
  auto it = entries_.find(o.id());
  if (it == entries_.end() || !it->second.in_world) return;
  Entry& e = it->second;
  const Quat r = o.world_rotation();
  world_.teleport(e.id, o.world_position() + r * e.shift, r);
  e.version = o.transform_version();
}

void PhysicsSystem::forget(Object& o) {
  auto it = entries_.find(o.id());
  if (it == entries_.end()) return;
  if (it->second.in_world) world_.remove(it->second.id);
  entries_.erase(it);
  walk_stale_ = true;
}

Object* PhysicsSystem::object_of(uint64_t user) const {
  auto it = entries_.find(user);
  return it == entries_.end() ? nullptr : it->second.object;
}

engine::BodyDef PhysicsSystem::definition(Entry& e) const {
  engine::BodyDef d = body_definition(*e.collider, e.body);
  e.shift = Vec3(0);
  // Bodies that forces never turn can carry a convex collider's offset in their place instead
  // of a compound shape, which costs Bullet an extra dispatch on every pair it is in (a horde's
  // capsules stand half a height above their agents' feet). Dynamic bodies keep the compound:
  // they must turn about their object's origin.
  if (d.shape.kind != engine::ShapeDef::Kind::Mesh && (!d.rigid || d.kinematic) && d.shape.center != Vec3(0)) {
    e.shift = d.shape.center * d.scale;
    d.shape.center = Vec3(0);
    d.position += d.rotation * e.shift;
  }
  // Scene colliders were checked at load; a copy of a template the scene never named may
  // still bring a layer this scene lacks.
  const Collider& c = *e.collider;
  const int layer = layers_.index(c.layer);
  std::string unknown;
  if (layer < 0 || !layers_.mask(c.mask.names, &d.mask, &unknown)) {
    if (!e.warned)
      log::debug("Collider on " + e.object->path() + ": no layer '" + (layer < 0 ? c.layer : unknown) +
                 "' in this scene (known: " + layers_.known() + "); it goes on \"default\" and meets every layer");
    e.warned = true;
    d.layer = 0;
    d.mask = kAllLayers;
  } else {
    d.layer = layer;
  }
  return d;
}

// Puts the body into the simulation where its object is now. Velocities and forces wait for
// the step: a body made between steps must not get a step's extra gravity twice.
void PhysicsSystem::join(Entry& e) {
  Object& o = *e.object;
  if (!e.body) e.body = o.find<RigidBody>();
  e.id = world_.add(definition(e));
  e.in_world = e.id.valid();
  e.version = o.transform_version();
  if (e.body) {
    e.kinematic = e.body->kinematic;
    e.use_gravity = e.body->use_gravity;
    e.mass = e.body->mass;
  }
}

void PhysicsSystem::sync_in(Entry& e) {
  Object& o = *e.object;
  if (e.gone) return;
  const bool want = o.active();
  if (want && !e.in_world) {
    join(e);
  } else if (!want && e.in_world) {
    world_.remove(e.id);
    e.in_world = false;
  }
  if (!e.in_world) return;
  RigidBody* rb = e.body;
  if (rb) {
    if (rb->kinematic != e.kinematic) {
      if (e.shift != Vec3(0) || e.collider->center != Vec3(0)) {
        // The body's form (offset in its place or in a compound) follows the flag: make it again.
        world_.remove(e.id);
        join(e);
      } else {
        world_.set_kinematic(e.id, e.kinematic = rb->kinematic);
      }
    }
    if (rb->use_gravity != e.use_gravity) world_.set_use_gravity(e.id, e.use_gravity = rb->use_gravity);
    if (rb->mass != e.mass && rb->mass > 0) world_.set_mass(e.id, e.mass = rb->mass);
  }
  if (o.transform_version() != e.version) {
    // Game code moved it: kinematic bodies sweep there (so fast ones still hit), the rest jump.
    const Quat r = o.world_rotation();
    Vec3 p = o.world_position();
    if (e.shift != Vec3(0)) p += r * e.shift;
    if (rb && rb->kinematic)
      world_.set_pose(e.id, p, r);
    else
      world_.teleport(e.id, p, r);
    e.version = o.transform_version();
  }
  if (rb && !rb->kinematic) {
    if (rb->pending_velocity_) world_.set_velocity(e.id, *rb->pending_velocity_);
    if (rb->use_gravity && rb->gravity_scale != 1.0f)
      world_.add_force(e.id, world_.gravity() * (rb->gravity_scale - 1.0f) * rb->mass, ForceMode::Continuous);
    if (rb->pending_force_ != Vec3{0}) world_.add_force(e.id, rb->pending_force_, ForceMode::Continuous);
    if (rb->pending_impulse_ != Vec3{0}) world_.add_force(e.id, rb->pending_impulse_, ForceMode::Impulse);
  }
  if (rb) {
    rb->pending_velocity_.reset();
    rb->pending_force_ = rb->pending_impulse_ = Vec3{0};
  }
}

void PhysicsSystem::sync_out(Entry& e) {
  if (!e.in_world || !e.body) return;
  const Vec3 v = world_.velocity(e.id);
  const engine::Pose p = world_.pose(e.id);
  Object& o = *e.object;
  const auto finite = [](std::initializer_list<float> xs) {
    for (float x : xs)
      if (!std::isfinite(x)) return false;
    return true;
  };
  if (!finite({v.x, v.y, v.z, p.position.x, p.position.y, p.position.z, p.rotation.x, p.rotation.y, p.rotation.z,
               p.rotation.w})) {
    // A body the solver could no longer place (forces past what floats hold) would spread NaN
    // to every body it touches and to the state: it leaves the world, and its object goes.
    log::debug("physics: '" + o.path() + "' left the finite world (its position or speed overflowed); removed");
    world_.remove(e.id);
    e.in_world = false;
    e.gone = true;
    if (World* w = World::current()) w->remove(&o);
    return;
  }
  e.body->velocity_ = v;
  if (e.body->kinematic) return;
  if (p.position != o.world_position()) o.set_world_position(p.position);
  if (p.rotation != o.world_rotation()) o.set_world_rotation(p.rotation);
  e.version = o.transform_version();
}

const std::vector<PhysicsSystem::Entry*>& PhysicsSystem::walk() {
  if (walk_stale_) {
    walk_.clear();
    for (auto& [id, e] : entries_) walk_.push_back(&e);
    walk_stale_ = false;
  }
  return walk_;
}

void PhysicsSystem::simulate(float step, std::vector<ContactEvent>& contacts) {
  for (Entry* e : walk())
    if (e->object->alive()) sync_in(*e);
  world_.step(step);
  if (world_.pairs_were_full() && !pairs_full_said_) {
    pairs_full_said_ = true;
    log::debug("physics: " + std::to_string(engine::kMaxLivePairs) +
               " pairs of bodies overlap, the most the simulation keeps; new overlaps pass through each other "
               "until some end (bodies piled at one point?)");
  }
  for (Entry* e : walk()) sync_out(*e);
  for (const auto& c : world_.new_contacts()) {
    Object* a = object_of(c.a);
    Object* b = object_of(c.b);
    if (a && b && a->alive() && b->alive()) {
      contacts.push_back({a, b, c.point});
      ++contacts_reported_;
    }
  }
}

void PhysicsSystem::late_update(float) {
  shown_rays_ = std::move(rays_);
  rays_.clear();
}

std::optional<Hit> PhysicsSystem::raycast(Vec3 origin, Vec3 dir, float max, uint32_t layers) const {
  auto h = world_.raycast(origin, dir, max, layers & kAllLayers);
  if (!h) return std::nullopt;
  return Hit{object_of(h->user), h->point, h->normal, h->distance};
}

std::optional<Hit> PhysicsSystem::spherecast(Vec3 origin, float radius, Vec3 dir, float max, uint32_t layers) const {
  auto h = world_.spherecast(origin, radius, dir, max, layers & kAllLayers);
  if (!h) return std::nullopt;
  return Hit{object_of(h->user), h->point, h->normal, h->distance};
}

nlohmann::json PhysicsSystem::report() const {
  return {{"bodies", world_.body_count()}, {"contacts", contacts_reported_}, {"debug_rays", shown_rays_.size()}};
}

}  // namespace dh::engine
