// The physics backend on Bullet. Sections, in order:
//   layers and filters   which pairs of bodies and which queries meet (group and mask bits)
//   validate             what a body definition may be, checked before add()
//   PhysicsWorld::Impl   Bullet's objects, the body slots, kinematic sweeps and contact pairs
//   bodies               add, remove, poses, velocities, forces, gravity, mass, kinematic
//   step                 one fixed step and the contacts that began in it
//   queries              raycast and spherecast

#include "engine/physics/physics_world.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <tuple>
#include <utility>

namespace dh::engine {

namespace {

// Bullet puts kinematic bodies in the static filter group and lets statics see only
// dynamics, so by default a kinematic projectile never reports hitting a kinematic fighter
// or a wall. We give every body an explicit group and mask instead.
constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
constexpr int kDynamicGroup = btBroadphaseProxy::DefaultFilter;
constexpr int kKinematicGroup = btBroadphaseProxy::KinematicFilter;
constexpr int kRigidGroups = kDynamicGroup | kKinematicGroup;
constexpr int kAllGroups = kStaticGroup | kDynamicGroup | kKinematicGroup;

// A body's collision layer rides above those three bits: group and mask each hold the body's
// kind rule (low bits) and its layer rule (high bits). Bullet's own test, (group & mask) both
// ways, would let either rule alone admit a pair; our pair filter asks both to.
constexpr int kLayerShift = 3;
constexpr int kKindBits = (1 << kLayerShift) - 1;
static_assert(kMaxLayers + kLayerShift <= 31, "layers and kinds share one int");

int layer_group(int layer) { return 1 << (layer + kLayerShift); }
int layer_mask(uint32_t layers) { return int((layers & kAllLayers) << kLayerShift); }
uint32_t layers_of(int group) { return uint32_t(group) >> kLayerShift; }

bool pair_meets(int group_a, int mask_a, int group_b, int mask_b) {
  return (group_a & mask_b & kKindBits) && (group_b & mask_a & kKindBits) && (group_a & mask_b & ~kKindBits) &&
         (group_b & mask_a & ~kKindBits);
}

// Bullet asks this before it keeps a pair of overlapping bounds, again each step for a pair it
// keeps already (where the answer changes nothing).
struct PairFilter : btOverlapFilterCallback {
  const btOverlappingPairCache* pairs = nullptr;
  mutable bool full = false;
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    if (!pair_meets(a->m_collisionFilterGroup, a->m_collisionFilterMask, b->m_collisionFilterGroup,
                    b->m_collisionFilterMask))
      return false;
    if (std::size_t(pairs->getNumOverlappingPairs()) < kMaxLivePairs) return true;
    full = true;
    return false;
  }
};

// A query has no layer of its own: it sees a body when the body's layer is in its mask.
bool query_sees(const btBroadphaseProxy* proxy, uint32_t layers) {
  return (layers_of(proxy->m_collisionFilterGroup) & layers) != 0;
}

btVector3 to_bt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 to_vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion to_bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat to_quat(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

bool finite(float f) { return std::isfinite(f); }
bool finite(Vec3 v) { return finite(v.x) && finite(v.y) && finite(v.z); }

Quat normalised(Quat q) {
  const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(len > 0) || !std::isfinite(len)) return Quat{1, 0, 0, 0};
  return Quat{q.w / len, q.x / len, q.y / len, q.z / len};
}

btTransform make_transform(Vec3 position, Quat rotation) {
  return btTransform(to_bt(normalised(rotation)), to_bt(position));
}

Problem field_error(const std::string& field, const std::string& what) { return {field, what}; }

std::string number(float f) {
  std::ostringstream out;
  out << f;
  return out.str();
}

std::string vec_text(Vec3 v) {
  std::ostringstream out;
  out << '(' << v.x << ", " << v.y << ", " << v.z << ')';
  return out.str();
}

uint64_t body_key(BodyId id) { return (uint64_t(id.slot) << 32) | id.generation; }

using KeyPair = std::pair<uint64_t, uint64_t>;
KeyPair ordered(uint64_t a, uint64_t b) { return a < b ? KeyPair{a, b} : KeyPair{b, a}; }

}  // namespace

