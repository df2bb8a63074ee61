// How colliders and agents are kept in step with Bullet: a body's first step, warps, and
// colliders offset from their object. Real Bullet and Detour, tiny scenes.

#include <gtest/gtest.h>

#include "platform/catalogue.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "support.h"

namespace {

using nlohmann::json;

std::vector<std::string> g_touches;

// Records contacts as "me<-other".
class SyncProbe : public dh::Component {
 public:
  void contact_began(const dh::Contact& c) override { g_touches.push_back(object().name() + "<-" + c.other_name); }
  static void describe(dh::ComponentDef<SyncProbe>&) {}
};

struct PhysicsSync : ::testing::Test {
  test::Bare bare;
  PhysicsSync() {
    if (!dh::catalogue().find("SyncProbe")) dh::catalogue().add<SyncProbe>("SyncProbe");
    g_touches.clear();
  }
  dh::Object* at(const std::string& path) { return bare.world->resolve(path); }
  // What a downward ray from high above (x, z) meets first, or "".
  std::string below(float x, float z, float* height = nullptr) {
    auto h = dh::physics::raycast({x, 50, z}, {0, -1, 0});
    if (h && height) *height = h->point.y;
    return h && h->object ? h->object->name() : std::string();
  }
};

TEST_F(PhysicsSync, AScaledGravityActsOnceInABodysFirstStepAsInEveryLaterOne) {
  // Bodies join the simulation when they are made; the extra gravity of a scale must still come
  // once per step, the first one included.
  for (float scale : {0.5f, 2.0f, 5.0f}) {
    SCOPED_TRACE(scale);
    bare.load(
        {{"objects",
          {{{"name", "Ball"},
            {"position", {0, 100, 0}},
            {"components",
             {{{"type", "RigidBody"}, {"gravity_scale", scale}}, {{"type", "Collider"}, {"shape", "sphere"}}}}}}}});
    auto* rb = at("Ball")->find<dh::RigidBody>();
    float before = 0;
    for (int step = 1; step <= 3; ++step) {
      bare.step(1, 0.02f);  // one physics step a frame
      const float gained = before - rb->velocity().y;
      EXPECT_NEAR(gained, 9.81f * scale * 0.02f, 1e-3f) << "step " << step;
      before = rb->velocity().y;
    }
  }
}

TEST_F(PhysicsSync, AWarpedAgentsBodyIsThereAtOnceAndTouchesNothingOnTheWay) {
  bare.load(
      {{"settings", {{"navmesh", json::object()}}},
       {"objects",
        {{{"name", "Floor"},
          {"position", {0, -0.5, 0}},
          {"components", {{{"type", "Collider"}, {"size", {40, 1, 40}}, {"walkable", true}}}}},
         // Not an obstacle: the mesh runs under it, so only the warp's way crosses it.
         {{"name", "Wall"},
          {"position", {0, 1, 0}},
          {"components", {{{"type", "Collider"}, {"size", {0.5, 2, 10}}}, {{"type", "SyncProbe"}}}}},
         {{"name", "Zombie"},
          {"position", {-10, 0, 0}},
          {"components",
           {{{"type", "NavAgent"}, {"radius", 0.4}, {"height", 1.8}},
            {{"type", "RigidBody"}, {"kinematic", true}},
            {{"type", "Collider"}, {"shape", "capsule"}, {"radius", 0.4}, {"height", 1.8}, {"center", {0, 0.9, 0}}},
            {{"type", "SyncProbe"}}}}}}}});
  bare.step(5);
  g_touches.clear();
  auto* agent = at("Zombie")->find<dh::NavAgent>();
  agent->warp({10, 0, 0});
  EXPECT_NEAR(at("Zombie")->world_position().x, 10, 0.01) << "the object is at the mesh point";
  EXPECT_EQ(below(10, 0), "Zombie") << "its body jumped with it, before any step";
  EXPECT_EQ(below(-10, 0), "Floor") << "and left nothing behind";
  bare.step(5);
  EXPECT_TRUE(g_touches.empty()) << "a respawn is not a sweep through the wall: " << g_touches.front();
  EXPECT_NEAR(at("Zombie")->world_position().x, 10, 0.5);

  // A warp where there is no mesh moves nothing.
  EXPECT_FALSE(dh::engine::World::current()->system<dh::engine::NavSystem>()->warp(*agent, {500, 0, 500}));
  EXPECT_NEAR(at("Zombie")->world_position().x, 10, 0.5);
}

TEST_F(PhysicsSync, OffsetCollidersSitWhereTheirObjectPutsThemStaticKinematicOrDynamic) {
  // A box centred two units up the object's own y axis; the object stands at x = 5, upright or
  // turned a quarter about z (its y axis then points along -x).
  struct Case {
    const char* body;
    float turn;
    float x;  // where the box must be
  };
  for (const Case& c :
       {Case{"static", 0, 5}, Case{"static", 90, 3}, Case{"kinematic", 0, 5}, Case{"kinematic", 90, 3}}) {
    SCOPED_TRACE(std::string(c.body) + " turned " + std::to_string(c.turn));
    json comps = {{{"type", "Collider"}, {"size", {1, 1, 1}}, {"center", {0, 2, 0}}}};
    if (std::string(c.body) == "kinematic") comps.push_back({{"type", "RigidBody"}, {"kinematic", true}});
    const json crate = {
        {"name", "Crate"}, {"position", {5, 0, 0}}, {"rotation", {0, 0, c.turn}}, {"components", comps}};
    bare.load({{"objects", json::array({crate})}});
    float top = 0;
    EXPECT_EQ(below(c.x, 0, &top), "Crate");
    EXPECT_EQ(below(c.x == 5 ? 3 : 5, 0), "") << "nothing at the other place";
    EXPECT_NEAR(top, c.turn == 0 ? 2.5f : 0.5f, 0.02f) << "Bullet's box margin allows a hair";
    if (std::string(c.body) == "kinematic") {
      at("Crate")->move({0, 0, 4});
      bare.step(2);
      EXPECT_EQ(below(c.x, 4), "Crate") << "moving the object carries the offset box along";
      EXPECT_EQ(below(c.x, 0), "");
    }
  }

  // A dynamic body turns about its object, so its offset box rests on the floor with the object
  // origin below the floor's top; turned dynamic, a kinematic one does the same.
  for (bool starts_kinematic : {false, true}) {
    SCOPED_TRACE(starts_kinematic ? "made kinematic, then dynamic" : "dynamic");
    bare.load({{"objects",
                {{{"name", "Floor"},
                  {"position", {0, -0.5, 0}},
                  {"components", {{{"type", "Collider"}, {"size", {20, 1, 20}}}}}},
                 {{"name", "Crate"},
                  {"position", {0, 3, 0}},
                  {"components",
                   {{{"type", "RigidBody"}, {"kinematic", starts_kinematic}, {"freeze_rotation", true}},
                    {{"type", "Collider"}, {"size", {1, 1, 1}}, {"center", {0, 1, 0}}}}}}}}});
    bare.step(2);
    at("Crate")->find<dh::RigidBody>()->kinematic = false;
    bare.step(180);
    EXPECT_NEAR(at("Crate")->world_position().y, -0.5f, 0.05f) << "box bottom on the floor, one unit above its object";
  }
}

}  // namespace
