// Physics and navigation as scenes use them: components on objects, contacts delivered to
// both sides, queries, agents walking the navmesh, and the load errors for bad settings.

#include <gtest/gtest.h>

#include "platform/catalogue.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/time.h"
#include "support.h"

namespace {

using nlohmann::json;

// Shared by the tests built on the Physics fixture, because the components that write to it are
// made from scene JSON and a test holds no pointer to them. Repeats are kept, so a contact
// delivered twice shows up as a count of 2.
std::vector<std::string> g_contacts;

// Records contacts as "me<-other".
class Touchy : public dh::Component {
 public:
  // The receiver's own name comes first, so one collision between two objects that both carry this
  // component leaves two different entries, one per side.
  void contact_began(const dh::Contact& c) override { g_contacts.push_back(object().name() + "<-" + c.other_name); }
  static void describe(dh::ComponentDef<Touchy>&) {}
};

// Moves its object along +x at a speed every tick (game code moving a kinematic body).
class Mover : public dh::Component {
 public:
  float speed = 0;
  // Scaling by the frame's delta makes speed units per second: at 40 with a 0.02 s step the object
  // moves 0.8.
  void tick() override { object().move({speed * dh::time::delta(), 0, 0}); }
  static void describe(dh::ComponentDef<Mover>& d) { d.field("speed", &Mover::speed); }
};

// gtest builds a new fixture for each test, so every test starts with its own world and an empty
// contact list. The catalogue is reached through a global call and keeps its entries between
// tests.
struct Physics : ::testing::Test {
  test::Bare bare;
  Physics() {
    // Registers on the first construction only; later fixtures find Touchy and skip both adds. One
    // lookup covers the pair because they are added together. This has to happen before a test
    // loads a scene that names either type.
    if (!dh::catalogue().find("Touchy")) {
      dh::catalogue().add<Touchy>("Touchy");
      dh::catalogue().add<Mover>("Mover");
    }
    g_contacts.clear();
  }
  // Builds an object whose size is given in full side lengths, with position at the centre. Extra
  // must be an array of components: the loop appends its elements, and a bare JSON object would
  // have its values appended instead.
  static json box(const std::string& name, json pos, json size, json extra = json::array()) {
    json comps = {{{"type", "Collider"}, {"shape", "box"}, {"size", size}}, {{"type", "Touchy"}}};
    for (auto& e : extra) comps.push_back(e);
    return {{"name", name}, {"position", pos}, {"components", comps}};
  }
  // Matches whole entries, so the order of the names matters: "Ball<-Floor" does not count
  // "Floor<-Ball".
  size_t count(const std::string& s) const { return size_t(std::count(g_contacts.begin(), g_contacts.end(), s)); }
};

TEST_F(Physics, ADroppedBallTellsBothSidesOnceAndItsObjectFollowsTheBody) {
  // The floor is 1 thick and centred at y = -0.5, so its top is at 0. The ball starts 2 up and
  // comes to rest with its centre one radius above that, at 0.5.
  bare.load({{"objects",
              {box("Floor", {0, -0.5, 0}, {20, 1, 20}),
               {{"name", "Ball"},
                {"position", {0, 2, 0}},
                {"components",
                 {{{"type", "Collider"}, {"shape", "sphere"}, {"radius", 0.5}},
                  {{"type", "RigidBody"}},
                  {{"type", "Touchy"}}}}}}}});
  bare.step(120);
  // Exactly one, although the ball goes on lying on the floor: a lasting contact must not begin
  // again on later steps.
  EXPECT_EQ(count("Ball<-Floor"), 1u);
  EXPECT_EQ(count("Floor<-Ball"), 1u);
  EXPECT_NEAR(bare.world->resolve("Ball")->world_position().y, 0.5, 0.05) << "rests on the floor";
}

TEST_F(Physics, AFastKinematicProjectileHitsAThinKinematicFighter) {
  // 0.3 radius at 40 units/s moves 0.8 per 0.02 s step: more than the 0.5-thick target.
  json kinematic = {{"type", "RigidBody"}, {"kinematic", true}};
  // Neither body is dynamic, so the solver pushes neither and the orb passes on through. Bullet by
  // default leaves out pairs where both bodies are static or kinematic, so this contact depends on
  // the engine asking for it.
  bare.load({{"objects",
              {box("Fighter", {10, 0, 0}, {0.5, 2, 1}, {kinematic}),
               {{"name", "Orb"},
                {"position", {0, 0, 0}},
                {"components",
                 {{{"type", "Collider"}, {"shape", "sphere"}, {"radius", 0.3}},
                  kinematic,
                  {{"type", "Mover"}, {"speed", 40}},
                  {{"type", "Touchy"}}}}}}}});
  // Sixty steps of 0.8 carry the orb 48 units, well past the fighter at x = 10, so the whole
  // crossing falls within the run.
  bare.step(60, 0.02f);
  EXPECT_EQ(count("Orb<-Fighter"), 1u);
  EXPECT_EQ(count("Fighter<-Orb"), 1u);
}

TEST_F(Physics, RaysAndSphereCastsFindTheFirstColliderWithoutALengthLimit) {
  bare.load({{"objects", {box("Near", {0, 0, 5}, {1, 1, 1}), box("Far", {0, 0, 500}, {1, 1, 1})}}});
  bare.step(1, 0.02f);
  auto hit = dh::physics::raycast({0, 0, 0}, {0, 0, 1});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object->name(), "Near");
  EXPECT_NEAR(hit->distance, 4.5, 1e-3);
  // Starts beyond Near's back face at z = 5.5, so the next surface is Far's front at 499.5, which
  // is 493.5 units away.
  auto far = dh::physics::raycast({0, 0, 6}, {0, 0, 1});
  ASSERT_TRUE(far) << "no length limit";
  EXPECT_EQ(far->object->name(), "Far");
  EXPECT_FALSE(dh::physics::raycast({0, 0, 0}, {0, 0, 1}, 3.0f)) << "short of Near";
  EXPECT_FALSE(dh::physics::raycast({0, 5, 0}, {0, 0, 1}));
  // The sphere's lowest point runs at y = 0.4, just under the box's top at 0.5. It meets the top
  // front edge 0.4 below its centre, so the centre stops sqrt(0.25 - 0.16) = 0.3 short of the
  // face, after about 4.2 units.
  auto sphere = dh::physics::spherecast({0, 0.9f, 0}, 0.5f, {0, 0, 1});
  ASSERT_TRUE(sphere) << "a sphere grazing the box's top catches it where a ray would miss";
  EXPECT_EQ(sphere->object->name(), "Near");
  EXPECT_LT(sphere->distance, 4.5f);
}

