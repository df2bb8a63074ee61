// The survivor's controller in the real headless game (real Bullet, the real scene table): the
// walking table and its blocked directions, the jump, shots and bullets, the end-of-level timer,
// the per-tick stick line, and the extra gravity and the jump measured on the body.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/controls/controls_system.h"
#include "horde/survivor.h"
#include "horde_scenes.h"
#include "platform/scene.h"
#include "state/state.h"
#include "support.h"

namespace {

using namespace horde_test;

test::GameOptions at_dt(float dt) {
  test::GameOptions g;
  g.dt = dt;
  return g;
}

struct Survivor : ::testing::Test {
  explicit Survivor(float dt = 1.0f / 60.0f) : game(at_dt(dt)) {}
  test::Game game;
  dh::engine::World& world = game.world();

  /// The stick, the floor, the survivor and whatever else; state back to its starting values.
  void load(json others = json::array(), json player = survivor()) {
    state::reset_all();
    add_shots(world.templates());
    others.push_back(stick());
    others.push_back(floor());
    others.push_back(std::move(player));
    world.stick.reset();
    world.load_scene_json(scene(others), "test.json");
  }
  void frame(int n = 1) { game.step(n); }
  void hold(float horizontal, float vertical) { world.stick = dh::Vec2{horizontal, vertical}; }
  void let_go() { world.stick.reset(); }
  dh::Object& player() { return *world.resolve("player"); }
  horde::controlador& ctl() { return *player().find<horde::controlador>(); }
  dh::Vec3 where() { return player().world_position(); }
  int copies(const std::string& name) {
    int n = 0;
    for (dh::Object* o : world.objects()) n += o->name() == name;
    return n;
  }
  bool shown(int k) { return world.resolve("player/Gun" + std::to_string(k))->active_self(); }
  int models_shown() {
    int n = 0;
    for (int k = 0; k < 6; ++k) n += shown(k);
    return n;
  }
};

const auto& flags = state::controlador;

// Which direction flag is up: 'R', 'L', 'F', 'B', '-' for none; '?' for more than one.
char walking() {
  const int n = flags.movederecha + flags.moveizquierda + flags.moveadelante + flags.moveatras;
  if (n > 1) return '?';
  if (flags.movederecha) return 'R';
  if (flags.moveizquierda) return 'L';
  if (flags.moveadelante) return 'F';
  if (flags.moveatras) return 'B';
  return '-';
}

// ------------------------------------------------------------------------------ walking

TEST_F(Survivor, TheWalkingTableUsesStrictThresholdsTwoAndFourAlongTheSurvivorsOwnAxes) {
  // The survivor faces +x (turned 90 degrees): its forward is world +x, its right world -z.
  struct Case {
    float h, v;
    char way;
    int code;
  } cases[] = {
      {2.01f, 0, 'R', 1}, {2, 0, '-', 0},       {-2.01f, 0, 'L', 2},   {-2, 0, '-', 0}, {0, 2.01f, 'F', 10},
      {0, 2, '-', 0},     {0, -2.01f, 'B', 11}, {0, -2, '-', 0},       {3, 3, 'F', 10}, {-3.9f, -3, 'B', 11},
      {4, 3, '-', 0},     {-4, -5, '-', 0},     {5, 1.99f, 'R', 1},    {5, 2, '-', 0},  {-5, -1.99f, 'L', 2},
      {5, 5, '-', 0},     {1, 1, '-', 0},       {0.5f, -0.5f, '-', 0},
  };
  const float step = 10.0f / 60.0f;  // speed 10 units/s, one 1/60 s tick
  for (const Case& c : cases) {
    load({}, survivor({0, 1, 0}, controlador_fields(), 90));
    frame(3);  // settle on the floor
    const dh::Vec3 from = where();
    hold(c.h, c.v);
    frame(30);
    const dh::Vec3 moved = where() - from;
    dh::Vec3 want{0};
    if (c.way == 'F') want = {30 * step, 0, 0};
    if (c.way == 'B') want = {-30 * step, 0, 0};
    if (c.way == 'R') want = {0, 0, -30 * step};
    if (c.way == 'L') want = {0, 0, 30 * step};
    EXPECT_EQ(walking(), c.way) << "stick " << c.h << ", " << c.v;
    EXPECT_EQ(state::playercontroller.estado, c.code) << "stick " << c.h << ", " << c.v;
    EXPECT_NEAR(moved.x, want.x, 0.02) << "stick " << c.h << ", " << c.v;
    EXPECT_NEAR(moved.z, want.z, 0.02) << "stick " << c.h << ", " << c.v;
  }
}

TEST_F(Survivor, AWallBlocksTheWayWalkedUntilTheStickIsLetGoOrAMoveButtonIsReleased) {
  // A wall 2 units to the right, real contacts. The floor it walks on never blocks.
  load({object("Wall", {2.5, 1, 0}, {comp("Collider", {{"size", {1, 4, 40}}})})});
  frame(3);
  hold(5, 0);
  frame(30);
  EXPECT_EQ(state::playercollision.colision, 3) << "walking right into the wall blocks right";
  const float stopped_x = where().x;
  EXPECT_LT(stopped_x, 1.6f);
  frame(10);
  EXPECT_NEAR(where().x, stopped_x, 0.05) << "blocked: no more walking right";

  // Another way still walks, and the block stays.
  hold(0, 5);
  frame(12);
  EXPECT_EQ(walking(), 'F');
  EXPECT_GT(where().z, 1.9f);
  EXPECT_EQ(state::playercollision.colision, 3);
  hold(5, 0);
  frame(5);
  EXPECT_EQ(walking(), 'F') << "right is still blocked: the last way walked stays";
  EXPECT_NEAR(where().x, stopped_x, 0.05);

  // A stick that still reads something is not let go.
  hold(0.5f, 0);
  frame();
  EXPECT_EQ(state::playercollision.colision, 3);
  let_go();
  frame();
  EXPECT_EQ(state::playercollision.colision, 0) << "0 on both axes unblocks";
  EXPECT_EQ(walking(), '-');
  hold(5, 0);
  frame();
  EXPECT_EQ(walking(), 'R');

  // Releasing a move button unblocks too; pressing one only sets its flag.
  state::playercollision.colision = 3;
  ctl().Moveadelantedown();
  EXPECT_TRUE(flags.moveadelante);
  ctl().Movederechaup();
  EXPECT_EQ(state::playercollision.colision, 0);
  EXPECT_FALSE(flags.movederecha);
  struct Button {
    void (horde::controlador::*down)();
    void (horde::controlador::*up)();
    bool state::ControladorRecord::*flag;
  } buttons[] = {
      {&horde::controlador::Movederechadown, &horde::controlador::Movederechaup,
       &state::ControladorRecord::movederecha},
      {&horde::controlador::Moveizquierdadown, &horde::controlador::Moveizquierdaup,
       &state::ControladorRecord::moveizquierda},
      {&horde::controlador::Moveadelantedown, &horde::controlador::Moveadelanteup,
       &state::ControladorRecord::moveadelante},
      {&horde::controlador::Moveatrasdown, &horde::controlador::Moveatrasup, &state::ControladorRecord::moveatras},
  };
  for (const Button& b : buttons) {
    state::playercollision.colision = 2;
    (ctl().*b.down)();
    EXPECT_TRUE(state::controlador.*b.flag);
    EXPECT_EQ(state::playercollision.colision, 2) << "a press unblocks nothing";
    (ctl().*b.up)();
    EXPECT_FALSE(state::controlador.*b.flag);
    EXPECT_EQ(state::playercollision.colision, 0);
  }
}

TEST_F(Survivor, MoveButtonsSetFlagsButOnlyTheStickWalks) {
  load();
  frame(3);
  const dh::Vec3 from = where();
  hold(5, 5);  // a deflection that walks nowhere, so the stick is not let go either
  ctl().Moveadelantedown();
  frame(20);
  EXPECT_TRUE(flags.moveadelante);
  EXPECT_NEAR(glm::length(where() - from), 0, 0.02);
}

TEST_F(Survivor, TheLevelsOnScreenButtonsReachTheirHandlersByName) {
  // The six buttons a level wires, each calling its down handler on press and its up on release.
  struct Button {
    const char* control;
    const char* down;
    const char* up;
  } buttons[] = {
      {"forward", "Moveadelantedown", "Moveadelanteup"},
      {"back", "Moveatrasdown", "Moveatrasup"},
      {"right", "Movederechadown", "Movederechaup"},
      {"left", "Moveizquierdadown", "Moveizquierdaup"},
      {"shoot", "shoot", "shootup"},
      {"jump", "jump", "jumpUp"},
  };
  json controls = json::array();
  for (const Button& b : buttons)
    controls.push_back({{"name", b.control},
                        {"rect", {0, 0, 10, 10}},
                        {"press", {std::string("player/controlador.") + b.down}},
                        {"release", {std::string("player/controlador.") + b.up}}});
  state::reset_all();
  add_shots(world.templates());
  json s = scene({stick(), floor(), survivor()});
  s["controls"] = controls;
  world.load_scene_json(s, "test.json");
  frame();
  auto& pads = *world.system<dh::engine::ControlsSystem>();
  struct Effect {
    const char* control;
    bool state::ControladorRecord::*flag;
  } effects[] = {{"forward", &state::ControladorRecord::moveadelante},
                 {"back", &state::ControladorRecord::moveatras},
                 {"right", &state::ControladorRecord::movederecha},
                 {"left", &state::ControladorRecord::moveizquierda}};
  for (const Effect& e : effects) {
    state::playercollision.colision = 1;
    ASSERT_TRUE(pads.press(e.control));
    EXPECT_TRUE(state::controlador.*e.flag) << e.control;
    ASSERT_TRUE(pads.release(e.control));
    EXPECT_FALSE(state::controlador.*e.flag) << e.control;
    EXPECT_EQ(state::playercollision.colision, 0) << e.control;
  }
  ASSERT_TRUE(pads.press("shoot"));
  EXPECT_TRUE(ctl().poder);
  EXPECT_TRUE(flags.boton);
  ASSERT_TRUE(pads.release("shoot"));
  EXPECT_FALSE(flags.boton);
  ASSERT_TRUE(pads.press("jump"));
  EXPECT_TRUE(flags.saltando);
  EXPECT_TRUE(flags.boton);
  ASSERT_TRUE(pads.release("jump"));
  EXPECT_FALSE(flags.boton);
}

// ------------------------------------------------------------------------------ jump

TEST_F(Survivor, AJumpLastsOneAndAHalfSecondsAndIgnoresJumpAndShootMeanwhile) {
  load();
  frame(3);
  ctl().jump();
  EXPECT_TRUE(flags.saltando);
  EXPECT_TRUE(flags.boton);
  EXPECT_EQ(state::playercontroller.estado, 3);

  // Walking forward in the air moves but keeps the jump's code while the button is held.
  hold(0, 5);
  frame(10);
  EXPECT_EQ(walking(), 'F');
  EXPECT_EQ(state::playercontroller.estado, 3);

  ctl().shoot();
  ctl().jump();
  frame(3);
  EXPECT_FALSE(ctl().poder) << "a shot pressed in the air is not queued";
  EXPECT_EQ(state::controlador.balas, 100);
  EXPECT_EQ(copies(shot_name(0) + "(Clone)"), 0);

  frame(89 - 13);
  EXPECT_TRUE(flags.saltando) << "89 ticks of 1/60 s: not past 1.5 s yet";
  frame(2);
  EXPECT_FALSE(flags.saltando) << "91 ticks: past 1.5 s";
  EXPECT_EQ(ctl().tiemposaltando, 0);
  EXPECT_EQ(state::playercontroller.estado, 10) << "on the ground walking shows the walk again";

  ctl().jumpUp();
  EXPECT_FALSE(flags.boton);
  ctl().shoot();
  frame();
  EXPECT_EQ(state::controlador.balas, 99) << "shooting answers again";
}

// ------------------------------------------------------------------------------ shots

TEST_F(Survivor, EachShootPressFiresOneShotOfTheCurrentWeaponAndSpendsOneBullet) {
  load();
  frame(2);
  EXPECT_EQ(models_shown(), 1);
  EXPECT_TRUE(shown(0));

  ctl().shoot();
  EXPECT_TRUE(ctl().poder);
  EXPECT_TRUE(flags.boton);
  frame();
  EXPECT_EQ(state::controlador.balas, 99);
  EXPECT_FALSE(ctl().poder);
  ASSERT_EQ(copies("TestShot0(Clone)"), 1);
  const dh::Vec3 muzzle = world.resolve("player/Muzzle")->world_position();
  const dh::Vec3 shot = world.find("TestShot0(Clone)")->world_position();
  EXPECT_NEAR(glm::length(shot - (muzzle + dh::Vec3{0, 0, 1})), 0, 0.35) << "one unit ahead of the muzzle";
  frame(5);
  EXPECT_EQ(state::controlador.balas, 99) << "one press, one shot";
  ctl().shootup();
  EXPECT_FALSE(flags.boton);

  // The weapon number picks the model and the template on the next tick.
  state::controlador.Arma = 3;
  ctl().shoot();
  frame();
  EXPECT_TRUE(shown(3));
  EXPECT_EQ(models_shown(), 1);
  EXPECT_EQ(copies("TestShot3(Clone)"), 1);
  // A number outside 0..5 leaves both as they were.
  state::controlador.Arma = 9;
  ctl().shoot();
  frame();
  EXPECT_TRUE(shown(3));
  EXPECT_EQ(models_shown(), 1);
  EXPECT_EQ(copies("TestShot3(Clone)"), 2);
  EXPECT_EQ(state::controlador.balas, 97);
}

TEST_F(Survivor, AShotWithNoBulletsWaitsWithEveryModelHiddenUntilAPickupBringsBullets) {
  load({object("Arma2", {20, 1, 20}, {comp("destroyarma2"), comp("Collider")})});
  frame(2);
  state::controlador.balas = 0;
  ctl().shoot();
  frame(10);
  EXPECT_TRUE(ctl().poder) << "still pending";
  EXPECT_EQ(models_shown(), 0) << "shown by step 4, hidden again by the pending shot, every tick";
  EXPECT_EQ(state::controlador.balas, 0);
  EXPECT_EQ(copies("TestShot0(Clone)"), 0);

  // Weapon 4 keeps the count: still nothing to fire.
  state::controlador.Arma = 4;
  frame(3);
  EXPECT_EQ(models_shown(), 0);

  world.deliver_contact(*world.resolve("Arma2"), player(), {20, 1, 20});
  EXPECT_EQ(state::controlador.balas, 30);
  EXPECT_EQ(state::controlador.Arma, 2);
  frame();
  EXPECT_FALSE(ctl().poder);
  EXPECT_EQ(state::controlador.balas, 29) << "the waiting shot goes on the first tick with bullets";
  EXPECT_EQ(copies("TestShot2(Clone)"), 1);
  EXPECT_TRUE(shown(2));
  EXPECT_EQ(models_shown(), 1);
}

// ------------------------------------------------------------------------------ end of level

struct EndOfLevel : Survivor {
  using Survivor::Survivor;
};

struct SlowEnd : EndOfLevel {
  SlowEnd() : EndOfLevel(1.0f / 32.0f) {}  // exact in binary: the ticks the timer crosses 1 s are exact
};
struct CoarseEnd : EndOfLevel {
  CoarseEnd() : EndOfLevel(5.0f / 16.0f) {}
};

// Ticks until the scene changes (at most `limit`), or -1.
int ticks_to_load(Survivor& s, int limit) {
  for (int t = 1; t <= limit; ++t) {
    s.frame();
    if (s.world.scene_index() != -1) return t;
  }
  return -1;
}

TEST_F(SlowEnd, OneTimerForWinAndLossThatRunsTwiceAsFastWithBothFlags) {
  struct Case {
    bool gano, perdio;
    int ticks;  // 1/32 s each
    int scene;
  } cases[] = {
      {true, false, 33, 4},  // 32 ticks make exactly 1 s: not past it
      {false, true, 33, 3},
      {true, true, 17, 4},  // the win's half of the 17th tick crosses first
  };
  for (const Case& c : cases) {
    load();
    frame();
    state::controlador.gano = c.gano;
    state::controlador.perdio = c.perdio;
    EXPECT_EQ(ticks_to_load(*this, 40), c.ticks) << c.gano << c.perdio;
    EXPECT_EQ(world.scene_index(), c.scene);
    EXPECT_EQ(state::controlador.gano, c.gano) << "the flags outlive the scene";
    EXPECT_EQ(state::controlador.perdio, c.perdio);
  }
}

TEST_F(CoarseEnd, WithBothFlagsTheLossLoadsWhenItsHalfOfTheTickCrossesTheSecond) {
  load();
  frame();
  state::controlador.gano = state::controlador.perdio = true;
  // 5/16 s ticks: 0.3125 + 0.3125 (tick 1), then 0.9375 (win half), 1.25 (loss half: crosses).
  EXPECT_EQ(ticks_to_load(*this, 5), 2);
  EXPECT_EQ(world.scene_index(), 3);
}

TEST_F(Survivor, TheSurvivorWalksOnDuringTheCountdownAndTheLossCodeYieldsToWalkingAndRelease) {
  load();
  frame(2);
  state::controlador.perdio = true;
  hold(5, 5);  // walks nowhere: nothing overwrites the loss code
  frame();
  EXPECT_EQ(state::playercontroller.estado, 500);
  const float z0 = where().z;
  hold(0, 5);
  frame();
  EXPECT_EQ(state::playercontroller.estado, 10) << "walking overwrites 500 in the same tick";
  EXPECT_GT(where().z, z0);
  let_go();
  frame();
  EXPECT_EQ(state::playercontroller.estado, 0) << "so does the release step";
  EXPECT_EQ(world.scene_index(), -1) << "not a second yet";
}

TEST_F(Survivor, EveryTickLogsTheStickValues) {
  load();
  frame();
  EXPECT_EQ(world.log().count("Vertical0 Horizontal:0"), 1u);
  hold(2.5f, -5);
  frame(2);
  EXPECT_EQ(world.log().count("Vertical-5 Horizontal:2.5"), 2u);
  EXPECT_EQ(ctl().v, -5);
  EXPECT_EQ(ctl().h, 2.5f);
}

// ------------------------------------------------------------------------------ real physics

struct SurvivorBody : Survivor {
  SurvivorBody() : Survivor(0.02f) {}  // one physics step per frame
};

TEST_F(SurvivorBody, TheSurvivorFallsWithFiveTimesGravity) {
  // Dropped from high up with no floor under it (the floor is far below), against a survivor
  // whose gravityScale is 1.
  auto drop = [&](float scale) {
    load({}, survivor({0, 400, 0}, controlador_fields({{"gravityScale", scale}})));
    const float y0 = where().y;
    frame(25);  // 0.5 s
    return y0 - where().y;
  };
  const float normal = drop(1);
  const float fast = drop(5);
  EXPECT_NEAR(normal, 0.5f * 9.81f * 0.25f, 0.15f) << "gravityScale 1: the engine's gravity alone";
  EXPECT_NEAR(fast / normal, 5.0f, 0.05f);
  EXPECT_NEAR(fast, 0.5f * 5 * 9.81f * 0.25f, 0.5f);
}

TEST_F(SurvivorBody, AJumpLiftsTheSurvivorAboutFourUnitsAndBringsItBack) {
  load();
  frame(20);
  const float rest = where().y;
  ctl().jump();
  float peak = rest;
  int peak_frame = 0;
  for (int f = 1; f <= 75; ++f) {
    frame();
    if (where().y > peak) {
      peak = where().y;
      peak_frame = f;
    }
  }
  // 1000 N over one 0.02 s step on 1 kg is 20 units/s up; under 5 g that tops out near
  // 20^2 / (2 x 49.05) = 4.1 units, about 0.4 s later.
  EXPECT_GT(peak - rest, 3.5f);
  EXPECT_LT(peak - rest, 4.4f);
  EXPECT_GE(peak_frame, 17);
  EXPECT_LE(peak_frame, 23);
  EXPECT_NEAR(where().y, rest, 0.05f) << "back on the floor within 1.5 s";
}

}  // namespace
