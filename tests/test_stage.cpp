// The camera and stage helpers on tiny scenes in a real headless World with real Bullet: the
// followers, the camera that dodges walls, the sliding floor, turning by stick and by touch, the
// crosshair ray and the short-lived sound objects.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/controls/joystick_system.h"
#include "engine/physics/physics_system.h"
#include "platform/camera.h"
#include "platform/joystick.h"
#include "stage/aiming.h"
#include "stage/audio.h"
#include "stage/cameras.h"
#include "stage/movers.h"
#include "stage/turning.h"
#include "state/state.h"
#include "support.h"

namespace {

using dh::input::Phase;
using nlohmann::json;

json object(const std::string& name, json position, json components = json::array(), json extra = json::object()) {
  json o = {{"name", name}, {"position", position}, {"components", components}};
  o.update(extra);
  return o;
}

json box_collider(json size) { return {{"type", "Collider"}, {"shape", "box"}, {"size", size}}; }

// Heading of an object's forward axis about world y, degrees (0 along +z, 90 along +x).
float yaw(const dh::Object& o) {
  const dh::Vec3 f = o.forward();
  return glm::degrees(std::atan2(f.x, f.z));
}

struct Stage : ::testing::Test {
  test::Bare bare;
  dh::engine::World& world = *bare.world;

  Stage() { world.add_system(std::make_unique<dh::engine::JoystickInput>()); }