TEST_F(Physics, AnAgentWalksRoundAWallToItsDestination) {
  json floor = {{"name", "Floor"},
                {"position", {0, -0.5, 0}},
                {"components", {{{"type", "Collider"}, {"size", {30, 1, 30}}, {"walkable", true}}}}};
  // Spans x from -6 to 6 across the straight line from start to goal. The floor reaches 15 either
  // way, which leaves room to pass at both ends.
  json wall = {{"name", "Wall"},
               {"position", {0, 1, 0}},
               {"components", {{{"type", "Collider"}, {"size", {12, 2, 1}}, {"obstacle", true}}}}};
  json agent = {{"name", "Walker"},
                {"position", {0, 0, -6}},
                {"components", {{{"type", "NavAgent"}, {"speed", 4}, {"radius", 0.4}, {"height", 1.8}}}}};
  // An empty navmesh object is enough to ask for a mesh; its settings then take their defaults.
  bare.world->load_scene_json({{"settings", {{"navmesh", json::object()}}}, {"objects", {floor, wall, agent}}},
                              "/tmp/dh_test_walk.json");
  auto* a = bare.world->resolve("Walker")->find<dh::NavAgent>();
  a->set_destination({0, 0, 6});
  float widest = 0;
  // Steps one at a time to sample the detour, since the end position alone could not tell a walk
  // round the wall from one through it. The absolute value accepts either end, as both routes are
  // equally long.
  for (int i = 0; i < 600; ++i) {
    bare.step(1);
    widest = std::max(widest, std::abs(a->object().world_position().x));
  }
  const dh::Vec3 p = a->object().world_position();
  EXPECT_NEAR(p.z, 6, 0.3);
  EXPECT_NEAR(p.x, 0, 0.3);
  EXPECT_NEAR(p.y, 0, 0.05) << "on the floor's top, not on the navmesh's rounded-up cells above it";
  EXPECT_GT(widest, 5.5f) << "it went round the end of the wall, not through it";
  // Arriving does not clear the destination; code that waits for an agent to arrive cannot use
  // this flag for it.
  EXPECT_TRUE(a->has_destination());
}

