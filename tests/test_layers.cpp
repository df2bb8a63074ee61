// Collision layers: which pairs the backend lets meet (push, touch, report), which bodies
// queries see, the scene syntax with its load errors, and a horde-like scene where zombies
// ignore each other and the floor but still reach the survivor.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "engine/physics/physics_world.h"
#include "platform/catalogue.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "support.h"

namespace {

using dh::engine::BodyDef;
using dh::engine::PhysicsWorld;
using dh::engine::ShapeDef;
using nlohmann::json;

constexpr float kStep = 0.02f;  // seconds
constexpr float kInf = std::numeric_limits<float>::infinity();
const dh::Quat kNoTurn{1, 0, 0, 0};

// The ball starts kinematic so that a test can place it with set_pose; the falling test clears
// that flag to let the ball drop. The user number is what a cast hands back to tell bodies apart.
BodyDef ball(dh::Vec3 at, uint64_t user, int layer, uint32_t mask) {
  BodyDef d;
  d.shape.kind = ShapeDef::Kind::Sphere;
  d.shape.radius = 0.5f;
  d.position = at;
  d.rigid = true;
  d.kinematic = true;
  d.user = user;
  d.layer = layer;
  d.mask = mask;
  return d;
}

// Two kinematic balls pushed into each other: whether a contact begins is the layer rule.
TEST(Layers, APairMeetsOnlyWhenEachMaskHoldsTheOthersLayer) {
  // Bit n of a mask stands for layer n, so ~0b100u holds every layer but 2. In the one-sided case
  // A accepts layer 3, but B's ~0b10u lacks A's layer 1, and that single refusal is enough to keep
  // them apart.
  struct Case {
    const char* what;
    int layer_a;
    uint32_t mask_a;
    int layer_b;
    uint32_t mask_b;
    bool meet;
  } cases[] = {
      {"both on the default layer, meeting all", 0, dh::kAllLayers, 0, dh::kAllLayers, true},
      {"zombies on layer 2 that leave their own layer out", 2, ~0b100u, 2, ~0b100u, false},
      {"a zombie and the survivor", 2, ~0b100u, 0, dh::kAllLayers, true},
      {"only one side leaves the other out", 1, dh::kAllLayers, 3, ~0b10u, false},
      {"the top layer", dh::kMaxLayers - 1, dh::kAllLayers, 0, 1u << (dh::kMaxLayers - 1), true},
      {"a mask of nothing", 0, 0, 0, dh::kAllLayers, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new world for each case keeps bodies and contacts of the previous one out of the result.
    PhysicsWorld world;
    const auto a = world.add(ball({-2, 0, 0}, 1, c.layer_a, c.mask_a));
    ASSERT_TRUE(world.add(ball({2, 0, 0}, 2, c.layer_b, c.mask_b)).valid());
    bool met = false;
    // A moves 0.2 a step from x = -2 and ends at x = 2, B's own centre. With radii of 0.5 the
    // surfaces meet when the centres are 1 apart, at x = 1, which is step 15.
    for (int i = 1; i <= 20; ++i) {
      world.set_pose(a, {-2 + 0.2f * float(i), 0, 0}, kNoTurn);  // ends right through the other
      world.step(kStep);
      // Gathered over all the steps, since the contact may begin in any one of them and the last
      // step alone could miss it.
      met |= !world.new_contacts().empty();
    }
    EXPECT_EQ(met, c.meet);
  }
}

// The two balls differ only in mask and x, so the one that stays also proves that the floor's own
// default mask lets layer 0 in. The floor's top is at y = 0, hence a resting centre at the radius,
// 0.5. The 100 steps make 2 seconds, enough for a free fall far below -5.
TEST(Layers, ABodyWhoseMaskLeavesTheFloorOutFallsThroughIt) {
  PhysicsWorld world;
  BodyDef floor;
  floor.shape.half_extents = {10, 0.5f, 10};
  floor.position = {0, -0.5f, 0};
  floor.user = 1;
  floor.layer = 1;
  world.add(floor);
  BodyDef stays = ball({-3, 1, 0}, 2, 0, dh::kAllLayers);
  stays.kinematic = false;
  BodyDef falls = ball({3, 1, 0}, 3, 0, ~0b10u);
  falls.kinematic = false;
  const auto s = world.add(stays), f = world.add(falls);
  for (int i = 0; i < 100; ++i) world.step(kStep);
  EXPECT_NEAR(world.pose(s).position.y, 0.5f, 0.05f);
  EXPECT_LT(world.pose(f).position.y, -5.0f) << "the floor neither pushes it nor reports it";
}

TEST(Layers, CastsSeeOnlyTheLayersOfTheirMask) {
  PhysicsWorld world;
  BodyDef near_box, far_box;
  near_box.shape.half_extents = far_box.shape.half_extents = {1, 1, 1};
  near_box.position = {5, 0, 0};
  near_box.user = 5;
  near_box.layer = 2;
  far_box.position = {10, 0, 0};
  far_box.user = 10;
  world.add(near_box);
  world.add(far_box);
  world.step(kStep);
  // Radius 0 picks the ray and 0.3 the sphere, so both kinds of cast go through the same
  // expectations.
  for (float radius : {0.0f, 0.3f}) {
    SCOPED_TRACE(radius > 0 ? "sphere" : "ray");
    auto cast = [&](uint32_t layers) {
      return radius > 0 ? world.spherecast({0, 0, 0}, radius, {1, 0, 0}, kInf, layers)
                        : world.raycast({0, 0, 0}, {1, 0, 0}, kInf, layers);
    };
    ASSERT_TRUE(cast(dh::kAllLayers));
    EXPECT_EQ(cast(dh::kAllLayers)->user, 5u) << "every layer, as by default";
    ASSERT_TRUE(cast(0b1u));
    // The far box has no layer set and is found through bit 0, the default layer. The near box
    // stands in front of it, so a cast that ignored the mask would return 5 here.
    EXPECT_EQ(cast(0b1u)->user, 10u) << "past the box on layer 2";
    EXPECT_FALSE(cast(0b1000u)) << "a layer nothing is on";
  }
}

// ------------------------------------------------------------------------------ scenes

// Holds a template, so a scene can spawn it (and so its colliders are checked with the scene).
class Hatch : public dh::Component {
 public:
  // Filled from the template's name in the scene, as in "what": "Walker"; that reference is what
  // makes the loader check Walker's colliders.
  const dh::Template* what = nullptr;
  static void describe(dh::ComponentDef<Hatch>& d) { d.field("what", &Hatch::what); }
};

// A game component that looks along +x through the layers a scene gives it (a crosshair, a
// camera's obstacle test).
class Sight : public dh::Component {
 public:
  // Left out of a scene it stays empty, and an empty mask queries all layers, not none.
  dh::LayerMask sees;
  // Overwritten on each tick with the nearest hit's name, or emptied on a miss, so it tells only
  // about the latest look.
  std::string seen;
  void tick() override {
    const auto hit = dh::physics::raycast(object().world_position(), {1, 0, 0}, dh::physics::kUnlimited, sees);
    seen = hit ? hit->object->name() : "";
  }
  static void describe(dh::ComponentDef<Sight>& d) { d.field("sees", &Sight::sees); }
};

// Shared by all Touchers and outliving a single test, so the fixture clears it before each one.
std::vector<std::string> g_met;
class Toucher : public dh::Component {
 public:
  // The receiver comes first. When both objects carry a Toucher, each side writes its own entry,
  // so one meeting can give both "Survivor<-Z1" and "Z1<-Survivor".
  void contact_began(const dh::Contact& c) override { g_met.push_back(object().name() + "<-" + c.other_name); }
  static void describe(dh::ComponentDef<Toucher>&) {}
};

struct LayerScenes : ::testing::Test {
  test::Bare bare;
  LayerScenes() {
    // The catalogue outlasts the fixture, which is built anew for each test. The three types are
    // added together, so finding Hatch is enough to know that the others are there.
    if (!dh::catalogue().find("Hatch")) {
      dh::catalogue().add<Hatch>("Hatch");
      dh::catalogue().add<Toucher>("Toucher");
      dh::catalogue().add<Sight>("Sight");
    }
    g_met.clear();
  }
  // Keys in extra replace the defaults or add to them. Centred at y = 0.9, a capsule 1.8 high
  // reaches down to y = 0, the top of the scene's floor.
  static json collider(json extra = json::object()) {
    json c = {{"type", "Collider"}, {"shape", "capsule"}, {"radius", 0.4}, {"height", 1.8}};
    c.update(extra);
    return c;
  }
  static json thing(const std::string& name, json pos, json components) {
    return {{"name", name}, {"position", pos}, {"components", components}};
  }
  // Counts exact matches, so a test can tell a contact reported once from one repeated on later
  // steps.
  size_t met(const std::string& s) const { return size_t(std::count(g_met.begin(), g_met.end(), s)); }
};

TEST_F(LayerScenes, ABrokenLayerIsRefusedNamingTheFileTheObjectAndTheField) {
  // Its layer "zombies" differs from the scene's "zombie". The template stays registered through
  // all the cases, yet only the scene whose Hatch refers to it is expected to fail over it.
  bare.world->templates().add({{"name", "Walker"}, {"components", {collider({{"layer", "zombies"}})}}}, "walker.json");
  json too_many = json::array();
  // Makes l0 to l27. The default layer already takes one of the 28 places, so the last name, at
  // index 27, is the one refused.
  for (int i = 0; i < dh::kMaxLayers; ++i) too_many.push_back("l" + std::to_string(i));
  const json layers = {{"layers", {"floor", "zombie"}}};
  struct Case {
    const char* what;
    json doc;
    std::string message;
  } cases[] = {
      {"an unknown layer",
       {{"settings", layers}, {"objects", {thing("Z", {0, 0, 0}, {collider({{"layer", "zombi"}})})}}},
       "bad.json: object 'Z': field 'Collider.layer': no layer 'zombi' in the scene's settings.layers (known: "
       "default, floor, zombie)"},
      {"a layer of a scene without layers",
       {{"objects", {thing("Z", {0, 0, 0}, {collider({{"layer", "zombie"}})})}}},
       "bad.json: object 'Z': field 'Collider.layer': no layer 'zombie'"},
      {"a mask naming an unknown layer",
       {{"settings", layers}, {"objects", {thing("Z", {0, 0, 0}, {collider({{"mask", {"default", "flor"}}})})}}},
       "bad.json: object 'Z': field 'Collider.mask[1]': no layer 'flor'"},
      {"a mask that is not a list",
       {{"objects", {thing("Z", {0, 0, 0}, {collider({{"mask", "default"}})})}}},
       "bad.json: object 'Z': field 'Collider.mask': expected a list of layer names"},
      {"a game component's query mask",
       {{"settings", layers},
        {"objects", {thing("Eye", {0, 0, 0}, {{{"type", "Sight"}, {"sees", {"zombie", "survivor"}}}})}}},
       "bad.json: object 'Eye': field 'Sight.sees[1]': no layer 'survivor'"},
      {"more layers than the physics keeps",
       {{"settings", {{"layers", too_many}}}},
       "bad.json: field 'settings.layers[27]': more layers than the physics keeps: at most 28"},
      {"a layer named twice",
       {{"settings", {{"layers", {"floor", "floor"}}}}},
       "bad.json: field 'settings.layers[1]': layer 'floor' is named twice"},
      {"the word for every layer", {{"settings", {{"layers", {"all"}}}}}, "bad.json: field 'settings.layers[0]':"},
      {"a name that is not a text",
       {{"settings", {{"layers", {"floor", 3}}}}},
       "bad.json: field 'settings.layers[1]': expected a layer name"},
      {"a template the scene can spawn",
       {{"settings", layers}, {"objects", {thing("Door", {0, 0, 0}, {{{"type", "Hatch"}, {"what", "Walker"}}})}}},
       "bad.json: object 'template Walker: Walker': field 'Collider.layer': no layer 'zombies'"},
  };
  for (const Case& c : cases) {
    try {
      bare.world->load_scene_json(c.doc, "bad.json");
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const dh::engine::LoadError& e) {
      // Searching backwards from position 0 can match only at the start, so message is a required
      // prefix and a case may leave out the end of the text.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.what << ":\n  " << e.what();
    }
  }
  // Listing "default" first is allowed (it is layer 0 anyway), and 27 more fit.
  too_many.erase(too_many.end() - 1);
  // With l27 dropped and "default" put in front, the list again has 28 entries, but now they fill
  // exactly the 28 layers.
  too_many.insert(too_many.begin(), "default");
  EXPECT_NO_THROW(bare.load({{"settings", {{"layers", too_many}}}}));
}

TEST_F(LayerScenes, ZombiesOnALayerIgnoreEachOtherAndTheFloorButStillReachTheSurvivor) {
  // Layers are numbered default 0, floor 1, zombie 2, so this mask is 0b1: it lacks the floor's
  // bit and the zombies' own. The survivor gives no mask and meets everything, so that pair agrees
  // on both sides.
  const json zombie = collider({{"layer", "zombie"}, {"mask", {"default"}}});
  const json kinematic = {{"type", "RigidBody"}, {"kinematic", true}};
  const json toucher = {{"type", "Toucher"}};
  bare.load(
      {{"settings", {{"layers", {"floor", "zombie"}}}},
       {"objects",
        {thing("Floor", {0, -0.5, 0}, {{{"type", "Collider"}, {"size", {20, 1, 20}}, {"layer", "floor"}}, toucher}),
         thing("Z1", {0, 0.9, 0}, {zombie, kinematic, toucher}),
         thing("Z2", {0.5, 0.9, 0}, {zombie, kinematic, toucher}),
         thing("Survivor", {5, 0.9, 0}, {collider(), kinematic, toucher}),
         thing("Crosshair", {-5, 0.9, 0}, {{{"type", "Sight"}, {"sees", {"default"}}}}),
         thing("Eye", {-5, 0.9, 0}, {{{"type", "Sight"}}})}}});
  bare.step(10);
  // Z1 and Z2 stand 0.5 apart with radii of 0.4, so they overlap from the start and only the masks
  // keep them silent.
  EXPECT_EQ(met("Z1<-Z2") + met("Z1<-Floor") + met("Floor<-Z2"), 0u) << "overlapping, but nobody is told";
  // Exactly one entry after step(10): a contact is told when it begins, not again while it lasts.
  EXPECT_EQ(met("Survivor<-Floor"), 1u) << "the default layer meets the floor as before";
  // At x = 0.3 the survivor is 0.3 from Z1 and 0.2 from Z2, well within the 0.8 at which two
  // capsules touch.
  bare.world->resolve("Survivor")->set_world_position({0.3f, 0.9f, 0});
  bare.step(2);
  EXPECT_EQ(met("Survivor<-Z1"), 1u);
  EXPECT_EQ(met("Z2<-Survivor"), 1u);

  // Queries take the scene's layer names: a crosshair that looks past the zombies, as its
  // scene asks, and one that sees everything, as by default.
  EXPECT_EQ(bare.world->resolve("Crosshair")->find<Sight>()->seen, "Survivor");
  // Along the ray Z1's surface comes first at x = -0.4, then the survivor's at -0.1, then Z2's at
  // 0.1. Hence Z1 without a mask and the survivor once zombies are left out.
  EXPECT_EQ(bare.world->resolve("Eye")->find<Sight>()->seen, "Z1");
  const auto all = dh::physics::raycast({-5, 0.9f, 0}, {1, 0, 0});
  ASSERT_TRUE(all);
  EXPECT_EQ(all->object->name(), "Z1");
  const auto past =
      dh::physics::raycast({-5, 0.9f, 0}, {1, 0, 0}, dh::physics::kUnlimited, dh::LayerMask{{"default", "floor"}});
  ASSERT_TRUE(past);
  EXPECT_EQ(past->object->name(), "Survivor");
  const auto* physics = bare.world->system<dh::engine::PhysicsSystem>();
  EXPECT_EQ(physics->query_layers(dh::LayerMask{}), dh::kAllLayers);
  // The bit comes from the name's place in the scene: "zombie" is layer 2, so 1 << 2.
  EXPECT_EQ(physics->query_layers(dh::LayerMask{{"zombie", "nope"}}), 0b100u) << "an unknown name is left out";
}

TEST_F(LayerScenes, ACopyOfATemplateWithALayerTheSceneLacksGoesOnTheDefaultLayerAndSaysSo) {
  bare.world->templates().add(
      {{"name", "Stray"}, {"components", {collider({{"layer", "zombie"}}), {{"type", "Toucher"}}}}}, "stray.json");
  // This scene declares no layers and does not refer to Stray, so the load succeeds and the
  // missing layer shows up only at the spawn.
  bare.load({{"objects", {thing("Post", {0, 0.9, 0}, {collider(), {{"type", "Toucher"}}})}}});
  dh::spawn(*bare.world->templates().find("Stray"), {0.2f, 0.9f, 0}, kNoTurn);
  const auto& lines = bare.world->log().lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("Collider on Stray(Clone): no layer 'zombie' in this scene") != std::string::npos;
  }));
  // Post lies under this ray too: 0.2 off its axis its rounded top is at about y = 1.75, while the
  // clone's is at 1.8. The clone is therefore hit first, but only if it really is on the default
  // layer.
  const auto hit = dh::physics::raycast({0.2f, 5, 0}, {0, -1, 0}, dh::physics::kUnlimited, dh::LayerMask{{"default"}});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object->name(), "Stray(Clone)");
}

}  // namespace