  void load(json objects) { bare.load({{"objects", std::move(objects)}}); }
  dh::Object& at(const char* path) {
    dh::Object* o = world.resolve(path);
    if (!o) throw std::runtime_error(std::string("no object ") + path);
    return *o;
  }
  void frame(float dt = 1.0f / 60.0f) { bare.step(1, dt); }
  /// One frame with a touch event fed first (pixels, y up).
  void frame_with_touch(int id, Phase phase, dh::Vec2 pos, float dt = 1.0f / 60.0f) {
    world.input().begin_frame();
    world.input().touch(id, phase, pos);
    world.frame(dt);
  }
  uint64_t logged(const char* text) const { return world.log().count(text); }
  const std::vector<dh::engine::PhysicsSystem::DebugRay>& rays() const {
    return world.system<dh::engine::PhysicsSystem>()->rays();
  }
};

// ------------------------------------------------------------------------------ followers

TEST_F(Stage, FollowersHoldOneCoordinateOnTheFightersOrTheSurvivorAndKeepTheOthers) {
  load({object("Duel", {1, 2, 3}, {{{"type", "movecamara"}}}), object("Power", {1, 2, 3}, {{{"type", "camara_poder"}}}),
        object("Horde", {1, 2, 3}, {{{"type", "muevecamera"}}}),
        object("Marker", {1, 2, 3}, {{{"type", "posicionplauer"}}}),
        object("Target", {1, 2, 3}, {{{"type", "tarjetposicion"}}})});
  struct Case {
    float player_x, enemy_x, controlador_x, controlador_z;
    float duel_x, power_x, horde_x, target_z;
  } cases[] = {
      // The fighters as the duel has them: player.x never leaves 0.
      {0, 6, 0, 0, /*midpoint*/ 3, /*beside*/ -3, 0, 0},
      // A player fighter off 0 tells the midpoint from half of enemy.x.
      {2, 6, 4, -2, 4, -1, 4, -2},
      {-1, -5, -3, 7.5f, -3, -4, -3, 7.5f},
  };
  for (const Case& c : cases) {
    state::player.x = c.player_x;
    state::enemy.x = c.enemy_x;
    state::controlador.x = c.controlador_x;
    state::controlador.z = c.controlador_z;
    frame();
    const std::string at_case = "player.x " + std::to_string(c.player_x) + ", enemy.x " + std::to_string(c.enemy_x);
    EXPECT_EQ(at("Duel").world_position(), dh::Vec3(c.duel_x, 2, 3)) << at_case;
    EXPECT_EQ(at("Power").world_position(), dh::Vec3(c.power_x, 2, 3)) << at_case;
    EXPECT_EQ(at("Horde").world_position(), dh::Vec3(c.horde_x, 2, 3)) << at_case;
    EXPECT_EQ(at("Marker").world_position(), dh::Vec3(c.horde_x, 2, 3)) << at_case;
    EXPECT_EQ(at("Target").world_position(), dh::Vec3(1, 2, c.target_z)) << at_case;
  }
}

TEST_F(Stage, MiracamaraLooksTheWayTheMainCameraLooks) {
  load({object("Side", {0, 0, 0}, {{{"type", "Camera"}, {"main", false}}}, {{"rotation", {0, -90, 0}}}),
        object("Eye", {5, 1, 0}, {{{"type", "Camera"}, {"main", true}}}, {{"rotation", {20, 135, 0}}}),
        object("Sight", {-3, 0, 2}, {{{"type", "miracamara"}}})});
  frame();
  const dh::Vec3 want = at("Eye").forward(), got = at("Sight").forward();
  EXPECT_NEAR(got.x, want.x, 1e-5);
  EXPECT_NEAR(got.y, want.y, 1e-5);
  EXPECT_NEAR(got.z, want.z, 1e-5);
  EXPECT_EQ(at("Sight").world_position(), dh::Vec3(-3, 0, 2)) << "it turns, it does not move";
}

// ------------------------------------------------------------------------------ camaraesquiva

// A pivot at (0, 1, 0) with the camera resting 4 units behind it (local -z) and a wall across
// the way whose front face is `face` units behind the pivot.
struct StageDodge : Stage {
  void build(json rest, float face) {
    json camera = object("Camera", rest, {{{"type", "camaraesquiva"}, {"referenceTransform", "Pivot"}}});
    load({object("Pivot", {0, 1, 0}, json::array(), {{"children", {camera}}}),
          object("Wall", {0, 1, -face - 0.1f}, {box_collider({6, 6, 0.2})})});
    // Colliders join the simulation at the first physics step: one 0.02 s frame settles that.
    frame(0.02f);
  }
  dh::Object& camera() { return at("Pivot/Camera"); }
  stage::camaraesquiva& dodge() { return *camera().find<stage::camaraesquiva>(); }
};

TEST_F(StageDodge, ASphereCastHitPutsTheCameraTheOffsetShortOfTheObstacleAlongItsRestingDirection) {
  struct Case {
    const char* what;
    float face;      // world units behind the pivot
    float expect_z;  // the camera's local z
  } cases[] = {
      {"wall 1.8 behind: hit at 1.5, camera at 1.5 - 0.3", 1.8f, -1.2f},
      {"wall 0.4 behind: hit at 0.1, a negative factor puts it in front of the pivot", 0.4f, 0.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build({0, 0, -4}, c.face);
    frame();
    EXPECT_NEAR(camera().local_position().z, c.expect_z, 0.01);
    EXPECT_EQ(camera().local_position().x, 0);
    EXPECT_EQ(camera().local_position().y, 0);
    EXPECT_EQ(dodge().defaultPos, dh::Vec3(0, 0, -4)) << "the resting place is kept";
  }
  EXPECT_TRUE(world.cursor_locked) << "the camera locks and hides the pointer when it starts";
}

TEST_F(StageDodge, OnceTheWayIsClearItGlidesBackAndALongFrameSnapsItHome) {
  build({0, 0, -4}, 1.8f);
  frame();
  ASSERT_NEAR(camera().local_position().z, -1.2f, 0.01);
  const float start = camera().local_position().z;
  world.remove_now(&at("Wall"));

  frame(1.0f / 60.0f);  // t = 15 / 60 = 0.25 of the way home
  EXPECT_NEAR(camera().local_position().z, start + (-4 - start) * 0.25f, 1e-5);
  const float mid = camera().local_position().z;
  frame(0.02f);  // t = 0.3
  EXPECT_NEAR(camera().local_position().z, mid + (-4 - mid) * 0.3f, 1e-5);

  frame(1.0f / 15.0f);  // t = 1: straight home
  EXPECT_EQ(camera().local_position(), dh::Vec3(0, 0, -4));
}

TEST_F(StageDodge, AFrameOfAFifteenthOfASecondOrLongerSnapsHomeFromAnywhere) {
  for (float dt : {1.0f / 15.0f, 0.2f}) {
    build({0, 0, -4}, 50);  // far beyond the resting distance: never hit
    camera().set_local_position({3, -2, 1});
    frame(dt);
    EXPECT_EQ(camera().local_position(), dh::Vec3(0, 0, -4)) << "frame of " << dt << " s";
  }
}

TEST_F(StageDodge, ACameraRestingOnThePivotStaysThereWithAWallRightBehindIt) {
  for (json rest : {json{0, 0, 0}, json{0, 0, 0.000005}}) {
    build(rest, 0.05f);
    EXPECT_EQ(dodge().directionNormalized, dh::Vec3(0)) << "no direction to slide along";
    camera().set_local_position({0, 0, 0});
    for (int i = 0; i < 5; ++i) frame();
    const dh::Vec3 p = camera().local_position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_NEAR(glm::length(p), 0, 1e-5) << "rest " << rest.dump();
  }
}

TEST_F(StageDodge, APivotInsideTheSurvivorsCapsuleLeavesTheCameraAtRest) {
  json cam = object("Camera", {0, 0, -4}, {{{"type", "camaraesquiva"}, {"referenceTransform", "Pivot"}}});
  load({object("Survivor", {0, 1, 0},
               {{{"type", "Collider"}, {"shape", "capsule"}, {"radius", 0.5}, {"height", 2}},
                {{"type", "RigidBody"}, {"kinematic", true}}}),
        object("Pivot", {0, 1.2f, 0}, json::array(), {{"children", {cam}}})});
  for (int i = 0; i < 10; ++i) frame(0.02f);
  EXPECT_EQ(camera().local_position(), dh::Vec3(0, 0, -4)) << "nothing but the survivor around";
}

// ------------------------------------------------------------------------------ muevepiso

TEST_F(Stage, TheFloorStepsOnceMoreThanATenthOfASecondHasGatheredAtMostOnceAFrame) {
  struct Case {
    const char* what;
    float dt;
    std::vector<float> z;  // after each frame
  } cases[] = {
      {"25 fps: a step every third frame, after 0.12 s", 0.04f, {0, 0, -1, -1, -1, -2}},
      {"20 fps: exactly 0.1 s gathered is not enough", 0.05f, {0, 0, -1, -1, -1, -2}},
      {"5 fps: one step a frame, the extra time is dropped", 0.2f, {-1, -2, -3}},
      {"a second-long frame still takes one step", 1.0f, {-1, -2}},
  };
  for (const Case& c : cases) {
    load({object("Floor", {0, 0, 0}, {{{"type", "muevepiso"}}})});
    for (size_t i = 0; i < c.z.size(); ++i) {
      frame(c.dt);
      EXPECT_EQ(at("Floor").world_position().z, c.z[i]) << c.what << ", frame " << i + 1;
    }
  }
}

TEST_F(Stage, TheFloorStandsStillWhileTheSurvivorHasLostAndItsTimerWaits) {
  load({object("Floor", {2, -1, 0}, {{{"type", "muevepiso"}}})});
  auto& piso = *at("Floor").find<stage::muevepiso>();
  frame(0.04f);
  frame(0.04f);
  state::controlador.perdio = true;
  for (int i = 0; i < 10; ++i) frame(0.2f);
  EXPECT_EQ(at("Floor").world_position(), dh::Vec3(2, -1, 0));
  EXPECT_FLOAT_EQ(piso.tiempomueve, 0.08f) << "no time gathers while lost";
  state::controlador.perdio = false;
  frame(0.04f);
  EXPECT_EQ(at("Floor").world_position(), dh::Vec3(2, -1, -1)) << "the 0.08 s from before count";
}

// ------------------------------------------------------------------------------ DesAudio

TEST_F(Stage, ASoundObjectGoesOnTheFirstTickPastTwoSecondsNeverAtExactlyTwo) {
  struct Case {
    float dt;
    int ticks_alive;  // ticks after which exactly 2 s have gathered
  } cases[] = {{0.25f, 8}, {0.5f, 4}};
  for (const Case& c : cases) {
    load({object("Boom", {0, 0, 0}, {{{"type", "DesAudio"}}}, {{"children", {object("Echo", {0, 0, 0})}}})});
    dh::Ref<dh::Object> boom = &at("Boom"), echo = &at("Boom/Echo");
    for (int i = 0; i < c.ticks_alive; ++i) frame(c.dt);
    ASSERT_TRUE(boom) << "still here with exactly 2 s gathered (dt " << c.dt << ")";
    EXPECT_FLOAT_EQ(boom->find<stage::DesAudio>()->tiempod, 2.0f);
    frame(c.dt);
    EXPECT_FALSE(boom) << "gone past 2 s (dt " << c.dt << ")";
    EXPECT_FALSE(echo) << "its children go with it";
  }
}

// ------------------------------------------------------------------------------ rotaplayer

TEST_F(Stage, RotaplayerTurnsByTheStickTimesSpeedDegreesEachTick) {
  struct Case {
    float horizontal, vertical, speed;
    float degrees_per_tick;
  } cases[] = {
      {5, 0, 2, 10},       // full right
      {-2.5f, 0, 4, -10},  // half left
      {0, 5, 3, 0},        // straight up turns nothing
      {5, 5, 0, 0},        // speed 0 never turns
      {-5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    load({object("Pad", {0, 0, 0}, {{{"type", "Joystick"}}}),
          object("Survivor", {0, 0, 0}, {{{"type", "rotaplayer"}, {"Joystick", "Pad"}, {"speed", c.speed}}})});
    world.stick = dh::Vec2{c.horizontal, c.vertical};
    for (int tick = 1; tick <= 3; ++tick) {
      frame();
      EXPECT_NEAR(yaw(at("Survivor")), c.degrees_per_tick * float(tick), 1e-3)
          << "stick " << c.horizontal << ", speed " << c.speed << ", tick " << tick;
    }
    world.stick.reset();
    frame();
    EXPECT_NEAR(yaw(at("Survivor")), c.degrees_per_tick * 3, 1e-3) << "a released stick reads 0";
  }
}

TEST_F(Stage, RotaplayerKeepsTheGamesDefaultsForUnsetFields) {
  load({object("Survivor", {0, 0, 0}, {{{"type", "rotaplayer"}}})});
  const auto& r = *at("Survivor").find<stage::rotaplayer>();
  EXPECT_EQ(r.Speed, 5);
  EXPECT_EQ(r.speed, 0);
}

// ------------------------------------------------------------------------------ gira, giracamara

// A main camera 10 units in front of a 2-unit cube tagged "cube" that carries a gira; the
// screen centre (640, 360 on the 1280 x 720 screen) looks straight at it.
struct StageTouch : Stage {
  const dh::Vec2 on_cube{640, 360}, beside{40, 40};
  void build(bool active, bool with_picker) {
    json eye = object("Eye", {0, 0, -10}, {{{"type", "Camera"}, {"main", true}}});
    if (with_picker) eye["components"].push_back({{"type", "giracamara"}});
    load({eye, object("Box", {0, 0, 0}, {box_collider({2, 2, 2}), {{"type", "gira"}, {"isActive", active}}},
                      {{"tag", "cube"}})});
    frame(0.02f);  // the cube joins the simulation
  }
  stage::gira& box() { return *at("Box").find<stage::gira>(); }
};

TEST_F(StageTouch, GiracamaraFlipsTheCubeOnlyOnTheFrameATouchBeginsOverIt) {
  build(true, true);
  struct Step {
    const char* what;
    int id;
    Phase phase;
    bool on;  // over the cube
    bool boton;
    bool active_after;
  } steps[] = {
      {"a touch begins on the cube: off", 0, Phase::Began, true, false, false},
      {"it lifts (the gira is off, so that changes nothing)", 0, Phase::Ended, true, false, false},
      {"another begins on it: on again", 1, Phase::Began, true, false, true},
      {"held still over it", 1, Phase::Stationary, true, false, true},
      {"it lifts: a single lifted finger turns the gira off", 1, Phase::Ended, true, false, false},
      {"a touch begins beside the cube", 2, Phase::Began, false, false, false},
      {"and slides onto it", 2, Phase::Moved, true, false, false},
      {"and rests there", 2, Phase::Stationary, true, false, false},
      {"and lifts", 2, Phase::Ended, true, false, false},
      {"a touch begins on it while a button is held", 3, Phase::Began, true, true, false},
      {"and lifts, the button still held", 3, Phase::Ended, true, true, false},
      {"a touch begins on it once the button is let go", 4, Phase::Began, true, false, true},
  };
  for (const Step& s : steps) {
    state::controlador.boton = s.boton;
    frame_with_touch(s.id, s.phase, s.on ? on_cube : beside);
    EXPECT_EQ(box().isActive, s.active_after) << s.what;
  }
}

TEST_F(StageTouch, GiraTurnsByTheDragOfASingleFingerAndStopsWhenItLifts) {
  build(true, false);
  frame_with_touch(0, Phase::Began, {100, 100});
  frame_with_touch(0, Phase::Moved, {130, 90});
  EXPECT_NEAR(yaw(at("Box")), 30, 1e-3) << "30 pixels right is 30 degrees";
  EXPECT_EQ(box().activeColor, (dh::Color{1, 0, 0, 1}));
  frame_with_touch(0, Phase::Moved, {120, 300});
  EXPECT_NEAR(yaw(at("Box")), 20, 1e-3) << "only the horizontal movement counts";
  frame_with_touch(0, Phase::Ended, {120, 300});
  EXPECT_FALSE(box().isActive);
  frame_with_touch(5, Phase::Began, {100, 100});
  frame_with_touch(5, Phase::Moved, {200, 100});
  EXPECT_NEAR(yaw(at("Box")), 20, 1e-3) << "an inactive gira ignores drags";
  EXPECT_EQ(box().activeColor, (dh::Color{1, 1, 1, 1}));
}

TEST_F(StageTouch, GiraWithTwoFingersOnlyColoursItselfAndWithAButtonHeldDoesNothingAtAll) {
  build(true, false);
  world.input().begin_frame();
  world.input().touch(0, Phase::Began, {100, 100});
  world.input().touch(1, Phase::Began, {900, 100});
  world.frame(1.0f / 60.0f);
  world.input().begin_frame();
  world.input().touch(0, Phase::Moved, {140, 100});
  world.frame(1.0f / 60.0f);
  EXPECT_NEAR(yaw(at("Box")), 0, 1e-3) << "two fingers do not turn it";
  EXPECT_EQ(box().activeColor, (dh::Color{1, 0, 0, 1}));
  world.input().begin_frame();
  world.input().touch(0, Phase::Ended, {140, 100});
  world.frame(1.0f / 60.0f);
  EXPECT_TRUE(box().isActive) << "a finger lifted beside another keeps it active";

  state::controlador.boton = true;  // held from the very first tick
  build(true, false);
  frame_with_touch(0, Phase::Began, {100, 100});
  frame_with_touch(0, Phase::Moved, {140, 100});
  frame_with_touch(0, Phase::Ended, {140, 100});
  EXPECT_NEAR(yaw(at("Box")), 0, 1e-3);
  EXPECT_TRUE(box().isActive);
  EXPECT_EQ(box().activeColor, (dh::Color{1, 1, 1, 1})) << "not even the active colour is set";
}

// ------------------------------------------------------------------------------ mira

TEST_F(Stage, MiraTracesEveryPhysicsStepAndPutsTheCrosshairWhereTheRayLands) {
  load({object("Gun", {0, 1, 0}, {{{"type", "mira"}, {"mira1", "Cross"}}}), object("Cross", {9, 9, 9}),
        object("Wall", {0, 1, 5}, {box_collider({4, 4, 1})})});
  frame(0.02f);  // the wall joins the simulation during this step
  const uint64_t hits = logged("Did Hit"), misses = logged("Did not Hit");

  frame(0.04f);  // two physics steps
  EXPECT_EQ(logged("Did Hit"), hits + 2);
  EXPECT_EQ(logged("Did not Hit"), misses);
  EXPECT_EQ(at("Cross").world_position(), dh::Vec3(0, 1, 4.5f));
  ASSERT_EQ(rays().size(), 2u);
  EXPECT_EQ(rays()[0].color, (dh::Color{1, 0.92156863f, 0.015686275f, 1}));
  EXPECT_EQ(rays()[0].from, dh::Vec3(0, 1, 0));
  EXPECT_EQ(rays()[0].dir, dh::Vec3(0, 0, 4.5f)) << "drawn from the gun to the hit point";

  frame(1.0f / 60.0f);  // less than a step left over: no step, no line
  frame(1.0f / 60.0f);
  EXPECT_EQ(logged("Did Hit"), hits + 3) << "one line per physics step, not per frame";

  world.remove_now(&at("Wall"));
  frame(0.04f);
  EXPECT_EQ(logged("Did not Hit"), misses + 2);
  EXPECT_EQ(logged("Did Hit"), hits + 3);
  EXPECT_EQ(at("Cross").world_position(), dh::Vec3(0, 1, 4.5f)) << "a miss leaves the crosshair";
  ASSERT_EQ(rays().size(), 2u);
  EXPECT_EQ(rays().back().color, (dh::Color{1, 1, 1, 1}));
  EXPECT_EQ(rays().back().dir, dh::Vec3(0, 0, 1000));
}

// ------------------------------------------------------------------------------ set-up errors

TEST_F(Stage, MissingSceneDataIsSkippedWithOneLogLine) {
  json cube = object("Crate", {0, 0, 0}, {box_collider({2, 2, 2})}, {{"tag", "cube"}});
  load({object("Pivot", {0, 0, 0}, json::array(),
               {{"children", {object("Camera", {0, 0, -4}, {{{"type", "camaraesquiva"}}})}}}),
        object("Orphan", {0, 0, -4}, {{{"type", "camaraesquiva"}, {"referenceTransform", "Pivot"}}}),
        object("Survivor", {0, 0, 0}, {{{"type", "rotaplayer"}, {"speed", 3}}}),
        object("Eye", {0, 0, -10}, {{{"type", "Camera"}, {"main", true}}, {{"type", "giracamara"}}}),
        object("Gun", {0, 0, -5}, {{{"type", "mira"}}}), cube});
  frame(0.02f);
  for (int i = 0; i < 3; ++i) {
    frame_with_touch(i, Phase::Began, {640, 360});
    frame_with_touch(i, Phase::Ended, {640, 360});
  }
  for (const char* line : {"camaraesquiva on 'Pivot/Camera': no referenceTransform; the camera stays put",
                           "camaraesquiva on 'Orphan': no parent to rest in; the camera stays put",
                           "rotaplayer on 'Survivor': no Joystick widget; it does not turn",
                           "giracamara on 'Eye': 'Crate' is tagged \"cube\" but has no gira"})
    EXPECT_EQ(logged(line), 1u) << line;
  EXPECT_EQ(at("Pivot/Camera").local_position(), dh::Vec3(0, 0, -4));
  EXPECT_EQ(at("Orphan").local_position(), dh::Vec3(0, 0, -4));
  EXPECT_NEAR(yaw(at("Survivor")), 0, 1e-6);
  EXPECT_GT(logged("Did Hit"), 0u) << "a gun without a crosshair still traces its aim";
}

}  // namespace

// ------------------------------------------------------------------------------ duel framing

TEST(DuelFraming, APullbackBacksAwayJustFarEnoughForEveryPointAndNoFurther) {
  // A camera at the origin looking along +z with a 90-degree view both ways (tangents 1).
  const dh::Vec3 f{0, 0, 1}, r{1, 0, 0}, u{0, 1, 0};
  struct Case {
    std::vector<dh::Vec3> points;
    float margin, back;
  } cases[] = {
      {{{0, 0, 5}, {3, 0, 5}}, 1, 0},   // in the picture with room to spare
      {{{0, 0, 5}, {4, 0, 5}}, 1, 0},   // at the edge with exactly the margin
      {{{0, 0, 5}, {8, 0, 5}}, 1, 4},   // 9 across needs a depth of 9
      {{{-8, 0, 5}, {8, 0, 5}}, 0, 3},  // either side
      {{{0, 6, 2}}, 0, 4},              // above the picture
      {{{0, 0, -3}}, 0, 3},             // behind the camera
  };
  for (const Case& c : cases) {
    float back = 0;
    if (c.points.size() == 1)
      back = stage::pullback_to_frame({0, 0, 0}, f, r, u, 1, 1, c.margin, {c.points[0]});
    else
      back = stage::pullback_to_frame({0, 0, 0}, f, r, u, 1, 1, c.margin, {c.points[0], c.points[1]});
    EXPECT_NEAR(back, c.back, 1e-5) << c.points.back().x << " " << c.points.back().y << " " << c.points.back().z;
  }
}

// On the real duel scene, both cameras keep both fighters in the picture however far a
// knockdown or a power move pushed the AI fighter back (it stops at x 67), at the smallest
// window and at 1280 x 720; fighters standing close leave the camera where the scene put it.
TEST(DuelFraming, BothDuelCamerasKeepBothFightersInThePictureAtEverySeparation) {
  for (auto [w, h] : {std::pair{1280, 720}, std::pair{800, 640}}) {
    for (const char* camera : {"CameraRig/MainCamera", "CameraRig/PowerCamera"}) {
      test::Game g(w, h, 10);
      g.step(2);
      dh::engine::World& world = g.world();
      world.resolve("CameraRig/PowerCamera")->set_active(std::string(camera) == "CameraRig/PowerCamera");
      world.resolve("CameraRig/MainCamera")->set_active(std::string(camera) == "CameraRig/MainCamera");
      dh::Object* enemy = world.resolve("Enemy");
      for (float x : {7.4f, 12.0f, 25.0f, 45.0f, 67.0f}) {
        enemy->set_world_position({x, 1, 0});
        g.step(2);
        const dh::Camera* cam = dh::Camera::drawing_camera();
        ASSERT_TRUE(cam && cam->object().path() == camera);
        for (dh::Object* fighter : {world.resolve("Player"), enemy}) {
          for (float dy : {-1.0f, 0.0f, 1.0f}) {  // feet, middle and head
            const dh::Vec3 s = cam->world_to_screen(fighter->world_position() + dh::Vec3{0, dy, 0});
            const std::string what = std::string(camera) + " " + std::to_string(w) + "x" + std::to_string(h) +
                                     ", AI fighter at " + std::to_string(x) + ": " + fighter->name();
            EXPECT_GT(s.z, 0) << what;
            EXPECT_GE(s.x, 0) << what;
            EXPECT_LE(s.x, w) << what;
            EXPECT_GE(s.y, 0) << what;
            EXPECT_LE(s.y, h) << what;
          }
        }
      }
    }
  }
  // Close together at 1280 x 720 the main camera stands where the scene put it (only its x follows).
  test::Game g(1280, 720, 10);
  g.step(2);
  g.world().resolve("Enemy")->set_world_position({7.4f, 1, 0});
  g.step(2);
  const dh::Vec3 p = g.world().resolve("CameraRig/MainCamera")->world_position();
  EXPECT_NEAR(p.y, 2.6, 1e-4);
  EXPECT_NEAR(p.z, -9, 1e-4);
  EXPECT_NEAR(p.x, (state::player.x + state::enemy.x) / 2, 1e-4);
}

TEST(DuelFraming, BadFramingFieldsAreRefusedAtLoadNamingFileObjectAndField) {
  using nlohmann::json;
  struct Case {
    json components;
    const char* wants;
  } cases[] = {
      {{{{"type", "Camera"}}, {{"type", "movecamara"}, {"max_pullback", -1}}},
       "object 'Cam': field 'movecamara.max_pullback': must be 0 to 1000"},
      {{{{"type", "Camera"}}, {{"type", "camara_poder"}, {"max_pullback", 5000}}},
       "field 'camara_poder.max_pullback': must be 0 to 1000"},
      {{{{"type", "Camera"}}, {{"type", "movecamara"}, {"margin", -0.5}}},
       "field 'movecamara.margin': must be 0 to 100"},
      {{{{"type", "movecamara"}, {"max_pullback", 10}}}, "field 'movecamara.max_pullback': backing away to frame"},
  };
  for (const Case& c : cases) {
    test::Bare bare;
    std::string err;
    try {
      bare.load({{"objects", {{{"name", "Cam"}, {"components", c.components}}}}});
    } catch (const dh::engine::LoadError& e) {
      err = e.what();
    }
    EXPECT_NE(err.find(c.wants), std::string::npos) << "got: " << err << "\nwanted: " << c.wants;
  }
}
