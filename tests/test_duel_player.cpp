// The player's side of a duel: the player fighter (bars at creation, published x, swipes, its
// fire), the two animation drivers, the message labels, the arrow areas, and duel scenes that
// are refused at load for what their components need.

#include <gtest/gtest.h>

#include <string>

#include "duel/drivers.h"
#include "duel/labels.h"
#include "duel/player.h"
#include "duel_arena.h"
#include "engine/scene/scene_loader.h"
#include "platform/animator.h"
#include "platform/text_label.h"

namespace {

using dh::input::Phase;
using nlohmann::json;
using test::comp;

// ------------------------------------------------------------------------------ swipes

TEST(PlayerFighter, SwipeLengthIs15PercentOfTheScreenHeightInWholePixels) {
  // 15 percent of 719 is 107.85 and the expected length is 107, so the fraction is cut off;
  // rounding would give 108. The 1080 row, exactly 162, could not tell the two apart.
  for (auto [height, drag] : {std::pair{1080, 162.0f}, std::pair{719, 107.0f}}) {
    test::Game g(test::sized(1920, height));
    g.world().load_scene_json({{"objects", {{{"name", "P"}, {"components", {comp("player")}}}}}}, "p.json");
    g.step();
    EXPECT_FLOAT_EQ(g.world().resolve("P")->find<duel::player>()->dragDistance, drag) << height;
  }
}

// These cases call duel::swipe_kind directly with a drag length of 162, so no scene or input is
// involved. Screen y grows upward, so going from y 300 to 520 is an up swipe. The length must be
// exceeded: 462 - 300 = 162 gives no swipe, 463 - 300 = 163 does. The horizontal row moves 300
// pixels in x but 20 in y and still yields the empty string.
TEST(PlayerFighter, OnlyLongVerticalSwipesAreReported) {
  struct Case {
    dh::Vec2 from, to;
    const char* kind;
  } cases[] = {
      {{500, 300}, {510, 520}, "Up Swipe"}, {{500, 520}, {510, 300}, "Down Swipe"},
      {{500, 300}, {500, 462}, ""},          // exactly the drag length: a tap
      {{500, 300}, {662, 300}, ""},          // exactly along x as well
      {{500, 300}, {700, 500}, "Up Swipe"},  // dx == dy, both long: vertical
      {{100, 500}, {400, 480}, ""},          // horizontal
      {{500, 300}, {500, 463}, "Up Swipe"},  // one pixel past
  };
  // Both sides are C strings, so the comparison has to be by characters; EXPECT_EQ would compare
  // the two pointers.
  for (const Case& c : cases) EXPECT_STREQ(duel::swipe_kind(c.from, c.to, 162), c.kind);
}

// A one-object scene with the player fighter on a 1080-pixel-high screen, which makes the drag
// length 162 pixels. The constructor runs one frame, so the fighter has had a step before a test
// sends its first touch.
struct Duelist {
  test::Game g{test::sized(1920, 1080)};
  Duelist() {
    g.world().load_scene_json(
        {{"objects", {{{"name", "P"}, {"position", {5.7, 1, 0}}, {"components", {comp("player")}}}}}}, "p.json");
    g.step();
  }
  // Each call is one frame, and all the touches given to it arrive in that frame. A test that
  // needs phases in sequence makes one call per phase.
  void frame(std::initializer_list<std::tuple<int, Phase, dh::Vec2>> touches) {
    g.step_with([&](dh::engine::InputState& in) {
      for (auto& [id, phase, at] : touches) in.touch(id, phase, at);
    });
  }
  uint64_t logged(const char* line) { return g.world().log().count(line); }
};

// The swipe is judged from where the touch began to where it ended: 520 - 300 = 220 pixels, past
// 162. The Moved frame has covered just 100 by then.
TEST(PlayerFighter, ASwipeOfTouch0IsReadThroughItsPhases) {
  Duelist d;
  d.frame({{0, Phase::Began, {500, 300}}});
  d.frame({{0, Phase::Moved, {505, 400}}});
  d.frame({{0, Phase::Ended, {510, 520}}});
  EXPECT_EQ(d.logged("Up Swipe"), 1u);
  const auto& p = *d.g.world().resolve("P")->find<duel::player>();
  // fp keeps the Began position although the finger went on to x 505 and 510, while lp follows the
  // finger to its end.
  EXPECT_FLOAT_EQ(p.fp.x, 500);
  EXPECT_FLOAT_EQ(p.lp.y, 520);
}

// Touch 1 goes down in the second frame and is not lifted, so it is still held when touch 0 ends.
// The 400 pixels touch 0 travelled would otherwise count as an up swipe. lp.y staying at 300 shows
// that the end position was not taken in at all, which the missing log line alone would not prove.
TEST(PlayerFighter, WithTwoFingersDownTheSwipeIsNotRead) {
  Duelist d;
  d.frame({{0, Phase::Began, {500, 300}}});
  d.frame({{1, Phase::Began, {900, 300}}});
  d.frame({{0, Phase::Ended, {510, 700}}});
  EXPECT_EQ(d.logged("Up Swipe"), 0u);
  EXPECT_FLOAT_EQ(d.g.world().resolve("P")->find<duel::player>()->lp.y, 300);
}

TEST(PlayerFighter, ResetsTheBarsWhenMadeAndPublishesItsX) {
  test::Game g;
  state::barravida = {};
  // The first three fields get values that differ from the 0 expected after the load, so a skipped
  // reset shows. vida9 and player.vida get the very values expected back, so a reset that reaches
  // too far shows as well.
  state::barravida.vida3 = 256;
  state::barravida.vida2 = 40;
  state::barravida.vidadec = 260;
  state::barravida.vida9 = 106;
  state::player.vida = 120;
  g.world().load_scene_json(
      {{"objects", {{{"name", "P"}, {"position", {5.7, 1, 0}}, {"components", {comp("player")}}}}}}, "p.json");
  EXPECT_EQ(state::barravida.vida, 300) << "at creation, before the scene starts";
  EXPECT_EQ(state::barravida.vida3, 0);
  EXPECT_EQ(state::barravida.vida2, 0);
  EXPECT_EQ(state::barravida.vidadec, 0);
  EXPECT_EQ(state::barravida.vida9, 106) << "the AI fighter's power bar is not the player's";
  EXPECT_FLOAT_EQ(state::player.vida, 120);
  // The bars were checked straight after the load, but x is read after a frame. Moving the object
  // and stepping again shows that x is published repeatedly and not once at the start.
  g.step();
  EXPECT_FLOAT_EQ(state::player.x, 5.7f);
  g.world().resolve("P")->set_world_position({3, 1, 0});
  g.step();
  EXPECT_FLOAT_EQ(state::player.x, 3);
}

TEST(PlayerFighter, TheFireControlSendsAFireballThatKnocksTheAiFighterDown) {
  // The real level-2 scene: the on-screen control "fire" calls the player fighter's SpawnVFX.
  test::Game g(1280, 720, 10);
  g.step(2);
  // A failed press stops the test here; otherwise the loop below would use up its 120 frames and
  // report a missing knockdown instead of the real cause. Press and release happen with no frame
  // between them, so the shot must not depend on the control being held.
  ASSERT_TRUE(g.rt->world().system<dh::engine::ControlsSystem>()->press("fire"));
  g.rt->world().system<dh::engine::ControlsSystem>()->release("fire");
  int frames = 0;
  while (!state::enemy.caido && frames < 120) {
    g.step();
    ++frames;
  }
  EXPECT_TRUE(state::enemy.caido);
  // One hit takes 10 from 300 and adds 10 to vida2. A fireball counted twice would leave 280 and
  // 20.
  EXPECT_FLOAT_EQ(state::enemy.vida, 290);
  EXPECT_EQ(state::barravida.vida2, 10);
  EXPECT_EQ(state::enemycontroller.estado, 8);
}

TEST(PlayerFighter, TheAiFightersAttacksFindThePlayerFighterFromTheirSpawnPoint) {
  // Its copies appear 2 units out in z from the AI fighter; homing on the player fighter by
  // name brings them onto its collider.
  for (int scene : {10, 11}) {
    test::Game g(1280, 720, scene);
    // The level must match the scene: scene 10 is level 2, scene 11 is level 3.
    state::game.nivel = scene == 10 ? 2 : 3;
    // The draws are queued before the first step, so the first random choices made in the scene
    // take these values and the attack is the same on every run.
    g.world().random().push_draws({0.7f, 0.7f, 0.0f, 0.0f, 0.0f});  // (4,4): the purple arrow
    int frames = 0;
    // The loop ends at the first loss of health, so the 290 below is the cost of a single hit. The
    // limit of 240 frames keeps a missed attack from looping for ever.
    while (state::player.vida == 300 && frames < 240) {
      g.step();
      ++frames;
    }
    EXPECT_FLOAT_EQ(state::player.vida, 290) << "scene " << scene;
    EXPECT_TRUE(state::player.caido);
  }
}

// ------------------------------------------------------------------------------ drivers

TEST(AnimationDrivers, EachForwardsOnlyItsOwnCodes) {
  // For each code, whether each driver passes it on to its Animator. Codes 70 and 500 go through
  // for the player fighter alone; 19, 69, 400 and -1 are dropped by both.
  struct Case {
    int code;
    bool player, enemy;
  } cases[] = {{0, true, true},    {7, true, true},    {18, true, true},    {70, true, false},
               {100, true, true},  {200, true, true},  {300, true, true},   {500, true, false},
               {19, false, false}, {69, false, false}, {400, false, false}, {-1, false, false}};
  test::Bare bare;
  bare.load({{"objects",
              {{{"name", "P"}, {"components", {comp("Animator"), comp("playercontroller")}}},
               {{"name", "E"}, {"components", {comp("Animator"), comp("enemycontroller")}}}}}});
  auto* pa = bare.world->resolve("P")->find<dh::Animator>();
  auto* ea = bare.world->resolve("E")->find<dh::Animator>();
  for (const Case& c : cases) {
    // 12345 is not among the codes, so finding it afterwards means nothing was forwarded. It has
    // to be written again for each case: after 500, a dropped 19 would otherwise leave the
    // player's Animator at 500.
    pa->set_int("estado", 12345);
    ea->set_int("estado", 12345);
    state::playercontroller.estado = c.code;
    state::enemycontroller.estado = c.code;
    bare.step();
    EXPECT_EQ(pa->get_int("estado"), c.player ? c.code : 12345) << c.code;
    EXPECT_EQ(ea->get_int("estado"), c.enemy ? c.code : 12345) << c.code;
  }
}

// ------------------------------------------------------------------------------ labels

TEST(DuelLabels, TheLeftLabelShowsTheMessageAndTheRightOneASpace) {
  test::Bare bare;
  bare.load({{"objects",
              {{{"name", "L"}, {"components", {comp("TextLabel"), comp("lefswipe")}}},
               {{"name", "R"}, {"components", {comp("TextLabel"), comp("rightsweep")}}}}}});
  // The left label puts one space in front of the message, so with no message it shows just that
  // space.
  bare.step();
  EXPECT_EQ(bare.world->resolve("L")->find<dh::TextLabel>()->text, " ");
  state::game.mensaje = "YOU LOSE THE ROUND";
  bare.step();
  EXPECT_EQ(bare.world->resolve("L")->find<dh::TextLabel>()->text, " YOU LOSE THE ROUND");
  EXPECT_EQ(bare.world->resolve("R")->find<dh::TextLabel>()->text, " ");
}

// ------------------------------------------------------------------------------ flechas

TEST(ArrowAreas, ThePointerOverBothSetsBothAndLiftingClearsThem) {
  test::Bare bare;
  // A camera at z -10 looking +z: the screen's centre is the world's (0, 0) on the areas' plane.
  // Two overlapping areas around it, and a third far off for a miss.
  bare.load({{"objects",
              {{{"name", "Cam"}, {"position", {0, 0, -10}}, {"components", {comp("Camera", {{"main", true}})}}},
               {{"name", "A1"}, {"components", {comp("Collider2D", {{"size", {2, 2}}})}}},
               {{"name", "A2"}, {"position", {0.5, 0, 0}}, {"components", {comp("Collider2D", {{"size", {2, 2}}})}}},
               {{"name", "Arrows"}, {"components", {comp("flechas", {{"jugador1", "A1"}, {"jugador2", "A2"}})}}}}}});
  dh::engine::World& w = *bare.world;
  // The touch goes in between begin_frame and frame, so the areas see it in the very frame that is
  // being run.
  auto frame = [&](Phase phase, dh::Vec2 at) {
    w.input().begin_frame();
    w.input().touch(0, phase, at);
    w.frame(1.0f / 60);
  };
  // Pixel (640, 360) maps to world x 0. A1 spans x -1 to 1 and A2, shifted by 0.5, spans -0.5 to
  // 1.5, so both contain it.
  frame(Phase::Began, {640, 360});
  EXPECT_TRUE(state::controlador.derecha);
  EXPECT_TRUE(state::controlador.izquierda);
  EXPECT_EQ(w.log().count("flecha"), 1u);
  frame(Phase::Ended, {640, 360});
  bare.step();
  EXPECT_FALSE(state::controlador.derecha);
  EXPECT_FALSE(state::controlador.izquierda);
  // Only the second area: the first flag keeps its value (false), no "flecha".
  frame(Phase::Began, {640 + 70, 360});
  // With a view 60 degrees high from 10 units away, 70 pixels are 70 / 360 * 5.77, about 1.12
  // world units. That is past A1's edge at 1 and inside A2's at 1.5.
  EXPECT_FALSE(state::controlador.derecha);
  EXPECT_TRUE(state::controlador.izquierda);
  EXPECT_EQ(w.log().count("flecha"), 1u);
}

// ------------------------------------------------------------------------------ bad input

std::string load_error(const json& objects) {
  // Returns the loader's message, or an empty string when the scene loads. An unexpected success
  // therefore fails the caller's search for the wanted text; any other kind of exception escapes
  // and fails the test.
  test::Arena a;
  try {
    a.bare.load({{"objects", objects}});
  } catch (const dh::engine::LoadError& e) {
    return e.what();
  }
  return "";
}

TEST(DuelSceneChecks, WhatTheComponentsNeedIsRefusedAtLoadNamingFileObjectAndField) {
  struct Case {
    json objects;
    const char* wants;
  };
  // An object with no components. Both flechas fields point at it, and the error names jugador1,
  // the first of them.
  const json area = {{"name", "Area"}};
  const Case cases[] = {
      {json::array({{{"name", "Enemy"}, {"components", {comp("enemy", {{"eat", "Dust"}})}}}}),
       "test.json: object 'Enemy': field 'enemy.eat': template 'Dust' has no ProjectileMover"},
      {json::array({{{"name", "Me"}, {"components", {comp("player", {{"VFXs", {"Fire", "Dust"}}})}}}}),
       "test.json: object 'Me': field 'player.VFXs': template 'Dust' has no ProjectileMover"},
      {json::array(
           {area,
            {{"name", "Arrows"}, {"components", {comp("flechas", {{"jugador1", "Area"}, {"jugador2", "Area"}})}}}}),
       "test.json: object 'Arrows': field 'flechas.jugador1': 'Area' has no Collider2D"},
      {json::array({{{"name", "Arrows"}, {"components", {comp("flechas")}}}}),
       "field 'flechas.jugador1': no arrow area assigned"},
      {json::array({{{"name", "Msg"}, {"components", {comp("lefswipe")}}}}),
       "object 'Msg': field 'lefswipe': needs a TextLabel"},
      {json::array({{{"name", "Drv"}, {"components", {comp("enemycontroller")}}}}),
       "object 'Drv': field 'enemycontroller': needs an Animator"},
  };
  for (const Case& c : cases) {
    const std::string err = load_error(c.objects);
    // A substring search, because the later rows leave out the "test.json: " prefix and state just
    // the part that matters to them.
    EXPECT_NE(err.find(c.wants), std::string::npos) << "got: " << err << "\nwanted: " << c.wants;
  }
}

TEST(DuelSceneChecks, WhatTheGameReportsAtRunTimeIsLoggedAndPlayGoesOn) {
  test::Arena a;
  a.bare.load(
      {{"objects",
        {test::Arena::rig(),
         {{"name", "P"},
          {"components",
           {comp("player", {{"useTarget", true}, {"VFXs", {"Fire"}}, {"cameras", "Rig"}, {"firePoint", "P/Fp"}})}},
          {"children", {{{"name", "Fp"}}}}},
         {{"name", "E"}, {"components", {comp("enemy", {{"cameras", "Rig"}})}}}}}});
  a.step();
  EXPECT_EQ(a.logged("Please assign one or more VFXs in inspector"), 1u) << "the AI fighter's empty list";
  // The fighter is told to use a target but has none. The copy must be gone as soon as the call
  // returns, since it is counted with no step in between.
  a.world.resolve("P")->find<duel::player>()->SpawnVFX();
  EXPECT_EQ(a.logged("No target assigned."), 1u);
  EXPECT_EQ(a.count("Fire(Clone)"), 0);
  // With an empty template list there is nothing to send. No check follows: the call and three
  // more frames just have to run through without an exception or a crash.
  a.world.resolve("E")->find<duel::enemy>()->SpawnVFX();
  a.step(3);
}

}  // namespace