TEST_F(Physics, OutOfRangeSettingsAreRefusedAtLoadNamingObjectAndField) {
  // One refused scene and the start of the error it must give. Position and scale limits apply to
  // world values: a child at 1e5 under a parent scaled by 1e5 lands at 1e10, past the limit of
  // 1e6, though neither number alone exceeds it.
  struct Case {
    const char* what;
    json scene;
    const char* message;
  } cases[] = {
      {"negative mass",
       {{"objects",
         {{{"name", "Crate"}, {"components", {{{"type", "Collider"}}, {{"type", "RigidBody"}, {"mass", -1}}}}}}}},
       "test.json: object 'Crate': field 'RigidBody.mass': must be from 0.001 to 1000000 (kilograms)"},
      // Finite but past what the solver's sums keep finite: positions became NaN.
      {"a mass of 1e-38",
       {{"objects",
         {{{"name", "Crate"}, {"components", {{{"type", "Collider"}}, {{"type", "RigidBody"}, {"mass", 1e-38}}}}}}}},
       "test.json: object 'Crate': field 'RigidBody.mass': must be from 0.001 to 1000000 (kilograms)"},
      {"a mass of 3e38",
       {{"objects",
         {{{"name", "Crate"}, {"components", {{{"type", "Collider"}}, {{"type", "RigidBody"}, {"mass", 3e38}}}}}}}},
       "test.json: object 'Crate': field 'RigidBody.mass': must be from 0.001 to 1000000 (kilograms)"},
      {"a gravity scale of 1e30",
       {{"objects",
         {{{"name", "Crate"},
           {"components", {{{"type", "Collider"}}, {{"type", "RigidBody"}, {"gravity_scale", 1e30}}}}}}}},
       "test.json: object 'Crate': field 'RigidBody.gravity_scale': must be from -100 to 100"},
      {"a child placed past the world through its parents' scales",
       {{"objects",
         {{{"name", "Big"},
           {"scale", {1e5, 1, 1}},
           {"children", {{{"name", "Far"}, {"position", {1e5, 0, 0}}, {"components", {{{"type", "Collider"}}}}}}}}}}},
       "test.json: object 'Big/Far': field 'position': its world position is beyond 1000000 world units"},
      {"a scale past the world",
       {{"objects", {{{"name", "Huge"}, {"scale", {1e7, 1, 1}}}}}},
       "test.json: object 'Huge': field 'scale': its world scale is beyond 1000000"},
      {"zero-size box",
       {{"objects", {{{"name", "Wall"}, {"components", {{{"type", "Collider"}, {"size", {1, 0, 1}}}}}}}}},
       "test.json: object 'Wall': field 'Collider.size': every side must be above 0"},
      {"zero radius",
       {{"objects",
         {{{"name", "Ball"}, {"components", {{{"type", "Collider"}, {"shape", "sphere"}, {"radius", 0}}}}}}}},
       "test.json: object 'Ball': field 'Collider.radius': must be above 0"},
      // A mesh is static scenery only; on a body it once loaded and quietly got no physics.
      {"mesh on a kinematic body",
       {{"objects",
         {{{"name", "Lift"},
           {"components",
            {{{"type", "Collider"}, {"shape", "mesh"}}, {{"type", "RigidBody"}, {"kinematic", true}}}}}}}},
       "test.json: object 'Lift': field 'Collider.shape': a mesh is static scenery only"},
      {"mesh on a dynamic body",
       {{"objects",
         {{{"name", "Rock"}, {"components", {{{"type", "Collider"}, {"shape", "mesh"}}, {{"type", "RigidBody"}}}}}}}},
       "test.json: object 'Rock': field 'Collider.shape': a mesh is static scenery only"},
      {"flattened by its object's scale",
       {{"objects", {{{"name", "Sheet"}, {"scale", {1, 0, 1}}, {"components", {{{"type", "Collider"}}}}}}}},
       "test.json: object 'Sheet': field 'Collider': the object's scale makes the shape empty"},
      {"unknown shape",
       {{"objects", {{{"name", "Blob"}, {"components", {{{"type", "Collider"}, {"shape", "blob"}}}}}}}},
       "test.json: object 'Blob': field 'Collider.shape': expected one of \"box\", \"sphere\", \"capsule\" or "
       "\"mesh\", "
       "got \"blob\""},
      {"navmesh setting out of range",
       {{"settings", {{"navmesh", {{"cell_size", -1}}}}}, {"objects", json::array()}},
       "test.json: field 'settings.navmesh'"},
      {"nothing to walk on",
       {{"settings", {{"navmesh", json::object()}}}, {"objects", json::array()}},
       "test.json: field 'settings.navmesh': the navmesh cannot be built"},
  };
  // The same world takes all the scenes in turn, so a refused load must leave it able to take the
  // next one.
  for (const auto& c : cases) {
    try {
      bare.load(c.scene);
      // Reached only when the load did not throw. It records a failure without ending the test, so
      // the remaining cases still run.
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const dh::engine::LoadError& e) {
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test. Messages may carry further detail after the expected part.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.what << ": " << e.what();
    }
  }
}