Problem validate(const BodyDef& def) {
  if (!finite(def.position)) return field_error("position", "must be finite, got " + vec_text(def.position));
  const Quat& q = def.rotation;
  const float qlen2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (!std::isfinite(qlen2) || qlen2 < 1e-12f) return field_error("rotation", "must be a finite, non-zero quaternion");
  if (!finite(def.scale) || def.scale.x <= 0 || def.scale.y <= 0 || def.scale.z <= 0)
    return field_error("scale", "must be greater than 0 on every axis, got " + vec_text(def.scale));

  const ShapeDef& s = def.shape;
  if (!finite(s.center)) return field_error("shape.center", "must be finite, got " + vec_text(s.center));
  switch (s.kind) {
    case ShapeDef::Kind::Box:
      if (!finite(s.half_extents) || s.half_extents.x <= 0 || s.half_extents.y <= 0 || s.half_extents.z <= 0)
        return field_error("shape.half_extents",
                           "must be greater than 0 on every axis (world units), got " + vec_text(s.half_extents));
      break;
    case ShapeDef::Kind::Sphere:
      if (!finite(s.radius) || s.radius <= 0)
        return field_error("shape.radius", "must be greater than 0 (world units), got " + number(s.radius));
      break;
    case ShapeDef::Kind::Capsule:
      if (!finite(s.radius) || s.radius <= 0)
        return field_error("shape.radius", "must be greater than 0 (world units), got " + number(s.radius));
      if (!finite(s.height) || s.height <= 0)
        return field_error("shape.height", "must be greater than 0 (world units), got " + number(s.height));
      break;
    case ShapeDef::Kind::Mesh:
      if (s.indices.size() < 3 || s.indices.size() % 3 != 0)
        return field_error("shape.indices", "a mesh needs whole triangles (a multiple of 3 indices, at least 3), got " +
                                                std::to_string(s.indices.size()));
      for (std::size_t i = 0; i < s.indices.size(); ++i)
        if (s.indices[i] >= s.vertices.size())
          return field_error("shape.indices", "index " + std::to_string(i) + " is " + std::to_string(s.indices[i]) +
                                                  ", past the " + std::to_string(s.vertices.size()) + " vertices");
      for (std::size_t i = 0; i < s.vertices.size(); ++i)
        if (!finite(s.vertices[i]))
          return field_error("shape.vertices", "vertex " + std::to_string(i) + " is not finite");
      if (def.rigid)
        return field_error("shape.kind", "a mesh is static scenery only: it cannot be a rigid body, kinematic or not");
      break;
  }
  if (def.rigid && (!finite(def.mass) || def.mass <= 0))
    return field_error("mass", "must be greater than 0 (kilograms), got " + number(def.mass));
  if (def.layer < 0 || def.layer >= kMaxLayers)
    return field_error("layer",
                       "must be 0 to " + std::to_string(kMaxLayers - 1) + ", got " + std::to_string(def.layer));
  return {};
}

struct PhysicsWorld::Impl {
  // A query's first hit in our terms: the body's user id, where, which way the surface faces.
  static BodyHit hit(const btCollisionObject* object, const btVector3& point, const btVector3& normal, float distance);
  struct Body {
    BodyId id;
    uint64_t user = 0;
    bool rigid = false;
    bool kinematic = false;
    bool use_gravity = true;
    float mass = 1;
    int layer = 0;
    uint32_t layers = kAllLayers;  // its mask
    float min_half = 0;            // smallest half-size of the shape, world units: the tunnelling limit
    float ccd_radius = 0;
    std::unique_ptr<btCollisionShape> child;  // the real shape when offset inside a compound
    std::unique_ptr<btCollisionShape> shape;  // what the body holds
    btConvexShape* convex = nullptr;          // what sweeps cast; null for meshes
    btTransform convex_offset = btTransform::getIdentity();
    std::vector<btScalar> mesh_vertices;
    std::vector<int> mesh_indices;
    std::unique_ptr<btTriangleIndexVertexArray> mesh_array;
    std::unique_ptr<btDefaultMotionState> motion;
    std::unique_ptr<btRigidBody> body;

