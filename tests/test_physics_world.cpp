// The physics backend against real Bullet: contact reporting, tunnelling, casts, forces,
// validation and determinism.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

#include "engine/physics/physics_world.h"

namespace dh::engine {
namespace {

constexpr float kStep = 0.02f;  // seconds, the game's fixed step
constexpr float kInf = std::numeric_limits<float>::infinity();

BodyDef box(Vec3 position, Vec3 half_extents, uint64_t user) {
  BodyDef d;
  d.shape.kind = ShapeDef::Kind::Box;
  d.shape.half_extents = half_extents;
  d.position = position;
  d.user = user;
  return d;
}

BodyDef sphere(Vec3 position, float radius, uint64_t user) {
  BodyDef d;
  d.shape.kind = ShapeDef::Kind::Sphere;
  d.shape.radius = radius;
  d.position = position;
  d.user = user;
  return d;
}

BodyDef dynamic(BodyDef d, float mass = 1) {
  d.rigid = true;
  d.mass = mass;
  return d;
}

BodyDef kinematic(BodyDef d) {
  d.rigid = true;
  d.kinematic = true;
  return d;
}

BodyDef floor_box(uint64_t user = 1) { return box({0, -0.5f, 0}, {20, 0.5f, 20}, user); }

const Quat kNoTurn{1, 0, 0, 0};

// Steps n times and returns every contact begun, in order.
std::vector<ContactPair> run(PhysicsWorld& world, int steps) {
  std::vector<ContactPair> all;
  for (int i = 0; i < steps; ++i) {
    world.step(kStep);
    const auto& c = world.new_contacts();
    all.insert(all.end(), c.begin(), c.end());
  }
  return all;
}

TEST(PhysicsWorld, ContactBeginsOnceWhileTouchingAndAgainAfterSeparating) {
  PhysicsWorld world;
  world.add(floor_box(1));
  const BodyId ball = world.add(dynamic(sphere({0, 2, 0}, 0.5f, 2)));

  // Six seconds: it lands, settles, and falls asleep on the floor (Bullet sleeps after
  // two seconds at rest), all as one touch.
  auto contacts = run(world, 300);
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].a, 1u);
  EXPECT_EQ(contacts[0].b, 2u);
  EXPECT_NEAR(contacts[0].point.y, 0.0f, 0.05f);
  EXPECT_NEAR(world.pose(ball).position.y, 0.5f, 0.05f);

  // Lifted off, it separates; landing again is a new touch.
  world.teleport(ball, {0, 3, 0}, kNoTurn);
  world.set_velocity(ball, {0, 0, 0});
  contacts = run(world, 200);
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].b, 2u);
}

TEST(PhysicsWorld, ContactsComeSortedByUsers) {
  PhysicsWorld world;
  world.add(floor_box(50));
  for (uint64_t user : {9u, 3u, 7u}) world.add(dynamic(sphere({float(user) * 2 - 10, 0.45f, 0}, 0.5f, user)));
  world.step(kStep);
  const auto& c = world.new_contacts();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].a, 3u);
  EXPECT_EQ(c[1].a, 7u);
  EXPECT_EQ(c[2].a, 9u);
  for (const auto& p : c) EXPECT_EQ(p.b, 50u);
}

// A kinematic sphere (a projectile) flown by set_pose through a body. Slow moves are caught
// by Bullet's own contact points; fast ones only by sweeping the move, because no stepped
// position overlaps the target.
struct FlyThrough {
  const char* name;
  bool target_kinematic;
  float radius;     // world units
  float per_step;   // world units moved per step
  float thickness;  // world units, along the flight
  float offset_z;   // how far beside the target's centre the sphere flies
  bool expect_touch;
};

void PrintTo(const FlyThrough& c, std::ostream* os) { *os << c.name; }

class KinematicFlight : public ::testing::TestWithParam<FlyThrough> {};