TEST_F(Physics, BoxesInTwoDimensionsContainPointsInsideTheirRectangle) {
  // The object's scale stretches the 1 by 2 rectangle to 2 by 2 around (2, 1), covering x from 1
  // to 3 and y from 0 to 2. Unscaled, the right edge would be at 2.5 and the point at 2.99 would
  // fall outside.
  bare.load({{"objects",
              {{{"name", "Arrow"},
                {"position", {2, 1, 5}},
                {"scale", {2, 1, 1}},
                {"components", {{{"type", "Collider2D"}, {"size", {1, 2}}}}}}}}});
  auto* b = bare.world->resolve("Arrow")->find<dh::Collider2D>();
  EXPECT_TRUE(b->contains(2, 1));
  EXPECT_TRUE(b->contains(2.99f, 1.99f));
  EXPECT_FALSE(b->contains(3.01f, 1));
  EXPECT_FALSE(b->contains(2, -0.01f));
}

}  // namespace

namespace {

// A body the solver can no longer place (a mass of 1e-38 kg, set here past the load's checks
// as the inspector can) once put NaN into the dump and every body it touched. It is
// reported and removed; the rest of the world goes on.
TEST(PhysicsFinite, ABodyThatGoesNonFiniteIsReportedAndRemoved) {
  test::Bare bare;
  // The two crates stand 5 apart, so Calm's fall can be judged separately from what happens to
  // Wild.
  const auto crate = [](const char* name, float x) {
    return nlohmann::json{
        {"name", name}, {"position", {x, 1, 0}}, {"components", {{{"type", "Collider"}}, {{"type", "RigidBody"}}}}};
  };
  const nlohmann::json floor = {{"name", "Floor"}, {"components", {{{"type", "Collider"}, {"size", {40, 1, 40}}}}}};
  bare.load({{"objects", {floor, crate("Wild", 0), crate("Calm", 5)}}});
  // Runs once with the default mass, so the bad value reaches a body that is already being
  // simulated.
  bare.step();
  // Set past the load's checks, as the inspector can.
  bare.world->find("Wild")->find<dh::RigidBody>()->mass = 1e-38f;
  bare.step(60);
  EXPECT_EQ(bare.world->find("Wild"), nullptr);
  // A count of one also checks that the report is not repeated on the steps after the removal.
  EXPECT_EQ(
      bare.world->log().count("physics: 'Wild' left the finite world (its position or speed overflowed); removed"), 1u);
  // Looked up after the steps, and asserted because the lines below dereference it.
  const dh::Object* calm = bare.world->find("Calm");
  ASSERT_NE(calm, nullptr);
  // Needed beside the height check, since negative infinity would pass as being below 1.
  EXPECT_TRUE(std::isfinite(calm->world_position().y));
  EXPECT_LT(calm->world_position().y, 1.0f) << "it still falls";
}

}  // namespace