    int group() const {
      return (!rigid ? kStaticGroup : kinematic ? kKinematicGroup : kDynamicGroup) | layer_group(layer);
    }
    int mask() const { return (!rigid ? kRigidGroups : kAllGroups) | layer_mask(layers); }
  };

  struct Sweep {
    Body* body;
    btTransform from, to;
  };

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  PairFilter filter;
  Vec3 gravity{0.0f, -9.81f, 0.0f};

  std::vector<std::unique_ptr<Body>> slots;
  std::vector<uint32_t> generations;
  std::vector<uint32_t> free_slots;

  // Pairs of body keys (smaller first) that touched at the end of the last step, sorted.
  std::vector<KeyPair> touching;
  std::vector<ContactPair> new_contacts;

  // A pair seen touching during a step; seq keeps the first sighting of a pair when it is
  // seen twice (two manifolds of a compound, a manifold and a sweep).
  struct Touch {
    KeyPair keys;
    uint32_t seq;
    Vec3 point;
  };
  struct Fresh {
    uint64_t a_user, b_user;
    KeyPair keys;
    Vec3 point;
  };
  // The step's working lists, kept between steps so a crowded step allocates nothing.
  std::vector<Sweep> sweeps;
  std::vector<Touch> touches;
  std::vector<KeyPair> now_touching;
  std::vector<Fresh> fresh;
  std::vector<std::pair<const btCollisionObject*, btVector3>> swept;

  Impl() {
    world.setGravity(to_bt(gravity));
    filter.pairs = world.getPairCache();
    world.getPairCache()->setOverlapFilterCallback(&filter);
    // Room for a crowd pressing round its target from the first step, so the lists reach
    // their size before play rather than each time a step sees more pairs than ever.
    constexpr std::size_t kPairs = 1024;
    touching.reserve(kPairs);
    now_touching.reserve(kPairs);
    touches.reserve(kPairs);
    fresh.reserve(kPairs);
    new_contacts.reserve(kPairs);
    sweeps.reserve(kPairs);
    swept.reserve(kPairs);
  }

  ~Impl() {
    for (auto& b : slots)
      if (b) world.removeRigidBody(b->body.get());
  }

  Body* find(BodyId id) const {
    if (id.slot >= slots.size()) return nullptr;
    Body* b = slots[id.slot].get();
    return b && b->id == id ? b : nullptr;
  }

  void apply_gravity(Body& b) {
    if (!b.rigid) return;
    b.body->setGravity(b.use_gravity && !b.kinematic ? to_bt(gravity) : btVector3(0, 0, 0));
  }