TEST_P(KinematicFlight, ReportsTheTouchOnce) {
  const FlyThrough& c = GetParam();
  PhysicsWorld world;
  BodyDef target = box({0, 1, 0}, {c.thickness / 2, 1, 0.5f}, 10);
  if (c.target_kinematic) target = kinematic(target);
  world.add(target);
  const float start = -6.5f;  // no stepped position of the fastest cases overlaps the box
  const BodyId shot = world.add(kinematic(sphere({start, 1, c.offset_z}, c.radius, 11)));

  std::vector<ContactPair> contacts;
  for (int i = 1; float(i) * c.per_step < 12; ++i) {
    world.set_pose(shot, {start + float(i) * c.per_step, 1, c.offset_z}, kNoTurn);
    world.step(kStep);
    contacts.insert(contacts.end(), world.new_contacts().begin(), world.new_contacts().end());
  }
  if (!c.expect_touch) {
    EXPECT_TRUE(contacts.empty());
    return;
  }
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].a, 10u);
  EXPECT_EQ(contacts[0].b, 11u);
  EXPECT_LE(std::abs(contacts[0].point.x), c.thickness / 2 + c.radius + 0.05f);
}

INSTANTIATE_TEST_SUITE_P(PhysicsWorld, KinematicFlight,
                         ::testing::Values(FlyThrough{"slow_into_kinematic", true, 0.1f, 0.1f, 0.6f, 0, true},
                                           FlyThrough{"slow_into_static", false, 0.1f, 0.1f, 0.6f, 0, true},
                                           // 40 world units per second at 50 steps per second through a 0.5 thick box.
                                           FlyThrough{"fast_through_kinematic", true, 0.3f, 0.8f, 0.5f, 0, true},
                                           FlyThrough{"fast_through_static", false, 0.3f, 0.8f, 0.5f, 0, true},
                                           // 150 world units per second: every stepped position is clear of the box.
                                           FlyThrough{"very_fast_through_kinematic", true, 0.2f, 3.0f, 0.5f, 0, true},
                                           FlyThrough{"very_fast_through_static", false, 0.2f, 3.0f, 0.1f, 0, true},
                                           FlyThrough{"very_fast_beside", false, 0.2f, 3.0f, 0.5f, 0.8f, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(PhysicsWorld, TeleportDoesNotSweep) {
  PhysicsWorld world;
  world.add(kinematic(box({0, 1, 0}, {0.25f, 1, 0.5f}, 10)));
  const BodyId shot = world.add(kinematic(sphere({-5, 1, 0}, 0.2f, 11)));
  world.step(kStep);
  world.teleport(shot, {5, 1, 0}, kNoTurn);
  world.step(kStep);
  EXPECT_TRUE(world.new_contacts().empty());
  EXPECT_EQ(world.velocity(shot), Vec3(0.0f));
  // A move does sweep, and gives the velocity it implies.
  world.set_pose(shot, {-5, 1, 0}, kNoTurn);
  world.step(kStep);
  ASSERT_EQ(world.new_contacts().size(), 1u);
  EXPECT_NEAR(world.velocity(shot).x, -10 / kStep, 1.0f);
}

TEST(PhysicsWorld, KinematicTouchesStaticAndDynamic) {
  // A zombie standing on the floor touches it; walking into the survivor touches it.
  PhysicsWorld world;
  world.add(floor_box(1));
  BodyDef zombie = kinematic(box({0, 0.9f, 0}, {0.4f, 0.9f, 0.4f}, 2));
  const BodyId z = world.add(zombie);
  BodyDef survivor = dynamic(box({3, 0.9f, 0}, {0.4f, 0.9f, 0.4f}, 3));
  survivor.freeze_rotation = true;
  world.add(survivor);
  std::vector<ContactPair> contacts = run(world, 5);
  ASSERT_EQ(contacts.size(), 2u);  // floor-zombie and floor-survivor
  EXPECT_EQ(contacts[0].a, 1u);
  EXPECT_EQ(contacts[0].b, 2u);
  EXPECT_EQ(contacts[1].b, 3u);
  bool met = false;
  for (int i = 1; i <= 60 && !met; ++i) {
    world.set_pose(z, {float(i) * 0.05f, 0.9f, 0}, kNoTurn);
    world.step(kStep);
    for (const auto& c : world.new_contacts()) met |= c.a == 2 && c.b == 3;
  }
  EXPECT_TRUE(met);
}

TEST(PhysicsWorld, RemovingABodyForgetsItsPairs) {
  PhysicsWorld world;
  world.add(floor_box(1));
  BodyId ball = world.add(dynamic(sphere({0, 0.5f, 0}, 0.5f, 2)));
  ASSERT_EQ(run(world, 10).size(), 1u);
  world.remove(ball);
  EXPECT_FALSE(world.contains(ball));
  world.set_pose(ball, {0, 9, 0}, kNoTurn);  // a stale handle is ignored
  EXPECT_TRUE(run(world, 5).empty());
  // The same object back in the same place is a new touch.
  ball = world.add(dynamic(sphere({0, 0.5f, 0}, 0.5f, 2)));
  EXPECT_EQ(run(world, 5).size(), 1u);
  EXPECT_EQ(world.body_count(), 2u);
}

struct RayCase {
  const char* name;
  Vec3 origin, dir;
  float max_distance;
  float sphere_radius;  // 0: a ray
  bool hit;
  uint64_t user;
  float distance;
  bool square_on = true;    // struck face-first: the normal faces straight back along the cast
  float tolerance = 0.01f;  // world units; Bullet's convex cast is looser on edges
};

void PrintTo(const RayCase& c, std::ostream* os) { *os << c.name; }

class Casts : public ::testing::TestWithParam<RayCase> {};

TEST_P(Casts, FindTheFirstBody) {
  const RayCase& c = GetParam();
  PhysicsWorld world;
  world.add(box({10, 0, 0}, {1, 1, 1}, 5));
  world.add(box({20, 0, 0}, {1, 1, 1}, 6));    // behind the first
  world.add(box({0, 0, 3000}, {1, 1, 1}, 7));  // far away: only an unlimited cast reaches it
  const auto hit = c.sphere_radius > 0 ? world.spherecast(c.origin, c.sphere_radius, c.dir, c.max_distance)
                                       : world.raycast(c.origin, c.dir, c.max_distance);
  ASSERT_EQ(hit.has_value(), c.hit);
  if (!c.hit) return;
  EXPECT_EQ(hit->user, c.user);
  EXPECT_NEAR(hit->distance, c.distance, c.tolerance);
  const Vec3 unit = glm::normalize(c.dir);
  EXPECT_NEAR(glm::length(hit->normal), 1.0f, 1e-4f);
  if (!c.square_on) return;
  EXPECT_NEAR(glm::dot(hit->normal, unit), -1.0f, 1e-3f);
  // The hit point lies on the struck face, one radius ahead of the sphere's centre.
  const Vec3 centre = c.origin + unit * hit->distance;
  EXPECT_NEAR(glm::length(hit->point - (centre + unit * c.sphere_radius)), 0.0f, 0.02f);
}

INSTANTIATE_TEST_SUITE_P(
    PhysicsWorld, Casts,
    ::testing::Values(RayCase{"ray_hits", {0, 0, 0}, {1, 0, 0}, 100, 0, true, 5, 9},
                      RayCase{"ray_unnormalised_dir", {0, 0.5f, 0}, {7, 0, 0}, 100, 0, true, 5, 9},
                      RayCase{"ray_too_short", {0, 0, 0}, {1, 0, 0}, 8.5f, 0, false, 0, 0},
                      RayCase{"ray_unlimited", {0, 0, 0}, {1, 0, 0}, kInf, 0, true, 5, 9},
                      RayCase{"ray_unlimited_far", {0, 0, 0}, {0, 0, 2}, kInf, 0, true, 7, 2999},
                      RayCase{"ray_misses", {0, 0, 0}, {0, 1, 0}, kInf, 0, false, 0, 0},
                      RayCase{"ray_backwards", {0, 0, 0}, {-1, 0, 0}, kInf, 0, false, 0, 0},
                      RayCase{"ray_zero_dir", {0, 0, 0}, {0, 0, 0}, kInf, 0, false, 0, 0},
                      RayCase{"sphere_hits", {0, 0, 0}, {1, 0, 0}, 100, 0.5f, true, 5, 8.5f},
                      RayCase{"sphere_unlimited", {0, 0, 0}, {3, 0, 0}, kInf, 0.5f, true, 5, 8.5f},
                      // A sphere grazing past a ray's miss: its edge catches the box's top.
                      RayCase{
                          "sphere_wide_catches_edge", {0, 1.4f, 0}, {1, 0, 0}, 100, 0.5f, true, 5, 8.7f, false, 0.05f},
                      RayCase{"sphere_too_short", {0, 0, 0}, {1, 0, 0}, 8.4f, 0.5f, false, 0, 0},
                      RayCase{"sphere_unlimited_far", {0, 0, 0}, {0, 0, 1}, kInf, 0.5f, true, 7, 2998.5f}),
    [](const auto& p) { return std::string(p.param.name); });

// A survivor's capsule round the origin and a wall beyond it: a cast that starts inside the
// capsule (or, for a sphere, overlapping it) passes out of it and meets the wall, as a camera
// looking past the character it follows needs; one that starts outside still meets it.
TEST(PhysicsWorld, CastsIgnoreABodyTheyStartInside) {
  struct Case {
    const char* name;
    Vec3 origin;
    float sphere_radius;  // 0: a ray
    uint64_t user;
    float distance;  // world units
  };
  const Case cases[] = {
      {"ray from inside", {0, 0.2f, 0}, 0, 9, 4.9f},
      {"sphere from the centre", {0, 0, 0}, 0.3f, 9, 4.6f},
      {"sphere from inside", {0, 0.2f, 0.1f}, 0.3f, 9, 4.7f},
      {"sphere from inside a cap", {0, 0.8f, 0}, 0.3f, 9, 4.6f},
      {"sphere overlapping, centre outside", {0, 0.2f, -0.6f}, 0.3f, 9, 4.0f},
      {"sphere from outside", {0, 0.5f, 3}, 0.3f, 3, 2.2f},
      {"ray from outside", {0, 0.5f, 3}, 0, 3, 2.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsWorld world;
    BodyDef pill;
    pill.shape.kind = ShapeDef::Kind::Capsule;
    pill.shape.radius = 0.5f;
    pill.shape.height = 2;
    pill.user = 3;
    world.add(kinematic(pill));
    world.add(box({0, 0, -5}, {3, 3, 0.1f}, 9));  // its face at z = -4.9
    world.step(kStep);
    const Vec3 dir{0, 0, -1};
    const auto hit = c.sphere_radius > 0 ? world.spherecast(c.origin, c.sphere_radius, dir, kInf)
                                         : world.raycast(c.origin, dir, kInf);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->user, c.user);
    EXPECT_NEAR(hit->distance, c.distance, 0.01f);
  }
}

// Where a body's rotation, scale and shape offset put its surface, seen by a ray along +x
// from x = -10 and one along +z from z = -10.
TEST(PhysicsWorld, RotationScaleAndOffsetPlaceTheShape) {
  struct Case {
    const char* name;
    BodyDef def;
    float along_x, along_z;  // hit distances, world units
  };
  BodyDef plain = box({0, 0, 0}, {2, 0.5f, 0.5f}, 1);
  BodyDef turned = plain;
  turned.rotation = glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0));  // long side along z
  BodyDef scaled = plain;
  scaled.scale = {2, 1, 3};
  BodyDef offset = plain;
  offset.shape.center = {1, 0, 0};
  BodyDef offset_turned = offset;
  offset_turned.rotation = turned.rotation;  // the offset turns with the body: now along -z
  BodyDef ball = sphere({0, 0, 0}, 1, 1);
  ball.scale = {1, 3, 2};  // a sphere takes the largest axis
  BodyDef pill;
  pill.shape.kind = ShapeDef::Kind::Capsule;
  pill.shape.radius = 0.5f;
  pill.shape.height = 4;  // upright, so the rays meet its side
  const Case cases[] = {{"plain", plain, 8, 9.5f},
                        {"turned", turned, 9.5f, 8},
                        {"scaled", scaled, 6, 8.5f},
                        {"offset", offset, 9, 9.5f},
                        {"offset_turned", offset_turned, 9.5f, 7},
                        {"sphere", ball, 7, 7},
                        {"capsule", pill, 9.5f, 9.5f}};
  for (const Case& c : cases) {
    PhysicsWorld world;
    ASSERT_TRUE(world.add(c.def).valid()) << c.name;
    const auto x = world.raycast({-10, 0, 0}, {1, 0, 0}, kInf);
    const auto z = world.raycast({0, 0, -10}, {0, 0, 1}, kInf);
    ASSERT_TRUE(x && z) << c.name;
    // Rounded shapes go through Bullet's iterative convex cast: a few thousandths.
    EXPECT_NEAR(x->distance, c.along_x, 5e-3f) << c.name;
    EXPECT_NEAR(z->distance, c.along_z, 5e-3f) << c.name;
    const Pose p = world.pose(world.add(c.def));
    EXPECT_NEAR(std::abs(glm::dot(p.rotation, c.def.rotation)), 1.0f, 1e-6f) << c.name;
  }
}

TEST(PhysicsWorld, ForcesAndImpulses) {
  PhysicsWorld world;
  BodyDef def = dynamic(sphere({0, 5, 0}, 0.5f, 1), 2);
  def.use_gravity = false;
  const BodyId b = world.add(def);

  // 10 N on 2 kg for one 0.02 s step: 0.1 world units per second, then no more.
  world.add_force(b, {10, 0, 0}, ForceMode::Continuous);
  world.step(kStep);
  EXPECT_NEAR(world.velocity(b).x, 0.1f, 1e-5f);
  world.step(kStep);
  EXPECT_NEAR(world.velocity(b).x, 0.1f, 1e-5f);

  // An impulse of 4 on 2 kg changes the velocity by 2 at once, before any step.
  world.add_force(b, {0, 0, 4}, ForceMode::Impulse);
  EXPECT_NEAR(world.velocity(b).z, 2.0f, 1e-5f);

  world.set_mass(b, 4);
  world.add_force(b, {0, 0, 4}, ForceMode::Impulse);
  EXPECT_NEAR(world.velocity(b).z, 3.0f, 1e-5f);
}

TEST(PhysicsWorld, GravityReachesSleepingBodiesAndHonoursTheBodyFlag) {
  PhysicsWorld world;
  world.add(floor_box(1));
  const BodyId resting = world.add(dynamic(sphere({-2, 0.5f, 0}, 0.5f, 2)));
  BodyDef floating = dynamic(sphere({2, 5, 0}, 0.5f, 3));
  floating.use_gravity = false;
  const BodyId hovering = world.add(floating);
  run(world, 200);  // four seconds: the resting ball falls asleep
  EXPECT_NEAR(world.pose(hovering).position.y, 5.0f, 1e-6f);

  world.set_gravity({0, 10, 0});  // upward: the sleeping ball must leave the floor
  run(world, 50);
  EXPECT_GT(world.pose(resting).position.y, 2.0f);
  EXPECT_NEAR(world.pose(hovering).position.y, 5.0f, 1e-6f);

  world.set_use_gravity(hovering, true);
  run(world, 50);
  EXPECT_GT(world.pose(hovering).position.y, 6.0f);
}

TEST(PhysicsWorld, SwitchingToKinematicStopsSimulation) {
  PhysicsWorld world;
  const BodyId b = world.add(dynamic(sphere({0, 5, 0}, 0.5f, 1)));
  run(world, 10);
  const float y = world.pose(b).position.y;
  EXPECT_LT(y, 5.0f);
  world.set_kinematic(b, true);
  EXPECT_TRUE(world.is_kinematic(b));
  run(world, 10);
  EXPECT_EQ(world.pose(b).position.y, y);
  world.set_pose(b, {1, y, 0}, kNoTurn);
  EXPECT_EQ(world.pose(b).position.x, 1.0f);  // the target, reached by the next step
  world.step(kStep);
  EXPECT_NEAR(world.velocity(b).x, 1 / kStep, 0.01f);
  world.set_kinematic(b, false);
  run(world, 10);
  EXPECT_LT(world.pose(b).position.y, y);
}

TEST(PhysicsWorld, FastDynamicBodyDoesNotTunnel) {
  PhysicsWorld world;
  world.add(box({5, 0, 0}, {0.1f, 2, 2}, 1));  // a wall 0.2 thick
  BodyDef def = dynamic(sphere({0, 0, 0}, 0.25f, 2));
  def.use_gravity = false;
  const BodyId ball = world.add(def);
  world.set_velocity(ball, {150, 0, 0});  // 3 world units per step
  const auto contacts = run(world, 10);
  EXPECT_LT(world.pose(ball).position.x, 5.0f);
  ASSERT_FALSE(contacts.empty());
  EXPECT_EQ(contacts[0].a, 1u);
}

TEST(PhysicsWorld, SameCallsGiveTheSameResultsBitForBit) {
  auto simulate = [] {
    PhysicsWorld world;
    world.add(floor_box(1));
    std::vector<BodyId> bodies;
    for (int i = 0; i < 12; ++i) {
      const float f = float(i);
      BodyDef d = dynamic(i % 2 ? sphere({0.3f * f - 1.5f, 1.0f + f, 0.1f * f}, 0.4f, 10 + i)
                                : box({0.2f * f - 1, 1.0f + f, -0.1f * f}, {0.3f, 0.4f, 0.5f}, 10 + i));
      d.rotation = glm::angleAxis(0.3f * f, glm::normalize(Vec3(1, 2, 3)));
      bodies.push_back(world.add(d));
    }
    const BodyId shot = world.add(kinematic(sphere({-8, 0.5f, 0}, 0.2f, 99)));
    std::vector<float> trace;
    std::vector<uint64_t> pairs;
    for (int s = 0; s < 150; ++s) {
      world.set_pose(shot, {-8 + 0.5f * float(s), 0.5f, 0}, kNoTurn);
      if (s == 40) world.add_force(bodies[3], {0, 200, 0}, ForceMode::Impulse);
      world.step(kStep);
      for (const auto& c : world.new_contacts()) {
        pairs.push_back(c.a);
        pairs.push_back(c.b);
        trace.insert(trace.end(), {c.point.x, c.point.y, c.point.z});
      }
    }
    for (BodyId b : bodies) {
      const Pose p = world.pose(b);
      trace.insert(trace.end(),
                   {p.position.x, p.position.y, p.position.z, p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w});
    }
    return std::make_pair(trace, pairs);
  };
  const auto first = simulate();
  const auto second = simulate();
  EXPECT_GT(first.second.size(), 20u);
  ASSERT_EQ(first.first.size(), second.first.size());
  EXPECT_EQ(std::memcmp(first.first.data(), second.first.data(), first.first.size() * sizeof(float)), 0);
  EXPECT_EQ(first.second, second.second);
}

TEST(PhysicsWorld, StaticMeshCollider) {
  PhysicsWorld world;
  BodyDef ground;
  ground.shape.kind = ShapeDef::Kind::Mesh;
  ground.shape.vertices = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
  ground.shape.indices = {0, 1, 2, 0, 2, 3};
  ground.user = 1;
  ASSERT_TRUE(world.add(ground).valid());
  const BodyId ball = world.add(dynamic(sphere({0, 2, 0}, 0.5f, 2)));
  EXPECT_EQ(run(world, 100).size(), 1u);
  EXPECT_NEAR(world.pose(ball).position.y, 0.5f, 0.05f);
  const auto hit = world.raycast({3, 5, 3}, {0, -1, 0}, kInf);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->distance, 5.0f, 1e-3f);
}

