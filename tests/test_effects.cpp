// The effect spawner as the two fighters and the survivor use it, and the effects package under
// it: aim helper, camera shaker, projectile mover, lifetime.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/spawner.h"
#include "platform/camera.h"
#include "platform/catalogue.h"
#include "platform/effects.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/text_label.h"
#include "state/state.h"
#include "support.h"

namespace {

using nlohmann::json;
using Variant = effects::EffectSpawner::Variant;

// Stand-ins for player, enemy and controlador: the set-up in started(), and for the survivor the
// template choice on every tick, as the real owners do.
template <Variant V>
class TestOwner : public effects::EffectSpawner {
 public:
  // V goes to the base here and to describe_spawner below. The two must agree, or the registered
  // fields would belong to a different variant than the behaviour.
  TestOwner() : EffectSpawner(V) {}
  void started() override { setup(); }
  void tick() override {
    // Choosing on every tick is what lets a changed weapon number take effect after set-up; the
    // two fighter variants keep the template picked in setup().
    if constexpr (V == Variant::Survivor) choose_weapon_effect();
  }
  static void describe(dh::ComponentDef<TestOwner>& d) { effects::describe_spawner(d, V); }
};

// These names must match the ones Range registers, since load() writes them into the scene as the
// component's type.
const char* owner_type(Variant v) {
  switch (v) {
    case Variant::Player:
      return "TestPlayerSpawner";
    case Variant::Enemy:
      return "TestEnemySpawner";
    case Variant::Survivor:
      return "TestSurvivorSpawner";
  }
  // Not reached for the three variants; it gives the function a value on every path after the
  // switch.
  return "";
}

// The lines the spawner is expected to log, counted through Range::logs. A change of wording in
// the spawner has to be made here as well.
const char* kNoCameras = "Please assign one or more Cameras in inspector";
const char* kNoVFXs = "Please assign one or more VFXs in inspector";
const char* kNoTarget = "No target assigned.";
const char* kNoAim = "No AimHelper found on firePoint.";

json comp(const std::string& type, json fields = json::object()) {
  fields["type"] = type;
  return fields;
}
// Builds one scene object. Whatever else it needs, such as position, rotation, active or children,
// comes in through extra; a "name" or "components" key in there is overwritten.
json object(const std::string& name, json components = json::array(), json extra = json::object()) {
  extra["name"] = name;
  extra["components"] = std::move(components);
  return extra;
}
json camera(const std::string& name) { return object(name, {comp("Camera")}); }

// A firing range: a headless world with the test owners registered and the effect templates in its library.
struct Range {
  test::Bare bare;
  Range() {
    // The catalogue is shared by the whole process while each test makes its own Range, so the
    // types are registered by the first Range alone. The three are added together, so looking for
    // one of them is enough.
    if (!dh::catalogue().find("TestPlayerSpawner")) {
      dh::catalogue().add<TestOwner<Variant::Player>>("TestPlayerSpawner");
      dh::catalogue().add<TestOwner<Variant::Enemy>>("TestEnemySpawner");
      dh::catalogue().add<TestOwner<Variant::Survivor>>("TestSurvivorSpawner");
    }
    auto& lib = bare.world->templates();
    // A hit effect that goes by itself, and kinematic projectiles whose contacts the physics
    // reports.
    lib.add(object("Boom", {comp("Lifetime", {{"seconds", 0.5}})}), "boom.json");
    // The position and rotation are neither zero nor identity, so a copy that takes its placement
    // from the template can be told from one placed at a fire point or left unturned.
    lib.add(projectile("Orb", 15, {{"position", {3, 4, 5}}, {"rotation", {0, 90, 0}}}), "orb.json");
    // Shot0 to Shot5 share the same settings and differ in name, so the name of a copy tells which
    // weapon number was used.
    for (int n = 0; n < 6; ++n) lib.add(projectile("Shot" + std::to_string(n), 15), "shot.json");
  }

  // The sphere gives the projectile something to collide with, and being kinematic leaves its
  // movement to ProjectileMover. At a contact it puts a copy of "Boom" in its place.
  static json projectile(const std::string& name, float speed, json extra = json::object()) {
    return object(name,
                  {comp("RigidBody", {{"kinematic", true}}), comp("Collider", {{"shape", "sphere"}, {"radius", 0.2}}),
                   comp("ProjectileMover", {{"speed", speed}, {"hit_effect", "Boom"}})},
                  std::move(extra));
  }