  void make_dynamic(Body& b) {
    btRigidBody& rb = *b.body;
    rb.setCollisionFlags(rb.getCollisionFlags() &
                         ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT));
    btVector3 inertia(0, 0, 0);
    b.shape->calculateLocalInertia(b.mass, inertia);
    rb.setMassProps(b.mass, inertia);
    rb.updateInertiaTensor();
    rb.setCcdMotionThreshold(b.min_half);
    rb.setCcdSweptSphereRadius(b.ccd_radius);
    rb.forceActivationState(ACTIVE_TAG);
    rb.setDeactivationTime(0);
  }

  void make_kinematic(Body& b) {
    btRigidBody& rb = *b.body;
    rb.setMassProps(0, btVector3(0, 0, 0));
    rb.setCollisionFlags((rb.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                         btCollisionObject::CF_KINEMATIC_OBJECT);
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
    rb.setCcdMotionThreshold(0);  // we sweep kinematic bodies ourselves
    rb.setInterpolationWorldTransform(rb.getWorldTransform());
    b.motion->setWorldTransform(rb.getWorldTransform());
    rb.forceActivationState(DISABLE_DEACTIVATION);
  }

  void build_shape(Body& b, const BodyDef& def) {
    const ShapeDef& s = def.shape;
    const Vec3 scale = def.scale;
    const Vec3 center = s.center * scale;
    std::unique_ptr<btCollisionShape> shape;
    switch (s.kind) {
      case ShapeDef::Kind::Box: {
        const Vec3 he = s.half_extents * scale;
        shape = std::make_unique<btBoxShape>(to_bt(he));
        b.min_half = std::min({he.x, he.y, he.z});
        break;
      }
      case ShapeDef::Kind::Sphere: {
        const float r = s.radius * std::max({scale.x, scale.y, scale.z});
        shape = std::make_unique<btSphereShape>(r);
        b.min_half = r;
        break;
      }
      case ShapeDef::Kind::Capsule: {
        const float r = s.radius * std::max(scale.x, scale.z);
        const float h = s.height * scale.y;
        // Bullet's capsule height is the distance between the cap centres.
        shape = std::make_unique<btCapsuleShape>(r, std::max(0.0f, h - 2 * r));
        b.min_half = r;
        break;
      }
      case ShapeDef::Kind::Mesh: {
        b.mesh_vertices.reserve(s.vertices.size() * 3);
        for (Vec3 v : s.vertices) {
          const Vec3 p = v * scale + center;
          b.mesh_vertices.insert(b.mesh_vertices.end(), {p.x, p.y, p.z});
        }
        b.mesh_indices.assign(s.indices.begin(), s.indices.end());
        b.mesh_array = std::make_unique<btTriangleIndexVertexArray>(
            int(b.mesh_indices.size() / 3), b.mesh_indices.data(), int(3 * sizeof(int)), int(s.vertices.size()),
            b.mesh_vertices.data(), int(3 * sizeof(btScalar)));
        b.shape = std::make_unique<btBvhTriangleMeshShape>(b.mesh_array.get(), true);
        b.min_half = 0;
        return;
      }
    }
    b.convex = static_cast<btConvexShape*>(shape.get());
    if (center == Vec3(0.0f)) {
      b.shape = std::move(shape);
    } else {
      auto compound = std::make_unique<btCompoundShape>(false, 1);
      b.convex_offset = btTransform(btQuaternion::getIdentity(), to_bt(center));
      compound->addChildShape(b.convex_offset, shape.get());
      b.child = std::move(shape);
      b.shape = std::move(compound);
    }
    // The CCD sphere must sit inside the shape around the body's origin, or a body resting
    // on the floor would catch on it.
    b.ccd_radius = std::max(0.9f * b.min_half - glm::length(center), 0.1f * b.min_half);
  }

  // Everything a kinematic body passed through while moving from `from` to `to`.
  void sweep_hits(const Sweep& sweep) {
    struct AllHits : btCollisionWorld::ConvexResultCallback {
      const btCollisionObject* self = nullptr;
      std::vector<std::pair<const btCollisionObject*, btVector3>>* hits = nullptr;
      bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (proxy->m_clientObject == self) return false;
        return pair_meets(m_collisionFilterGroup, m_collisionFilterMask, proxy->m_collisionFilterGroup,
                          proxy->m_collisionFilterMask);
      }
      btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
        hits->emplace_back(r.m_hitCollisionObject, r.m_hitPointLocal);  // a world point
        return m_closestHitFraction;  // keep 1: we want every body on the way, not the first
      }
    } cb;
    Body& b = *sweep.body;
    swept.clear();
    cb.hits = &swept;
    cb.self = b.body.get();
    cb.m_collisionFilterGroup = b.group();
    cb.m_collisionFilterMask = b.mask();
    world.convexSweepTest(b.convex, sweep.from * b.convex_offset, sweep.to * b.convex_offset, cb);
    for (const auto& [object, point] : swept) {
      const Body* other = static_cast<const Body*>(object->getUserPointer());
      if (!other) continue;
      if (touches.size() >= 2 * kMaxLivePairs) {
        filter.full = true;
        return;
      }
      const uint64_t ka = body_key(b.id), kb = body_key(other->id);
      touches.push_back({ordered(ka, kb), uint32_t(touches.size()), to_vec(point)});
    }
  }

  // How far a ray must reach to pass every body: the farthest corner of the world's bounds.
  float reach(const btVector3& origin, float extra) const {
    btVector3 lo, hi;
    broadphase.getBroadphaseAabb(lo, hi);
    const btVector3 far((std::max)(std::abs(origin.x() - lo.x()), std::abs(origin.x() - hi.x())),
                        (std::max)(std::abs(origin.y() - lo.y()), std::abs(origin.y() - hi.y())),
                        (std::max)(std::abs(origin.z() - lo.z()), std::abs(origin.z() - hi.z())));
    return far.length() + extra + 1.0f;
  }
};

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