struct BadDef {
  const char* name;
  void (*spoil)(BodyDef&);
  const char* field;
};

void PrintTo(const BadDef& c, std::ostream* os) { *os << c.name; }

class Validation : public ::testing::TestWithParam<BadDef> {};

TEST_P(Validation, NamesTheBadField) {
  BodyDef def = dynamic(box({0, 0, 0}, {1, 1, 1}, 1));
  ASSERT_TRUE(validate(def).ok());
  GetParam().spoil(def);
  const Problem problem = validate(def);
  EXPECT_EQ(problem.field, GetParam().field) << problem.message;
  EXPECT_FALSE(problem.message.empty());
  PhysicsWorld world;
  EXPECT_FALSE(world.add(def).valid());
  EXPECT_EQ(world.body_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    PhysicsWorld, Validation,
    ::testing::Values(BadDef{"negative_mass", [](BodyDef& d) { d.mass = -1; }, "mass"},
                      BadDef{"zero_mass", [](BodyDef& d) { d.mass = 0; }, "mass"},
                      BadDef{"flat_box", [](BodyDef& d) { d.shape.half_extents.y = 0; }, "shape.half_extents"},
                      BadDef{"zero_radius",
                             [](BodyDef& d) {
                               d.shape.kind = ShapeDef::Kind::Sphere;
                               d.shape.radius = 0;
                             },
                             "shape.radius"},
                      BadDef{"negative_capsule_radius",
                             [](BodyDef& d) {
                               d.shape.kind = ShapeDef::Kind::Capsule;
                               d.shape.radius = -0.5f;
                             },
                             "shape.radius"},
                      BadDef{"zero_capsule_height",
                             [](BodyDef& d) {
                               d.shape.kind = ShapeDef::Kind::Capsule;
                               d.shape.height = 0;
                             },
                             "shape.height"},
                      BadDef{"mesh_without_triangles",
                             [](BodyDef& d) {
                               d.rigid = false;
                               d.shape.kind = ShapeDef::Kind::Mesh;
                               d.shape.vertices = {{0, 0, 0}, {1, 0, 0}};
                             },
                             "shape.indices"},
                      BadDef{"mesh_index_out_of_range",
                             [](BodyDef& d) {
                               d.rigid = false;
                               d.shape.kind = ShapeDef::Kind::Mesh;
                               d.shape.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
                               d.shape.indices = {0, 1, 3};
                             },
                             "shape.indices"},
                      BadDef{"rigid_mesh",
                             [](BodyDef& d) {
                               d.shape.kind = ShapeDef::Kind::Mesh;
                               d.shape.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
                               d.shape.indices = {0, 1, 2};
                             },
                             "shape.kind"},
                      BadDef{"zero_scale", [](BodyDef& d) { d.scale.z = 0; }, "scale"},
                      BadDef{"nan_position", [](BodyDef& d) { d.position.x = std::nanf(""); }, "position"},
                      BadDef{"zero_rotation", [](BodyDef& d) { d.rotation = Quat(0, 0, 0, 0); }, "rotation"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PhysicsWorld, StaticColliderIgnoresMass) {
  BodyDef wall = box({0, 0, 0}, {1, 1, 1}, 1);
  wall.mass = -5;  // unused by a plain collider
  EXPECT_TRUE(validate(wall).ok());
}

}  // namespace
}  // namespace dh::engine