  // A scene: the other objects, then "Shooter" carrying the owner with these spawner fields.
  void load(Variant v, json fields, json others = json::array(), json shooter = json::object()) {
    others.push_back(object("Shooter", {comp(owner_type(v), std::move(fields))}, std::move(shooter)));
    bare.load({{"objects", others}});
  }
  dh::Object* find(const std::string& path) const { return bare.world->resolve(path); }
  // Looks the component up by its base type, so one accessor serves all three owners. It
  // dereferences the result directly, so load() must have run first.
  effects::EffectSpawner& spawner() const { return *find("Shooter")->find<effects::EffectSpawner>(); }
  uint64_t logs(const std::string& line) const { return bare.world->log().count(line); }
  size_t objects_named(const std::string& name) const {
    size_t n = 0;
    for (dh::Object* o : bare.world->objects())
      if (o->name() == name) ++n;
    return n;
  }
  std::vector<std::string> copies() const {
    std::vector<std::string> out;
    for (dh::Object* o : bare.world->objects())
      if (o->name().find("(Clone)") != std::string::npos) out.push_back(o->name());
    return out;
  }
  // Steps until nothing of that name is left; the frames it took, or -1.
  int run_until_gone(const std::string& name, int max_frames) {
    // It steps before it looks, so the smallest result is 1, and a name that was never present
    // also gives 1. Callers therefore make sure that the object exists before they rely on the
    // number.
    for (int f = 1; f <= max_frames; ++f) {
      bare.step(1);
      if (objects_named(name) == 0) return f;
    }
    return -1;
  }
};

void expect_near(dh::Vec3 a, dh::Vec3 b, float tol, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}
// Objects look along +z with +y up, so the identity rotation gives (0, 0, 1), and 90 degrees about
// y gives (1, 0, 0).
dh::Vec3 forward_of(dh::Quat q) { return q * dh::Vec3{0, 0, 1}; }
dh::Vec3 up_of(dh::Quat q) { return q * dh::Vec3{0, 1, 0}; }

// ------------------------------------------------------------------------------ the spawner set-up

TEST(Spawner, OwnersRegisterTheSpawnerFieldsInTheGameOrder) {
  // Not used by name below, but its constructor registers the three types that are looked up.
  Range s;
  auto names = [](const char* type) {
    std::vector<std::string> out;
    for (auto& f : dh::catalogue().find(type)->fields) out.push_back(f.name);
    return out;
  };
  using L = std::vector<std::string>;
  // The lists are compared as vectors, so order counts as much as content. The AI fighter has head
  // and tail; the player fighter and the survivor have combo between them, and the survivor ends
  // with two fields of its own.
  const L head = {"useTarget", "use2D",   "cameraShake", "effectName", "rotateToMouse",
                  "firePoint", "cameras", "target",      "VFXs"};
  const L combo = {"camcombo", "camcombot"};
  const L tail = {"count", "timeToFire", "main_camara", "camara_poder"};
  auto join = [](std::initializer_list<L> parts) {
    L out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  EXPECT_EQ(names("TestEnemySpawner"), join({head, tail}));
  EXPECT_EQ(names("TestPlayerSpawner"), join({head, combo, tail}));
  EXPECT_EQ(names("TestSurvivorSpawner"), join({head, combo, tail, {"bala", "direccion"}}));
  for (const char* type : {"TestPlayerSpawner", "TestEnemySpawner", "TestSurvivorSpawner"}) {
    // The operations are looked up by name, as controls in a scene do, so both must be registered
    // for each variant and not just exist as C++ methods.
    EXPECT_NE(dh::catalogue().find(type)->operation("SpawnVFX"), nullptr) << type;
    EXPECT_NE(dh::catalogue().find(type)->operation("CameraShake"), nullptr) << type;
  }
}

TEST(Spawner, TheCameraListComesFromTheRigAndTheAimHelperGetsItsLastEntry) {
  const json no_components = json::array();
  // Each row pairs a camera rig with what set-up makes of it. The list follows the rig's children
  // in order, with an empty entry for a child without a camera. The aim helper gets the last entry
  // even if that is empty: in the third row it has no camera and is still started. Without any
  // camera at all it is not started.
  struct Case {
    const char* what;
    json rig;                       // null: `cameras` not assigned
    std::vector<std::string> list;  // camera objects in camerasList, "-" for an empty entry
    std::string single;             // singleCamera's object, "" for none
    std::string aim;                // the aim helper's camera, "" for none
    bool started;
    uint64_t warnings;
  } cases[] = {
      {"three child cameras",
       object("Rig", no_components, {{"children", {camera("A"), camera("B"), camera("C")}}}),
       {"A", "B", "C"},
       "",
       "C",
       true,
       0},
      {"a child without a camera keeps its place",
       object("Rig", no_components, {{"children", {camera("A"), object("Empty"), camera("C")}}}),
       {"A", "-", "C"},
       "",
       "C",
       true,
       0},
      {"the last child has no camera",
       object("Rig", no_components, {{"children", {camera("A"), object("Empty")}}}),
       {"A", "-"},
       "",
       "",
       true,
       0},
      {"the rig is the camera", camera("Rig"), {"Rig"}, "Rig", "Rig", true, 0},
      {"no camera at all", object("Rig"), {}, "", "", false, 2},
      {"cameras not assigned", nullptr, {}, "", "", false, 2},
  };
  for (const auto& c : cases) {
    // A fresh world for each row, so that the warning count starts from zero.
    Range s;
    json fields = {{"rotateToMouse", "Muzzle"}, {"VFXs", {"Orb"}}};
    json others = {object("Muzzle", {comp("AimHelper")})};
    // For the null row the field is left out altogether, which is the "not assigned" case, as
    // opposed to a rig that exists but holds no camera.
    if (!c.rig.is_null()) {
      fields["cameras"] = "Rig";
      others.push_back(c.rig);
    }
    s.load(Variant::Player, fields, others);
    s.bare.step(1);
    const auto& sp = s.spawner();
    std::vector<std::string> list;
    for (const auto& cam : sp.camerasList) list.push_back(cam ? cam->object().name() : "-");
    EXPECT_EQ(list, c.list) << c.what;
    EXPECT_EQ(sp.singleCamera ? sp.singleCamera->object().name() : "", c.single) << c.what;
    auto* aim = s.find("Muzzle")->find<dh::AimHelper>();
    EXPECT_EQ(aim->camera ? aim->camera->object().name() : "", c.aim) << c.what;
    EXPECT_EQ(aim->updating(), c.started) << c.what;
    // Two and not one: set-up reports the missing camera twice when the rig has none or is not
    // assigned.
    EXPECT_EQ(s.logs(kNoCameras), c.warnings) << c.what;
  }
}

// Main starts inactive and Power active, the opposite of what the player fighter and the survivor
// should end with. A switch that did not happen is therefore visible, and for the AI fighter the
// starting values must come through unchanged.
TEST(Spawner, TheFightersAndTheSurvivorSwitchTheCameraObjectsAtSetUpButTheAIFighterDoesNot) {
  struct Case {
    Variant v;
    bool main_on, power_on;
  } cases[] = {{Variant::Player, true, false}, {Variant::Survivor, true, false}, {Variant::Enemy, false, true}};
  for (const auto& c : cases) {
    Range s;
    // A rig without any camera: the set-up gives up on the aim helper and still switches.
    s.load(c.v, {{"cameras", "Rig"}, {"main_camara", "Main"}, {"camara_poder", "Power"}, {"VFXs", {"Orb"}}},
           {object("Rig"), object("Main", json::array(), {{"active", false}}), object("Power")});
    s.bare.step(1);
    // The two warnings prove that the camera search did fail, so the switch checked next happened
    // in spite of it.
    EXPECT_EQ(s.logs(kNoCameras), 2u) << owner_type(c.v);
    EXPECT_EQ(s.find("Main")->active_self(), c.main_on) << owner_type(c.v);
    EXPECT_EQ(s.find("Power")->active_self(), c.power_on) << owner_type(c.v);
  }
}

// All four combinations are tried. The helper ends in 2D if either side asks for it, so set-up can
// turn the mode on but does not turn it off.
TEST(Spawner, SetUpPutsTheAimHelperIn2DOnlyWhenAsked) {
  for (bool own : {false, true}) {
    for (bool use2d : {false, true}) {
      Range s;
      s.load(Variant::Player, {{"cameras", "Cam"}, {"rotateToMouse", "Muzzle"}, {"use2D", use2d}, {"VFXs", {"Orb"}}},
             {camera("Cam"), object("Muzzle", {comp("AimHelper", {{"use_2d", own}})})});
      s.bare.step(1);
      // A false use2D leaves the helper's own setting alone.
      EXPECT_EQ(s.find("Muzzle")->find<dh::AimHelper>()->use_2d, own || use2d) << "own " << own << " use2D " << use2d;
    }
  }
}

TEST(Spawner, AnEmptyTemplateListIsReportedAndNothingIsSpawned) {
  for (Variant v : {Variant::Player, Variant::Survivor}) {
    Range s;
    // The label starts with a text of its own; if set-up wrote an empty name into it, "before"
    // would be gone.
    s.load(v, {{"cameras", "Cam"}, {"effectName", "Label"}, {"firePoint", "Muzzle"}},
           {camera("Cam"), object("Muzzle"), object("Label", {comp("TextLabel", {{"text", "before"}})})});
    s.bare.step(1);
    EXPECT_EQ(s.logs(kNoVFXs), 1u) << owner_type(v);
    EXPECT_EQ(s.spawner().effectToSpawn, nullptr) << owner_type(v);
    EXPECT_EQ(s.find("Label")->find<dh::TextLabel>()->text, "before") << "no name to show";
    // Firing with no template chosen has to return without making a copy.
    s.spawner().SpawnVFX();
    s.bare.step(1);
    EXPECT_TRUE(s.copies().empty()) << owner_type(v);
  }
}

TEST(Spawner, TheSurvivorFiresTheTemplateOfTheCurrentWeaponAndTheFightersTheFirst) {
  Range s;
  const json six = {"Shot0", "Shot1", "Shot2", "Shot3", "Shot4", "Shot5"};
  // The weapon number is set before the scene loads, so set-up itself already picks Shot3, the
  // entry at index 3.
  state::controlador.Arma = 3;
  s.load(Variant::Survivor, {{"VFXs", six}, {"effectName", "Label"}}, {object("Label", {comp("TextLabel")})});
  s.bare.step(1);
  ASSERT_NE(s.spawner().effectToSpawn, nullptr);
  EXPECT_EQ(s.spawner().effectToSpawn->name(), "Shot3");
  EXPECT_EQ(s.find("Label")->find<dh::TextLabel>()->text, "Shot3") << "the template's name, no (Clone)";
  s.spawner().SpawnVFX();
  EXPECT_EQ(s.copies(), (std::vector<std::string>{"Shot3(Clone)"}));

  // A pickup sets the weapon: the survivor's next tick picks again, so the next shot changes.
  state::controlador.Arma = 0;
  // The step is needed: the template is chosen in tick(), so a shot fired right after the weapon
  // changed would still be Shot3.
  s.bare.step(1);
  s.spawner().SpawnVFX();
  EXPECT_EQ(s.objects_named("Shot0(Clone)"), 1u);
  EXPECT_EQ(s.find("Label")->find<dh::TextLabel>()->text, "Shot3") << "the label is set once, at set-up";

  // A weapon number that names no template leaves the choice alone.
  for (int bad : {7, -1, 6}) {
    // The list has indices 0 to 5, so 6 is the first number past its end and -1 the first below
    // it. The choice from before, Shot0, stays in place.
    state::controlador.Arma = bad;
    s.bare.step(1);
    ASSERT_NE(s.spawner().effectToSpawn, nullptr) << bad;
    EXPECT_EQ(s.spawner().effectToSpawn->name(), "Shot0") << bad;
  }
}

TEST(Spawner, TheFightersTakeTheFirstTemplateWhateverTheWeapon) {
  for (Variant v : {Variant::Player, Variant::Enemy}) {
    Range s;
    // 3 would be a valid index into this list, so ending up with Shot0 means the number was
    // ignored and not rejected.
    state::controlador.Arma = 3;
    s.load(v, {{"VFXs", {"Shot0", "Shot1", "Shot2", "Shot3"}}, {"effectName", "Label"}},
           {object("Label", {comp("TextLabel")})});
    s.bare.step(1);
    ASSERT_NE(s.spawner().effectToSpawn, nullptr) << owner_type(v);
    EXPECT_EQ(s.spawner().effectToSpawn->name(), "Shot0") << owner_type(v);
    EXPECT_EQ(s.find("Label")->find<dh::TextLabel>()->text, "Shot0") << owner_type(v);
  }
}

// ------------------------------------------------------------------------------ SpawnVFX

TEST(Spawner, ACopySentAtATargetFacesItHomesOnItAndHitsIt) {
  // The target lies at (10, 0, 3) from the fire point, about 17 degrees off the x axis, so a copy
  // that merely kept a default direction would miss it.
  Range s;
  // The AI fighter fires at a fighter standing off the fire point's line.
  s.load(Variant::Enemy,
         {{"useTarget", true},
          {"target", "Target"},
          {"firePoint", "Muzzle"},
          {"rotateToMouse", "Muzzle"},
          {"VFXs", {"Orb"}}},
         {object("Muzzle", {comp("AimHelper")}, {{"position", {0, 1, 0}}}),
          object("Target", {comp("Collider", {{"size", {1, 2, 1}}})}, {{"position", {10, 1, 3}}})});
  s.bare.step(1);
  s.spawner().SpawnVFX();
  dh::Object* copy = s.find("Orb(Clone)");
  ASSERT_NE(copy, nullptr);
  // The copy is a root object; as a child of the muzzle it would be carried along whenever the
  // shooter moved.
  EXPECT_EQ(copy->parent(), nullptr);
  expect_near(copy->world_position(), {0, 1, 0}, 1e-5f, "at the fire point");
  EXPECT_EQ(copy->find<dh::ProjectileMover>()->target(), s.find("Target"));
  expect_near(copy->forward(), glm::normalize(dh::Vec3{10, 0, 3}), 1e-4f, "turned to face the target");
  // The target is about 10.4 units away, which takes some 0.7 s or 42 frames at 15 units per
  // second. 120 frames leave room for that but still fail a copy that misses.
  EXPECT_GT(s.run_until_gone("Orb(Clone)", 120), 0) << "it reached the target";
  ASSERT_EQ(s.objects_named("Boom(Clone)"), 1u);
  // The collider reaches 0.5 to each side and the orb's radius is 0.2, so a contact on the
  // target's side lies within one unit of its centre.
  EXPECT_LT(glm::distance(s.find("Boom(Clone)")->world_position(), dh::Vec3{10, 1, 3}), 1.0f)
      << "the hit is on the target";
}

TEST(Spawner, AMissingTargetRemovesTheCopyAtOnceEachTime) {
  Range s;
  s.load(Variant::Enemy, {{"useTarget", true}, {"firePoint", "Muzzle"}, {"rotateToMouse", "Muzzle"}, {"VFXs", {"Orb"}}},
         {object("Muzzle", {comp("AimHelper")})});
  s.bare.step(1);
  // A second shot shows that the line is logged per shot and that nothing left over from the first
  // one gets in the way.
  for (uint64_t shot = 1; shot <= 2; ++shot) {
    s.spawner().SpawnVFX();
    EXPECT_TRUE(s.copies().empty()) << "gone before the frame ends, shot " << shot;
    EXPECT_EQ(s.logs(kNoTarget), shot);
    s.bare.step(1);
  }
  // The aim helper was assigned, so the missing target must not be reported as a missing helper.
  EXPECT_EQ(s.logs(kNoAim), 0u);
}

TEST(Spawner, WithoutATargetTheCopyTakesTheAimOrStaysUnturnedWithoutAnAimHelper) {
  for (bool with_aim : {true, false}) {
    Range s;
    json fields = {{"firePoint", "Muzzle"}, {"cameras", "Cam"}, {"VFXs", {"Orb"}}};
    if (with_aim) fields["rotateToMouse"] = "Muzzle";
    // The pointer rests at the bottom-left corner: the aim points down and to the left.
    s.load(Variant::Player, fields,
           {object("Cam", {comp("Camera")}, {{"position", {0, 5, -10}}}),
            object("Muzzle", {comp("AimHelper")}, {{"position", {1, 2, 0}}, {"rotation", {0, 30, 0}}})});
    s.bare.step(1);
    s.spawner().SpawnVFX();
    dh::Object* copy = s.find("Orb(Clone)");
    ASSERT_NE(copy, nullptr) << "with aim " << with_aim;
    expect_near(copy->world_position(), {1, 2, 0}, 1e-5f, "at the fire point");
    // Without a helper the expected rotation is the identity, written with w first. Orb's template
    // is turned by 90 degrees and the muzzle by 30, so a copy that took over either of them would
    // fail.
    const dh::Quat want = with_aim ? s.find("Muzzle")->find<dh::AimHelper>()->rotation() : dh::Quat{1, 0, 0, 0};
    // Forward and up together fix the whole rotation. Comparing the quaternions directly could
    // fail for equal turns, since q and -q are the same rotation.
    expect_near(forward_of(copy->world_rotation()), forward_of(want), 1e-5f, "forward");
    expect_near(up_of(copy->world_rotation()), up_of(want), 1e-5f, "up");
    EXPECT_EQ(s.logs(kNoAim), with_aim ? 0u : 1u);
    if (with_aim) {
      // Guards the comparison above: if the helper had not aimed, both sides could be the identity
      // and the test would pass without proving anything.
      EXPECT_LT(forward_of(want).x, -0.1f) << "a real aim, not the identity";
    }
  }
}

TEST(Spawner, WithoutAFirePointTheCopyStandsWhereTheTemplateDoes) {
  Range s;
  // A valid target is given on purpose. With no fire point the hand-off is skipped entirely, so
  // the copy ends up without a target and without a log line.
  s.load(Variant::Player, {{"VFXs", {"Orb"}}, {"useTarget", true}, {"target", "Target"}}, {object("Target")});
  s.bare.step(1);
  s.spawner().SpawnVFX();
  dh::Object* copy = s.find("Orb(Clone)");
  ASSERT_NE(copy, nullptr);
  expect_near(copy->world_position(), {3, 4, 5}, 1e-5f, "the template's position");
  // Orb is turned 90 degrees about y, which carries +z onto +x.
  expect_near(copy->forward(), {1, 0, 0}, 1e-5f, "the template's rotation");
  EXPECT_EQ(copy->find<dh::ProjectileMover>()->target(), nullptr) << "no target hand-off";
  EXPECT_EQ(s.logs(kNoTarget), 0u);
}

TEST(Spawner, TheSurvivorsCopyStartsOneUnitAheadOfTheMuzzleTurnedLikeItsDirectionObject) {
  Range s;
  // The survivor faces +x; its muzzle is a child, the direction object stands apart. The fire
  // point, target flag and missing target play no part in the survivor's shots.
  s.load(
      Variant::Survivor,
      {{"VFXs", {"Shot0"}}, {"bala", "Shooter/Gun"}, {"direccion", "Dir"}, {"firePoint", "Far"}, {"useTarget", true}},
      {object("Dir", json::array(), {{"rotation", {10, 45, 0}}}),
       object("Far", json::array(), {{"position", {50, 50, 50}}})},
      {{"position", {2, 0, 0}},
       {"rotation", {0, 90, 0}},
       {"children", {object("Gun", json::array(), {{"position", {0, 1, 0.5}}})}}});
  s.bare.step(1);
  s.spawner().SpawnVFX();
  dh::Object* copy = s.find("Shot0(Clone)");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->parent(), nullptr);
  // Checks the set-up first: the gun's local (0, 1, 0.5), turned 90 degrees, becomes (0.5, 1, 0),
  // and the survivor's (2, 0, 0) is added. If this fails, the next check says nothing about the
  // spawner.
  expect_near(s.find("Shooter/Gun")->world_position(), {2.5f, 1, 0}, 1e-5f, "the muzzle (fixture)");
  expect_near(copy->world_position(), {3.5f, 1, 0}, 1e-5f, "one unit ahead along the survivor's facing");
  // Dir is turned 45 degrees and the survivor 90, so the two sources can be told apart: the offset
  // follows the survivor's facing, the copy's rotation follows Dir.
  const dh::Quat dir = s.find("Dir")->world_rotation();
  expect_near(copy->forward(), forward_of(dir), 1e-5f, "forward like direccion");
  expect_near(copy->up(), up_of(dir), 1e-5f, "up like direccion");
  // A fighter with the target flag on and no target would log and drop its copy; the survivor's
  // shot passes over that check.
  EXPECT_EQ(s.logs(kNoTarget), 0u);
  EXPECT_EQ(s.logs(kNoAim), 0u);
  EXPECT_EQ(copy->find<dh::ProjectileMover>()->target(), nullptr);
}

TEST(Spawner, ASpawnShakesOnlyWithTheFlagOnAndAShakerOnTheCameras) {
  struct Case {
    bool flag, shaker, shakes;
  } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (const auto& c : cases) {
    Range s;
    json rig = c.shaker ? object("Rig", {comp("Camera"), comp("CameraShaker")}) : camera("Rig");
    s.load(Variant::Player, {{"cameraShake", c.flag}, {"cameras", "Rig"}, {"firePoint", "Muzzle"}, {"VFXs", {"Orb"}}},
           {rig, object("Muzzle")});
    s.bare.step(1);
    s.spawner().SpawnVFX();
    EXPECT_EQ(s.objects_named("Orb(Clone)"), 1u) << "the spawn goes on: flag " << c.flag << " shaker " << c.shaker;
    // The third case has no shaker, so there is nothing to ask and surviving the spawn is the
    // whole check. For the others no step runs in between, so the shake must have begun inside
    // SpawnVFX.
    if (auto* shaker = s.find("Rig")->find<dh::CameraShaker>()) {
      EXPECT_EQ(shaker->shaking(), c.shakes) << c.flag;
    }
  }
}

TEST(Spawner, CameraShakeFlipsTheFlagSoTwoCallsLeaveItAsItWas) {
  for (bool initial : {false, true}) {
    Range s;
    s.load(Variant::Enemy, {{"cameraShake", initial}, {"VFXs", {"Orb"}}});
    s.bare.step(1);
    auto& sp = s.spawner();
    const dh::OperationInfo* op = sp.info()->operation("CameraShake");  // as a scene control calls it
    ASSERT_NE(op, nullptr);
    // One call is not "shake now": it turns the flag on or off, and that decides whether later
    // spawns shake. Both starting values are tried, since code that just set the flag to true
    // would pass from false alone.
    op->call(sp);
    EXPECT_EQ(sp.cameraShake, !initial);
    op->call(sp);
    EXPECT_EQ(sp.cameraShake, initial);
  }
}

// ------------------------------------------------------------------------------ the effects package

TEST(AimHelper, AimsAtTheFirstColliderUnderThePointerOrTheFarEndOfTheRayEveryTick) {
  Range s;
  s.bare.load({{"objects",
                {object("Eye", {comp("Camera")}),
                 object("Wall", {comp("Collider", {{"size", {4, 8, 1}}})}, {{"position", {0, 0, 10}}}),
                 object("Muzzle", {comp("AimHelper", {{"camera", "Eye"}})}, {{"position", {2, 0, 0}}})}}});
  auto* aim = s.find("Muzzle")->find<dh::AimHelper>();
  // The pointer is placed before the updates start, so that the identity checked next comes from
  // the helper being idle and not from a missing pointer.
  s.bare.world->input().touch(0, dh::input::Phase::Began, {640, 360});
  s.bare.step(2);
  EXPECT_EQ(aim->rotation(), (dh::Quat{1, 0, 0, 0})) << "no aim before the updates start";

  // Screen 1280 x 720, 60 degrees high: the ray's slope per unit ahead at the screen's edges.
  const float up_slope = std::tan(glm::radians(30.0f)), side_slope = up_slope * 1280.0f / 720.0f;
  // From here on each tick casts a new ray; without this call the rotation would stay at the
  // identity for all the cases below.
  aim->start_updating_ray();
  // The wall is 1 thick around z 10, so its near face is at 9.5. At the right screen edge the ray
  // is about 9.7 to the side by then, far past the wall's half width of 2, and runs its full 100
  // units. With a reach of 5 it ends before the wall. Pixel 540 is halfway from the centre to the
  // top and meets the face at about y 2.74, below the wall's top at 4.
  struct Case {
    const char* what;
    dh::Vec2 pointer;  // pixels, y up
    bool flat;
    float max_length;
    dh::Vec3 point;  // where the aim goes through
  } cases[] = {
      {"the wall under the centre", {640, 360}, false, 100, {0, 0, 9.5f}},
      {"past the wall's side: the far end of the ray",
       {1280, 360},
       false,
       100,
       glm::normalize(dh::Vec3{side_slope, 0, 1}) * 100.0f},
      {"the wall beyond a short reach", {640, 360}, false, 5, {0, 0, 5}},
      {"in 2D, high on the wall", {640, 540}, true, 100, {0, 0.5f * up_slope * 9.5f, 9.5f}},
  };
  for (const auto& c : cases) {
    // Both settings are written for every case, so that nothing carries over from the one before.
    aim->set_2d(c.flat);
    aim->max_length = c.max_length;
    s.bare.world->input().touch(0, dh::input::Phase::Moved, c.pointer);
    s.bare.step(1);  // the next tick takes the new pointer
    expect_near(aim->aim_point(), c.point, 1e-3f, c.what);
    // The aim runs from the muzzle at (2, 0, 0) to the point, not along the camera's ray. In 2D
    // the depth is dropped before normalizing; the other way round the direction would be too
    // short.
    dh::Vec3 dir = c.point - dh::Vec3{2, 0, 0};
    if (c.flat) dir.z = 0;
    expect_near(forward_of(aim->rotation()), glm::normalize(dir), 1e-4f, c.what);
  }
}

TEST(AimHelper, TurnsAnObjectToFaceADestinationWithinThePlaneIn2D) {
  Range s;
  s.bare.load(
      {{"objects", {object("Muzzle", {comp("AimHelper")}), object("Copy", json::array(), {{"position", {1, 1, 1}}})}}});
  auto* aim = s.find("Muzzle")->find<dh::AimHelper>();
  dh::Object* copy = s.find("Copy");
  aim->rotate_to_destination(*copy, {1, 1, 5});
  expect_near(copy->forward(), {0, 0, 1}, 1e-5f, "3D");
  aim->set_2d(true);
  // The offset from (1, 1, 1) is (3, 4, 8). Without its depth that is (3, 4, 0) of length 5, hence
  // (0.6, 0.8, 0).
  aim->rotate_to_destination(*copy, {4, 5, 9});
  expect_near(copy->forward(), {0.6f, 0.8f, 0}, 1e-5f, "2D drops the depth");
}

TEST(CameraShaker, ShakesWithinItsStrengthAndEndsExactlyAtRest) {
  Range s;
  s.bare.load({{"objects", {object("Cam", {comp("Camera"), comp("CameraShaker")}, {{"position", {1, 2, 3}}})}}});
  dh::Object* cam = s.find("Cam");
  auto* shaker = cam->find<dh::CameraShaker>();
  const dh::Vec3 rest{1, 2, 3};
  s.bare.step(1);
  shaker->shake();
  float widest = 0;
  for (int f = 0; f < 17; ++f) {  // 0.28 s of a 0.3 s shake
    s.bare.step(1);
    // The offset varies from frame to frame, so the largest one is kept; a single frame might
    // happen to lie close to rest.
    widest = std::max(widest, glm::distance(cam->local_position(), rest));
    EXPECT_NEAR(cam->local_position().z, 3, 1e-6) << "in the camera's own x-y plane";
  }
  EXPECT_GT(widest, 0.05f) << "it visibly shook";
  // With up to 0.2 on each of two axes the furthest point is the corner, 0.2 * sqrt(2), about
  // 0.283.
  EXPECT_LE(widest, 0.2f * std::sqrt(2.0f) + 1e-5f) << "each axis within the strength";
  // Now 20 frames or 0.33 s in, past the 0.3 s duration. The comparison below is exact, so the
  // shaker has to put the rest position itself back and not leave a small remainder from adding
  // and taking away offsets.
  s.bare.step(3);
  EXPECT_FALSE(shaker->shaking());
  EXPECT_EQ(cam->local_position(), rest) << "exactly at rest";

  // A second shake during one starts over, about the same rest position.
  shaker->shake();
  s.bare.step(10);
  shaker->shake();
  s.bare.step(10);
  EXPECT_TRUE(shaker->shaking()) << "0.33 s after the first, 0.17 s after the second";
  // Now 0.33 s after the second shake. Had that one taken the shaken position as its rest, the
  // camera would end slightly off here.
  s.bare.step(10);
  EXPECT_EQ(cam->local_position(), rest);

  // A follower that places the camera during a shake moves the rest with it.
  shaker->shake();
  s.bare.step(5);
  // The camera is moved from outside 5 frames into the shake. Putting back the old rest at the end
  // would throw it to (1, 2, 3) and undo the follower's move.
  cam->set_local_position({7, 2.5f, 3});
  s.bare.step(20);
  EXPECT_EQ(cam->local_position(), (dh::Vec3{7, 2.5f, 3}));
}

TEST(ProjectileMover, FliesForwardAtItsSpeedAndGoesAfterItsLifetime) {
  Range s;
  s.bare.world->templates().add(object("Dart", {comp("ProjectileMover", {{"speed", 15}, {"lifetime", 1}})}),
                                "dart.json");
  s.bare.load({{"objects", json::array()}});
  // Turned 90 degrees about y, so its own forward is world +x; flying along world +z would show at
  // once in the position check.
  dh::Object* dart = dh::spawn(*dh::find_template("Dart"), {0, 0, 0}, dh::euler_degrees({0, 90, 0}));
  s.bare.step(30);  // 0.5 s
  expect_near(dart->world_position(), {7.5f, 0, 0}, 1e-3f, "15 units/s along its forward axis");
  // Half of the one-second lifetime is used up, so about 30 frames remain. The window from 29 to
  // 32 allows for rounding in the summed frame times and for the removal taking effect at a
  // frame's end.
  const int gone = s.run_until_gone("Dart(Clone)", 60);
  EXPECT_GE(gone, 29) << "still there just before 1 s";
  EXPECT_LE(gone, 32) << "gone just after 1 s";
}

TEST(ProjectileMover, TurnsTowardItsTargetAtItsTurnRateAndReachesIt) {
  Range s;
  s.bare.world->templates().add(
      object("Seeker", {comp("ProjectileMover", {{"speed", 5}, {"homing", 90}, {"lifetime", 10}})}), "seeker.json");
  s.bare.load({{"objects", {object("Goal", json::array(), {{"position", {0, 0, 10}}})}}});
  // It starts facing +x with the goal along +z, a full 90 degrees off, so the turn rate shows
  // clearly in the first frame.
  dh::Object* seeker = dh::spawn(*dh::find_template("Seeker"), {0, 0, 0}, dh::euler_degrees({0, 90, 0}));
  seeker->find<dh::ProjectileMover>()->set_target(s.find("Goal"), nullptr);
  s.bare.step(1);
  const float a = glm::radians(1.5f);  // 90 degrees/s for 1/60 s
  expect_near(seeker->forward(), {std::cos(a), 0, std::sin(a)}, 1e-4f, "one frame's turn toward the goal");
  float closest = 1e9f;
  // At 5 units per second and 90 degrees per second it turns in a circle of radius 5 / 1.57, about
  // 3.2. The goal 10 units away lies outside that circle, so it can be reached. The seeker has no
  // collider and does not stop there, which is why the closest approach is tracked over the 5
  // seconds.
  for (int f = 0; f < 300; ++f) {
    s.bare.step(1);
    closest = std::min(closest, glm::distance(seeker->world_position(), dh::Vec3{0, 0, 10}));
  }
  EXPECT_LT(closest, 0.2f);

  // Once the target is gone it flies straight on.
  dh::remove_now(s.find("Goal"));
  // The heading is read after the goal has been removed and before the next step, so any turn made
  // without a target would count.
  const dh::Vec3 heading = seeker->forward();
  s.bare.step(10);
  expect_near(seeker->forward(), heading, 1e-6f, "straight on");
}

TEST(ProjectileMover, ACopyWithNoTargetHandedOverFindsOneByName) {
  Range s;
  s.bare.world->templates().add(
      object("Finder", {comp("ProjectileMover", {{"speed", 5}, {"lifetime", 10}, {"target_name", "Goal"}})}),
      "finder.json");
  s.bare.load({{"objects",
                {object("Decoy", json::array(), {{"position", {0, 0, -10}}}),
                 object("Goal", json::array(), {{"position", {0, 0, 10}}})}}});
  const dh::Template& t = *dh::find_template("Finder");
  dh::Object* by_name = dh::spawn(t, {0, 0, 0}, dh::euler_degrees({0, 90, 0}));
  dh::Object* handed = dh::spawn(t, {0, 0, 0}, dh::euler_degrees({0, 90, 0}));
  // The target is handed over before the first step, ahead of any search by name. Decoy lies on
  // the opposite side from Goal, so the two copies cannot end up with the same answer by chance.
  handed->find<dh::ProjectileMover>()->set_target(s.find("Decoy"), nullptr);
  s.bare.step(1);
  EXPECT_EQ(by_name->find<dh::ProjectileMover>()->target(), s.find("Goal"));
  EXPECT_EQ(handed->find<dh::ProjectileMover>()->target(), s.find("Decoy")) << "a handed-over target wins";

  // No object of that name: one line, and it flies straight on.
  dh::remove_now(s.find("Goal"));
  dh::Object* lost = dh::spawn(t, {0, 0, 0}, dh::euler_degrees({0, 90, 0}));
  s.bare.step(3);
  EXPECT_EQ(lost->find<dh::ProjectileMover>()->target(), nullptr);
  // One line over three steps: the failed search is not repeated on every tick. by_name, whose
  // goal has just been removed, adds no line of its own either.
  EXPECT_EQ(s.logs("ProjectileMover: no object named 'Goal' to home on; flying straight"), 1u);
  expect_near(lost->forward(), {1, 0, 0}, 1e-6f, "straight on");
}

TEST(ProjectileMover, TheFirstContactSpawnsTheHitEffectOnceAndRemovesTheProjectile) {
  Range s;
  s.bare.load({{"objects", {object("Fighter")}}});
  dh::Object* orb = dh::spawn(*dh::find_template("Orb"), {0, 0, 0}, dh::Quat{1, 0, 0, 0});
  s.bare.step(1);
  // Both contacts arrive in the same frame, while the projectile still exists. It must remember
  // that it has already hit, because its removal comes too late to stop the second one.
  s.bare.world->deliver_contact(*orb, *s.find("Fighter"), {1, 2, 3});
  s.bare.world->deliver_contact(*orb, *s.find("Fighter"), {4, 5, 6});
  ASSERT_EQ(s.objects_named("Boom(Clone)"), 1u) << "later contacts are ignored";
  expect_near(s.find("Boom(Clone)")->world_position(), {1, 2, 3}, 1e-6f, "at the contact point");
  EXPECT_TRUE(orb->alive()) << "removed at the end of the frame, not at once";
  s.bare.step(1);
  EXPECT_EQ(s.objects_named("Orb(Clone)"), 0u);
  // 0.5 s is 30 frames; the margin covers rounding and the frame in which the removal happens.
  const int gone = s.run_until_gone("Boom(Clone)", 60);
  EXPECT_GE(gone, 29) << "the hit effect lasts its 0.5 s";
  EXPECT_LE(gone, 32);
}

TEST(ProjectileMover, AKinematicProjectileHitsAStaticWall) {
  Range s;
  s.bare.load({{"objects", {object("Wall", {comp("Collider", {{"size", {4, 4, 1}}})}, {{"position", {0, 0, 5}}})}}});
  // Neither side is a dynamic body: the orb is kinematic and the wall has just a collider. The
  // contact has to come from the physics here, not from deliver_contact as in the test before.
  dh::spawn(*dh::find_template("Orb"), {0, 0, 0}, dh::Quat{1, 0, 0, 0});
  const int frames = s.run_until_gone("Orb(Clone)", 60);
  EXPECT_GT(frames, 0) << "the physics reported the contact";
  // 4.3 units are the wall's face at 4.5 less the orb's radius of 0.2. At 15 units per second that
  // is about 17 frames, so 25 leaves some room and still rejects an orb that passes through.
  EXPECT_LE(frames, 25) << "at 15 units/s it meets the wall's face 4.3 units away within 0.3 s";
  ASSERT_EQ(s.objects_named("Boom(Clone)"), 1u);
  EXPECT_NEAR(s.find("Boom(Clone)")->world_position().z, 4.5, 0.3) << "at the wall's face";
}

TEST(Effects, OutOfRangeSettingsAreRefusedAtLoadNamingTheField) {
  // Each row uses a value just outside what is allowed. Settings that must be above 0 are tried
  // with 0; strength, speed and homing accept 0 and are tried with a negative number.
  struct Case {
    json component;
    const char* message;
  } cases[] = {
      {comp("AimHelper", {{"max_length", 0}}), "field 'AimHelper.max_length': must be above 0"},
      {comp("CameraShaker", {{"duration", 0}}), "field 'CameraShaker.duration': must be above 0"},
      {comp("CameraShaker", {{"strength", -1}}), "field 'CameraShaker.strength': must be 0 or more"},
      {comp("ProjectileMover", {{"speed", -1}}), "field 'ProjectileMover.speed': must be 0 or more"},
      {comp("ProjectileMover", {{"lifetime", 0}}), "field 'ProjectileMover.lifetime': must be above 0"},
      {comp("ProjectileMover", {{"homing", -5}}), "field 'ProjectileMover.homing': must be 0 or more"},
      {comp("Lifetime", {{"seconds", 0}}), "field 'Lifetime.seconds': must be above 0"},
  };
  for (const auto& c : cases) {
    Range s;
    try {
      s.bare.load({{"objects", {object("Thing", {c.component})}}});
      // Reached when the load goes through. It records the failure without leaving the loop, so
      // the remaining rows are still tried.
      ADD_FAILURE() << c.message << ": loaded";
    } catch (const dh::engine::LoadError& e) {
      // The whole message is compared, including file and object, so the text has to name the
      // exact place of the bad value.
      EXPECT_EQ(std::string(e.what()), std::string("test.json: object 'Thing': ") + c.message);
    }
  }
}

}  // namespace