BodyId PhysicsWorld::add(const BodyDef& def) {
  if (!validate(def).ok()) return {};
  Impl& w = *impl_;
  uint32_t slot;
  if (!w.free_slots.empty()) {
    slot = w.free_slots.back();
    w.free_slots.pop_back();
  } else {
    slot = uint32_t(w.slots.size());
    w.slots.emplace_back();
    w.generations.push_back(0);
  }
  auto b = std::make_unique<Impl::Body>();
  b->id = BodyId{slot, w.generations[slot]};
  b->user = def.user;
  b->rigid = def.rigid;
  b->kinematic = def.rigid && def.kinematic;
  b->use_gravity = def.use_gravity;
  b->mass = def.mass;
  b->layer = def.layer;
  b->layers = def.mask & kAllLayers;
  w.build_shape(*b, def);

  const btTransform start = make_transform(def.position, def.rotation);
  if (b->rigid) b->motion = std::make_unique<btDefaultMotionState>(start);
  btRigidBody::btRigidBodyConstructionInfo info(0, b->motion.get(), b->shape.get());
  info.m_startWorldTransform = start;
  b->body = std::make_unique<btRigidBody>(info);
  btRigidBody& rb = *b->body;
  rb.setWorldTransform(start);
  rb.setInterpolationWorldTransform(start);
  rb.setUserPointer(b.get());
  if (b->rigid) {
    rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    if (def.freeze_rotation) rb.setAngularFactor(0);
    if (b->kinematic)
      w.make_kinematic(*b);
    else
      w.make_dynamic(*b);
    w.apply_gravity(*b);
  }
  w.world.addRigidBody(&rb, b->group(), b->mask());
  w.slots[slot] = std::move(b);
  return w.slots[slot]->id;
}

void PhysicsWorld::remove(BodyId id) {
  Impl& w = *impl_;
  Impl::Body* b = w.find(id);
  if (!b) return;
  w.world.removeRigidBody(b->body.get());
  const uint64_t key = body_key(id);
  std::erase_if(w.touching, [key](const auto& p) { return p.first == key || p.second == key; });
  w.slots[id.slot].reset();
  ++w.generations[id.slot];
  w.free_slots.push_back(id.slot);
}

bool PhysicsWorld::contains(BodyId id) const { return impl_->find(id) != nullptr; }

void PhysicsWorld::set_pose(BodyId id, Vec3 position, Quat rotation) {
  Impl::Body* b = impl_->find(id);
  if (!b || !finite(position)) return;
  const btTransform t = make_transform(position, rotation);
  if (b->kinematic) {
    b->motion->setWorldTransform(t);  // read by the next step, which derives the velocity
    return;
  }
  teleport(id, position, rotation);
}

void PhysicsWorld::teleport(BodyId id, Vec3 position, Quat rotation) {
  Impl::Body* b = impl_->find(id);
  if (!b || !finite(position)) return;
  const btTransform t = make_transform(position, rotation);
  btRigidBody& rb = *b->body;
  rb.setWorldTransform(t);
  rb.setInterpolationWorldTransform(t);
  if (b->motion) b->motion->setWorldTransform(t);
  if (b->rigid && !b->kinematic) rb.activate(true);
  impl_->world.updateSingleAabb(&rb);
}

Pose PhysicsWorld::pose(BodyId id) const {
  const Impl::Body* b = impl_->find(id);
  if (!b) return {};
  btTransform t;
  if (b->kinematic)
    b->motion->getWorldTransform(t);
  else
    t = b->body->getWorldTransform();
  return {to_vec(t.getOrigin()), to_quat(t.getRotation())};
}

Vec3 PhysicsWorld::velocity(BodyId id) const {
  const Impl::Body* b = impl_->find(id);
  return b ? to_vec(b->body->getLinearVelocity()) : Vec3(0.0f);
}

void PhysicsWorld::set_velocity(BodyId id, Vec3 velocity) {
  Impl::Body* b = impl_->find(id);
  if (!b || !b->rigid || b->kinematic || !finite(velocity)) return;
  b->body->setLinearVelocity(to_bt(velocity));
  b->body->activate(true);
}

void PhysicsWorld::add_force(BodyId id, Vec3 force, ForceMode mode) {
  Impl::Body* b = impl_->find(id);
  if (!b || !b->rigid || b->kinematic || !finite(force)) return;
  // Bullet clears accumulated forces at the end of every step, so a continuous force acts
  // during the next step only, as wanted.
  if (mode == ForceMode::Continuous)
    b->body->applyCentralForce(to_bt(force));
  else
    b->body->applyCentralImpulse(to_bt(force));
  b->body->activate(true);
}

void PhysicsWorld::set_gravity(Vec3 gravity) {
  Impl& w = *impl_;
  if (!finite(gravity)) return;
  w.gravity = gravity;
  w.world.setGravity(to_bt(gravity));
  // Bullet's own setGravity skips sleeping bodies; we keep every body's gravity ourselves.
  for (auto& b : w.slots) {
    if (!b || !b->rigid) continue;
    w.apply_gravity(*b);
    if (!b->kinematic) b->body->activate(true);
  }
}

Vec3 PhysicsWorld::gravity() const { return impl_->gravity; }

void PhysicsWorld::set_use_gravity(BodyId id, bool use_gravity) {
  Impl::Body* b = impl_->find(id);
  if (!b || !b->rigid) return;
  b->use_gravity = use_gravity;
  impl_->apply_gravity(*b);
  if (!b->kinematic) b->body->activate(true);
}

void PhysicsWorld::set_mass(BodyId id, float mass) {
  Impl::Body* b = impl_->find(id);
  if (!b || !b->rigid || !(mass > 0) || !std::isfinite(mass)) return;
  b->mass = mass;
  if (b->kinematic) return;  // kept for when it turns dynamic
  btVector3 inertia(0, 0, 0);
  b->shape->calculateLocalInertia(mass, inertia);
  b->body->setMassProps(mass, inertia);
  b->body->updateInertiaTensor();
  impl_->apply_gravity(*b);
  b->body->activate(true);
}

void PhysicsWorld::set_kinematic(BodyId id, bool kinematic) {
  Impl& w = *impl_;
  Impl::Body* b = w.find(id);
  if (!b || !b->rigid || b->kinematic == kinematic) return;
  // Group, mask and Bullet's static/dynamic bookkeeping are fixed when a body is added.
  w.world.removeRigidBody(b->body.get());
  b->kinematic = kinematic;
  if (kinematic)
    w.make_kinematic(*b);
  else
    w.make_dynamic(*b);
  w.apply_gravity(*b);
  w.world.addRigidBody(b->body.get(), b->group(), b->mask());
}

bool PhysicsWorld::is_kinematic(BodyId id) const {
  const Impl::Body* b = impl_->find(id);
  return b && b->kinematic;
}

void PhysicsWorld::step(float dt) {
  Impl& w = *impl_;
  w.new_contacts.clear();
  if (!(dt > 0) || !std::isfinite(dt)) return;

  // Kinematic bodies that move further than their smallest half-size in one step could
  // pass through a thin body between two steps' contact checks: remember where they were.
  w.sweeps.clear();
  for (auto& b : w.slots) {
    if (!b || !b->kinematic || !b->convex) continue;
    btTransform to;
    b->motion->getWorldTransform(to);
    const btTransform& from = b->body->getWorldTransform();
    if ((to.getOrigin() - from.getOrigin()).length() > b->min_half) w.sweeps.push_back({b.get(), from, to});
  }

  w.world.stepSimulation(dt, 0);  // 0 sub-steps: exactly one internal step of dt

  // Flat, sorted lists throughout: a crowd of bodies keeps hundreds of pairs in touch.
  w.touches.clear();
  const int manifolds = w.dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = w.dispatcher.getManifoldByIndexInternal(i);
    if (m->getNumContacts() == 0) continue;
    const auto* a = static_cast<const Impl::Body*>(m->getBody0()->getUserPointer());
    const auto* b = static_cast<const Impl::Body*>(m->getBody1()->getUserPointer());
    if (!a || !b || (!a->rigid && !b->rigid)) continue;
    int deepest = 0;
    for (int p = 1; p < m->getNumContacts(); ++p)
      if (m->getContactPoint(p).getDistance() < m->getContactPoint(deepest).getDistance()) deepest = p;
    const btManifoldPoint& pt = m->getContactPoint(deepest);
    const KeyPair keys = ordered(body_key(a->id), body_key(b->id));
    // A manifold keeps points up to Bullet's breaking distance (0.02 world units) apart. A
    // touch begins at distance <= 0 and lasts while the manifold keeps a point, so a body
    // resting on the floor, hovering round distance 0 from step to step, touches once.
    if (pt.getDistance() > 0 && !std::binary_search(w.touching.begin(), w.touching.end(), keys)) continue;
    const Vec3 point = to_vec((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * btScalar(0.5));
    w.touches.push_back({keys, uint32_t(w.touches.size()), point});
  }
  // What the sweeps pass through counts with the pairs: kinematic bodies crossing one point
  // together would each pass through all the others, every step.
  for (const Impl::Sweep& sw : w.sweeps) {
    if (w.touches.size() >= 2 * kMaxLivePairs) {
      w.filter.full = true;
      break;
    }
    w.sweep_hits(sw);
  }

  std::sort(w.touches.begin(), w.touches.end(), [](const Impl::Touch& x, const Impl::Touch& y) {
    return std::tie(x.keys, x.seq) < std::tie(y.keys, y.seq);
  });
  w.now_touching.clear();
  w.fresh.clear();
  auto before = w.touching.begin();
  for (std::size_t i = 0; i < w.touches.size(); ++i) {
    const Impl::Touch& t = w.touches[i];
    if (i > 0 && w.touches[i - 1].keys == t.keys) continue;  // the first sighting speaks for the pair
    w.now_touching.push_back(t.keys);
    while (before != w.touching.end() && *before < t.keys) ++before;
    if (before != w.touching.end() && *before == t.keys) continue;
    const Impl::Body* a = w.slots[t.keys.first >> 32].get();
    const Impl::Body* b = w.slots[t.keys.second >> 32].get();
    w.fresh.push_back({std::min(a->user, b->user), std::max(a->user, b->user), t.keys, t.point});
  }
  std::sort(w.fresh.begin(), w.fresh.end(), [](const Impl::Fresh& x, const Impl::Fresh& y) {
    return std::tie(x.a_user, x.b_user, x.keys) < std::tie(y.a_user, y.b_user, y.keys);
  });
  for (const Impl::Fresh& f : w.fresh) w.new_contacts.push_back({f.a_user, f.b_user, f.point});
  w.touching.swap(w.now_touching);
}

const std::vector<ContactPair>& PhysicsWorld::new_contacts() const { return impl_->new_contacts; }

BodyHit PhysicsWorld::Impl::hit(const btCollisionObject* object, const btVector3& point, const btVector3& normal,
                                float distance) {
  const auto* body = static_cast<const Body*>(object->getUserPointer());
  BodyHit h;
  h.user = body ? body->user : 0;
  h.point = to_vec(point);
  h.normal = to_vec(normal.normalized());
  h.distance = distance;
  return h;
}

std::optional<BodyHit> PhysicsWorld::raycast(Vec3 origin, Vec3 dir, float max_distance, uint32_t layers) const {
  const float len = glm::length(dir);
  if (!finite(origin) || !(len > 0) || !std::isfinite(len) || !(max_distance > 0)) return std::nullopt;
  const Vec3 unit = dir / len;
  const btVector3 from = to_bt(origin);
  const float distance = std::min(max_distance, impl_->reach(from, 0));
  const btVector3 to = to_bt(origin + unit * distance);
  struct Closest : btCollisionWorld::ClosestRayResultCallback {
    using ClosestRayResultCallback::ClosestRayResultCallback;
    uint32_t layers = kAllLayers;
    bool needsCollision(btBroadphaseProxy* proxy) const override { return query_sees(proxy, layers); }
  } cb(from, to);
  cb.layers = layers;
  impl_->world.rayTest(from, to, cb);
  if (!cb.hasHit()) return std::nullopt;
  return Impl::hit(cb.m_collisionObject, cb.m_hitPointWorld, cb.m_hitNormalWorld, cb.m_closestHitFraction * distance);
}

std::optional<BodyHit> PhysicsWorld::spherecast(Vec3 origin, float radius, Vec3 dir, float max_distance,
                                                uint32_t layers) const {
  const float len = glm::length(dir);
  if (!finite(origin) || !(len > 0) || !std::isfinite(len) || !(max_distance > 0) || !(radius > 0) ||
      !std::isfinite(radius))
    return std::nullopt;
  const Vec3 unit = dir / len;
  const btVector3 from = to_bt(origin);
  const float distance = std::min(max_distance, impl_->reach(from, radius));
  const btVector3 to = to_bt(origin + unit * distance);
  btSphereShape sphere(radius);
  const btTransform start(btQuaternion::getIdentity(), from);

  // Like a ray, a sphere ignores what it starts inside. Bullet's sweep reports a collider the
  // sphere already overlaps at distance 0, which would pin a camera whose pivot sits inside
  // the character it follows in front of that pivot for good.
  struct Overlaps : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe = nullptr;
    uint32_t layers = kAllLayers;
    std::vector<const btCollisionObject*> found;
    bool needsCollision(btBroadphaseProxy* proxy) const override { return query_sees(proxy, layers); }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
      if (cp.getDistance() >= 0) return 0;
      const btCollisionObject* other =
          a->getCollisionObject() == probe ? b->getCollisionObject() : a->getCollisionObject();
      if (std::find(found.begin(), found.end(), other) == found.end()) found.push_back(other);
      return 0;
    }
  } overlaps;
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(start);
  overlaps.probe = &probe;
  overlaps.layers = layers;
  impl_->world.contactTest(&probe, overlaps);

  struct Closest : btCollisionWorld::ClosestConvexResultCallback {
    using ClosestConvexResultCallback::ClosestConvexResultCallback;
    const std::vector<const btCollisionObject*>* skip = nullptr;
    uint32_t layers = kAllLayers;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      if (std::find(skip->begin(), skip->end(), proxy->m_clientObject) != skip->end()) return false;
      return query_sees(proxy, layers);
    }
  } cb(from, to);
  cb.skip = &overlaps.found;
  cb.layers = layers;
  impl_->world.convexSweepTest(&sphere, start, btTransform(btQuaternion::getIdentity(), to), cb);
  if (!cb.hasHit()) return std::nullopt;
  return Impl::hit(cb.m_hitCollisionObject, cb.m_hitPointWorld, cb.m_hitNormalWorld,
                   cb.m_closestHitFraction * distance);
}

std::size_t PhysicsWorld::pair_count() const {
  return std::size_t(impl_->world.getPairCache()->getNumOverlappingPairs());
}
bool PhysicsWorld::pairs_were_full() const { return impl_->filter.full; }

std::size_t PhysicsWorld::body_count() const {
  std::size_t n = 0;
  for (const auto& b : impl_->slots) n += b != nullptr;
  return n;
}

}  // namespace dh::engine
