// The AI fighter's decision procedure on a small arena with its draws injected: bands, the
// attack tables, the effect lock, energy and the power move, the cooldown, walking and the
// attack window, the knockdown, and the round end on the real duel scenes.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "duel/attacks.h"
#include "duel_arena.h"
#include "platform/animator.h"

namespace {

using test::Arena;

constexpr float kTick = 1.0f / 60.0f;

// Ticks of dt until a timer summed in floats, as the game sums it, is strictly past a threshold.
int ticks_past(float threshold, float dt = kTick) {
  int n = 0;
  for (float t = 0; !(t > threshold); t += dt) ++n;
  return n;
}

// ------------------------------------------------------------------------------ bands

TEST(AiFighterDraws, BandsHaveStrictBoundsOnBothSides) {
  auto below = [](float b) { return std::nextafter(b, 0.0f); };
  auto above = [](float b) { return std::nextafter(b, 1.0f); };
  struct Case {
    float u;
    int band;
  } cases[] = {
      {0.0f, 0},        {above(0.0f), 1}, {0.1f, 1},        {below(0.2f), 1}, {0.2f, 0}, {above(0.2f), 2},
      {below(0.4f), 2}, {0.4f, 0},        {above(0.4f), 3}, {below(0.6f), 3}, {0.6f, 0}, {above(0.6f), 4},
      {0.75f, 4},       {below(0.9f), 4}, {0.9f, 0},        {above(0.9f), 5}, {1.0f, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(duel::band(c.u), c.band) << "u = " << c.u;
}

// ------------------------------------------------------------------------------ attack tables

// The three tables as the fight was designed, written out independently of the code: a number
// is a code alone; "eas4" spawns eas and sets code 4.
const char* kTables[3][5] = {
    {"0 5 0 eas4 0", "0 eat2-2 0 0 0", "0 0 0 eat1 0", "0 5 0 0 0", "5 0 eat2-2 0 0"},
    {"0 5 0 eas4 0", "eat1 eat2-2 5 0 0", "0 0 0 eat1 0", "0 5 0 eas3 0", "5 0 eat2-2 0 0"},
    {"eas4 5 eas4 eas4 eas4", "eat1 eat2-2 5 eat1 0", "0 eat1 eat1 eat1 5", "0 5 5 eas3 5", "5 0 eat2-2 5 0"},
};
// A draw in the middle of each band.
constexpr float kMid[5] = {0.1f, 0.3f, 0.5f, 0.75f, 0.95f};

TEST(AiFighterAttacks, EveryCellOfTheThreeLevelsSetsItsCodeAndSpawnsItsEffect) {
  for (int level = 1; level <= 3; ++level) {
    Arena a;
    state::game.nivel = level;
    a.load(1.3f);  // inside the window (0.8, 1.8) of a player fighter at 0
    // The first tick still counts as walking: it makes no power-trigger draw, and a first-stage
    // draw on a bound decides nothing.
    a.draws({0.0f});
    a.step();
    for (int b1 = 1; b1 <= 5; ++b1) {
      std::istringstream row(kTables[level - 1][b1 - 1]);
      for (int b2 = 1; b2 <= 5; ++b2) {
        std::string cell;
        row >> cell;
        std::string effect;
        int code = 0;
        if (cell.rfind("eat2-", 0) == 0) {
          effect = "Green";
          code = std::stoi(cell.substr(5));
        } else if (cell.rfind("eas", 0) == 0) {
          effect = "Purple";
          code = std::stoi(cell.substr(3));
        } else if (cell.rfind("eat", 0) == 0) {
          effect = "Red";
          code = std::stoi(cell.substr(3));
        } else {
          code = std::stoi(cell);
        }
        // A fresh decision with the lock free; the code is set to something no cell writes, so
        // a cell that writes 0 shows.
        duel::enemy& e = a.enemy();
        e.animestate = false;
        e.sonido = false;
        e.energia = 0;  // no power move in the way
        state::enemycontroller.estado = 77;
        const int before = a.count(effect + "(Clone)");
        // The power trigger draws first on a standing tick, then the two stages.
        a.draws({0.0f, kMid[b1 - 1], kMid[b2 - 1]});
        a.step();
        const std::string at =
            "level " + std::to_string(level) + " cell " + std::to_string(b1) + "," + std::to_string(b2);
        EXPECT_EQ(state::enemycontroller.estado, code) << at;
        if (!effect.empty()) {
          EXPECT_EQ(a.count(effect + "(Clone)"), before + 1) << at;
          EXPECT_TRUE(e.sonido) << at;
        } else {
          EXPECT_FALSE(e.sonido) << at << ": a cell without an effect takes no lock";
        }
      }
    }
    EXPECT_EQ(a.count("Dust(Clone)"), 0);
  }
}

TEST(AiFighterAttacks, ADrawOnABoundDecidesNothingButCountsAsDrawn) {
  Arena a;
  state::game.nivel = 2;
  a.load(1.3f);
  // First decision on the 0.2 bound: no second draw, code left alone.
  a.draws({0.2f, 0.0f});
  state::enemycontroller.estado = 77;
  a.step();
  EXPECT_EQ(state::enemycontroller.estado, 77);
  EXPECT_TRUE(a.enemy().animestate);
  EXPECT_FLOAT_EQ(a.enemy().R1, 0.2f);
  // The next decision comes only once more than 0.4 s have passed: 25 ticks of 1/60 s.
  a.step(23);
  EXPECT_TRUE(a.enemy().animestate);
  a.step(2);
  EXPECT_FLOAT_EQ(a.enemy().R1, 0.0f) << "a fresh first-stage draw was made";
}

// ------------------------------------------------------------------------------ effect lock

TEST(AiFighterAttacks, TheEffectLockLetsOneCopyOutEveryTwoSeconds) {
  Arena a;
  state::game.nivel = 2;
  a.load(1.3f);
  // Two eat attacks (2,1) 0.5 s apart: the second sets its code but spawns nothing.
  a.draws({0.3f, 0.1f});
  a.step();
  EXPECT_EQ(state::enemycontroller.estado, 1);
  EXPECT_EQ(a.count("Red(Clone)"), 1);
  a.quiet();
  a.step(28);
  state::enemycontroller.estado = 0;
  a.enemy().animestate = false;
  a.draws({0.0f, 0.3f, 0.1f});
  a.step();
  EXPECT_EQ(state::enemycontroller.estado, 1);
  EXPECT_EQ(a.count("Red(Clone)"), 1);
  EXPECT_TRUE(a.enemy().sonido);
  // The lock frees on the first tick its timer passes 2 s: 121 ticks after the one that set it.
  a.quiet();
  a.step(121 - 29 - 1);
  EXPECT_TRUE(a.enemy().sonido);
  a.step();
  EXPECT_FALSE(a.enemy().sonido);
  EXPECT_FLOAT_EQ(a.enemy().tiemposonido, 0);
}

TEST(AiFighterAttacks, CopiesAppearBesideTheFighterWithItsRotation) {
  Arena a;
  state::game.nivel = 2;
  a.load(1.3f);
  a.draws({0.3f, 0.1f});  // eat
  a.step();
  dh::Object* copy = a.world.find("Red(Clone)");
  ASSERT_NE(copy, nullptr);
  // p + (2, 0, 2) + forward; the fighter faces -x.
  const dh::Vec3 p = copy->world_position();
  EXPECT_NEAR(p.x, 1.3f + 2 - 1, 1e-4);
  EXPECT_NEAR(p.y, 1, 1e-4);
  EXPECT_NEAR(p.z, 2, 1e-4);
  EXPECT_NEAR(copy->forward().x, -1, 1e-4);
}

// ------------------------------------------------------------------------------ energy and power

TEST(AiFighterPower, EnergyAndThePowerBarMoveTogetherAndStopAt200) {
  Arena a;
  a.load(7);               // outside the window of a player at 0 and done walking: it stands at code 6
  const float dt = 0.25f;  // exact in binary: a gain each 9 ticks (2.25 s > 2 s)
  a.step(8, dt);
  EXPECT_EQ(a.enemy().energia, 0);
  a.step(1, dt);
  EXPECT_EQ(a.enemy().energia, 50);
  EXPECT_EQ(state::barravida.vida9, 206);
  a.step(27, dt);
  EXPECT_EQ(a.enemy().energia, 200);
  EXPECT_EQ(state::barravida.vida9, 56);
  // At 200 the energy timer stands still.
  a.step(40, dt);
  EXPECT_EQ(a.enemy().energia, 200);
  EXPECT_EQ(a.enemy().tiempoenergia, 0);
  EXPECT_EQ(state::barravida.vida9, 56);
  EXPECT_EQ(state::enemycontroller.estado, 6);
  EXPECT_DOUBLE_EQ(a.x(), 7) << "no walk at x 7";
}

TEST(AiFighterPower, FourGainsTakeEightSecondsAndAFrameEachAt60TicksASecond) {
  Arena a;
  a.load(7);
  const int gain = ticks_past(2.0f);  // 121: each gain overshoots 2 s by a frame
  a.step(4 * gain - 1);
  EXPECT_EQ(a.enemy().energia, 150);
  a.step(1);
  EXPECT_EQ(a.enemy().energia, 200);
  EXPECT_EQ(state::barravida.vida9, 56);
}

TEST(AiFighterPower, AMoveNeedsMoreThan50EnergyAStandingFighterAndABand1Draw) {
  struct Case {
    float energia;
    float draw;
    bool starts;
  } cases[] = {{50, 0.1f, false}, {100, 0.1f, true}, {200, 0.1f, true}, {200, 0.2f, false}, {200, 0.3f, false}};
  for (const Case& c : cases) {
    Arena a;
    a.load(1.3f);
    a.quiet();
    a.step();  // first tick: still counted as walking, so no trigger draw; the stand begins
    a.enemy().energia = c.energia;
    a.enemy().animestate = true;
    a.draws({c.draw});
    a.step();
    EXPECT_EQ(a.enemy().poder, c.starts) << c.energia << " " << c.draw;
    EXPECT_EQ(state::enemy.activapoder, c.starts);
    EXPECT_EQ(a.logged("Left Swipe"), c.starts ? 1u : 0u);
    if (c.starts) {
      EXPECT_EQ(state::enemycontroller.estado, 9);
      EXPECT_EQ(a.enemy().energia, c.energia - 50);
      EXPECT_EQ(state::barravida.vida9, 256 + 50);
    }
  }
}

TEST(AiFighterPower, AMoveSlidesBackSwitchesCamerasAndFiresOnceAfter1_2Seconds) {
  Arena a;
  a.load(1.3f);
  a.quiet();
  a.step();
  a.enemy().energia = 200;
  a.enemy().animestate = true;
  a.draws({0.1f});
  a.step();  // the move starts
  ASSERT_TRUE(a.enemy().poder);
  const double x0 = a.x();
  a.step();
  EXPECT_NEAR(a.x() - x0, 0.2, 1e-5) << "0.2 units back per tick";
  EXPECT_TRUE(a.world.resolve("Rig/Power")->active_self());
  EXPECT_FALSE(a.world.resolve("Rig/Main")->active_self());
  EXPECT_EQ(a.count("Fire(Clone)"), 0);
  // tiempopoder counts from the tick after the start and must pass 1.2 s: 73 ticks.
  a.step(71);
  EXPECT_TRUE(a.enemy().poder);
  a.step();
  EXPECT_FALSE(a.enemy().poder);
  // The move's closing code 0 is overwritten in the same tick: pushed out of the window, the
  // fighter starts walking back in.
  EXPECT_EQ(state::enemycontroller.estado, 6);
  EXPECT_EQ(a.count("Fire(Clone)"), 1);
  EXPECT_EQ(a.enemy().energia, 150);
  // The cameras stay switched after the move.
  a.step(5);
  EXPECT_TRUE(a.world.resolve("Rig/Power")->active_self());
}

TEST(AiFighterPower, AfterAMoveFrom200TheNextGainComesTwoSecondsLater) {
  Arena a;
  a.load(7);
  a.quiet();
  a.step(4 * 121);  // four gains at 60 ticks a second
  ASSERT_EQ(a.enemy().energia, 200);
  // Into the window: the fighter stands and the move starts.
  a.world.resolve("Enemy")->set_world_position({1.3f, 1, 0});
  a.step();
  a.enemy().animestate = true;
  a.draws({0.1f});
  a.step();
  ASSERT_TRUE(a.enemy().poder);
  EXPECT_EQ(a.enemy().energia, 150);
  EXPECT_EQ(state::barravida.vida9, 106);
  a.step(120);
  EXPECT_EQ(a.enemy().energia, 150);
  a.step(1);
  EXPECT_EQ(a.enemy().energia, 200);
}

// ------------------------------------------------------------------------------ cooldown

TEST(AiFighterPower, CooldownLengthFollowsTheDrawsBandAndRunsOnlyWhileStanding) {
  struct Case {
    float draw;
    int rp;
  } cases[] = {{0.1f, 5}, {0.3f, 5}, {0.5f, 9}, {0.75f, 7}, {0.95f, 1}, {0.6f, 1}};
  for (const Case& c : cases) {
    Arena a;
    a.load(1.3f);
    a.quiet();
    a.step();
    state::enemy.activapoder = true;  // a move has just started its cooldown
    a.enemy().animestate = true;
    a.draws({c.draw});
    const uint64_t lines = a.logged("RP" + std::to_string(c.rp));
    a.step();
    EXPECT_EQ(a.enemy().RP, c.rp) << c.draw;
    EXPECT_FLOAT_EQ(a.enemy().randomp, c.draw);
    EXPECT_EQ(a.logged("RP" + std::to_string(c.rp)), lines + 1) << "one RP line per tick";
    // It ends on the first tick its timer, which counts from the tick of the draw, passes RP
    // seconds (summed in floats as the game sums them).
    const int ticks = ticks_past(float(c.rp));
    a.step(ticks - 2);
    EXPECT_TRUE(state::enemy.activapoder) << c.draw;
    a.step(1);
    EXPECT_FALSE(state::enemy.activapoder) << c.draw;
    EXPECT_FALSE(a.enemy().randompoder);
  }
}

TEST(AiFighterPower, TheCooldownStandsStillWhileTheFighterWalks) {
  Arena a;
  a.load(20);
  state::enemy.activapoder = true;
  a.step(300);
  EXPECT_TRUE(state::enemy.activapoder);
  EXPECT_EQ(a.enemy().tiempoactivapoder, 0);
  EXPECT_FALSE(a.enemy().randompoder) << "no cooldown draw while walking";
  EXPECT_FALSE(a.enemy().poder);
}

// ------------------------------------------------------------------------------ walking

TEST(AiFighterWalk, TheWindowIsStrictAtBothEndsAndTheWalkStopsAt7) {
  struct Case {
    float player_x, enemy_x;
    bool attacks;  // inside the window: a decision is drawn; outside: code 6, and a step of
                   // -0.1 while x is above 7
  } cases[] = {
      {0, 0.8f, false},     // on the near bound
      {0, 1.8f, false},     // on the far bound
      {0, 1.3f, true},      //
      {5.7f, 6.5f, false},  // the bounds move with a published player.x
      {5.7f, 7.4f, true},   //
      {5.7f, 7.6f, false},  // beyond: walks
      {0, 7, false},        // done walking: code 6 but no step
      {0, 7.05f, false},    // still above 7: one more step
      {0, 20, false},
  };
  for (const Case& c : cases) {
    Arena a;
    a.load(c.enemy_x, c.player_x);
    a.draws({0.1f, 0.5f});  // at level 1 a (1,3) cell: code 0
    state::enemycontroller.estado = 77;
    a.step();
    const float moved = float(a.x() - c.enemy_x);
    EXPECT_FLOAT_EQ(state::enemy.x, c.enemy_x) << "published before the step";
    if (c.attacks) {
      EXPECT_EQ(state::enemycontroller.estado, 0) << c.enemy_x;
      EXPECT_FALSE(a.enemy().corriendo);
      EXPECT_NEAR(moved, 0, 1e-6);
    } else {
      EXPECT_EQ(state::enemycontroller.estado, 6) << c.enemy_x;
      EXPECT_TRUE(a.enemy().corriendo);
      EXPECT_NEAR(moved, c.enemy_x > 7 ? -0.1f : 0.0f, 1e-5) << c.enemy_x;
    }
  }
}

TEST(AiFighterWalk, AWalkFromAfarEndsInsideTheWindowOfAPlayerAt5_7) {
  // The duel scenes stand the player fighter at x 5.7 so that the walk, which stops at x 7,
  // ends inside (6.5, 7.5).
  Arena a;
  a.load(12, 5.7f);
  a.quiet();
  int ticks = 0;
  while (a.enemy().corriendo && ticks < 200) {
    a.step();
    ++ticks;
  }
  EXPECT_FALSE(a.enemy().corriendo);
  EXPECT_GT(state::enemy.x, 6.5f);
  EXPECT_LT(state::enemy.x, 7.5f);
}

// ------------------------------------------------------------------------------ knockdown

TEST(AiFighterKnockdown, SlidesBackPerTickSpawnsTheDustOnceAndEndsAfterOneSecond) {
  {
    Arena a;
    a.load(1.3f);
    a.quiet();
    a.step();
    state::enemy.caido = true;
    double x = a.x();
    for (int i = 0; i < 5; ++i) {
      a.step();
      EXPECT_NEAR(a.x() - x, 0.2, 1e-5);
      x = a.x();
      EXPECT_EQ(state::enemycontroller.estado, 8);
    }
    a.step(30);  // 35 ticks: 0.583 s
    EXPECT_EQ(a.count("Dust(Clone)"), 0);
    a.step(2);  // past 0.6 s
    EXPECT_EQ(a.count("Dust(Clone)"), 1);
    a.step(10);
    EXPECT_EQ(a.count("Dust(Clone)"), 1) << "the lock keeps it to one";
    // Over on the first tick past 1 s: tick 61.
    a.step(61 - 47 - 1);
    EXPECT_TRUE(state::enemy.caido);
    a.step();
    EXPECT_FALSE(state::enemy.caido);
  }
  // The slide is per tick: a one-second knockdown slides about 12 units at 60 ticks a second
  // and about 6 at 30.
  for (float dt : {1.0f / 60, 1.0f / 30}) {
    Arena b;
    b.load(30);
    b.quiet();
    b.step(1, dt);
    state::enemy.caido = true;
    const double x0 = b.x();
    int ticks = 0;
    while (state::enemy.caido && ticks < 100) {
      b.step(1, dt);
      ++ticks;
    }
    EXPECT_EQ(ticks, ticks_past(1.0f, dt));
    // The tick the knockdown ends on walks one step back in as well.
    EXPECT_NEAR(b.x() - x0, 0.2 * ticks - 0.1, 1e-3);
  }
}

TEST(AiFighterKnockdown, AFireballDuringAPowerMoveSlidesTwiceAsFarAndStopsAt67) {
  Arena a;
  a.load(1.3f);
  a.quiet();
  a.step();
  a.enemy().energia = 200;
  a.enemy().animestate = true;
  a.draws({0.1f});
  a.step();
  ASSERT_TRUE(a.enemy().poder);
  state::enemy.caido = true;
  const double x0 = a.x();
  a.step();
  EXPECT_NEAR(a.x() - x0, 0.4, 1e-5);
  // Near the end of the stage the slides stop once enemy.x reaches 67.
  a.world.resolve("Enemy")->set_world_position({66.9f, 1, 0});
  state::enemy.x = 66.9f;
  state::enemy.caido = true;
  a.step(3);
  EXPECT_LT(a.x(), 67.4);
  EXPECT_GE(a.x(), 67);
}

// ------------------------------------------------------------------------------ round end

struct RoundCase {
  int level, scene_break;
  int wins_before;
};

TEST(AiFighterRoundEnd, ALostRoundShowsTheMessageAsksForTheAdAndOpensTheRoundBreak) {
  for (RoundCase c : {RoundCase{2, 6, 0}, RoundCase{3, 7, 0}}) {
    test::Game g(1280, 720, c.level == 2 ? 10 : 11);
    state::game.nivel = c.level;
    g.step(2);
    state::player.perdio = true;
    const int ad = ticks_past(1.5f), load = ticks_past(2.0f);  // 91 and 121 at 60 a second
    g.step(1);
    EXPECT_EQ(state::game.palomitaenemy, 1);
    EXPECT_EQ(state::game.mensaje, "YOU LOSE THE ROUND");
    EXPECT_EQ(state::enemycontroller.estado, 0);
    g.step(ad - 2);
    EXPECT_FALSE(state::game.anuncio);
    g.step(1);
    EXPECT_TRUE(state::game.anuncio);
    g.step(load - ad - 1);
    EXPECT_EQ(g.world().scene_index(), c.level == 2 ? 10 : 11);
    EXPECT_EQ(state::game.round, 1);
    g.step(1);
    EXPECT_EQ(g.world().scene_index(), c.scene_break);
    EXPECT_EQ(state::game.round, 2);
    EXPECT_EQ(state::game.palomitaenemy, 1) << "counted once";
  }
}

TEST(AiFighterRoundEnd, TheSecondWinEndsTheMatchSoonerAndWritesNoMessage) {
  test::Game g(1280, 720, 10);
  state::game.nivel = 2;
  state::game.palomitaenemy = 1;
  g.step(2);
  state::enemycontroller.estado = 5;
  state::player.perdio = true;
  g.step(1);
  EXPECT_EQ(state::game.palomitaenemy, 2);
  EXPECT_EQ(state::game.mensaje, "");
  EXPECT_EQ(state::enemycontroller.estado, 5);
  const int ad = ticks_past(0.5f), load = ticks_past(1.0f);
  g.step(ad - 2);
  EXPECT_FALSE(state::game.anuncio);
  g.step(1);
  EXPECT_TRUE(state::game.anuncio);
  g.step(load - ad - 1);
  EXPECT_EQ(g.world().scene_index(), 10);
  g.step(1);
  EXPECT_EQ(g.world().scene_index(), 4);
  EXPECT_EQ(state::game.round, 1) << "a lost match is no round break";
}

TEST(AiFighterRoundEnd, AnEarlierMatchsWinsCarryOverAndEndTheNextMatchAtOnce) {
  // game.palomitaenemy is cleared only by the level intro buttons: a duel opened another way
  // after a lost match ends on its first lost round.
  test::Game g(1280, 720, 10);
  state::game.palomitaenemy = 2;
  g.step(2);
  state::player.perdio = true;
  g.step(62);
  EXPECT_EQ(g.world().scene_index(), 4);
  EXPECT_EQ(state::game.palomitaenemy, 3);
}

}  // namespace

namespace {

TEST(AiFighterReports, AMissingTemplateOrLevelIsLoggedAndTheFightGoesOn) {
  test::Arena a;
  state::game.nivel = 2;
  a.load(1.3f, 0, {{"eat", nullptr}});
  a.draws({0.3f, 0.1f});  // (2,1): an eat attack with no template
  a.step();
  EXPECT_EQ(state::enemycontroller.estado, 1) << "the code is set all the same";
  EXPECT_EQ(a.logged("enemy: no effect template to spawn on Enemy"), 1u);

  // A level with no round break scene: said once per round end, and no scene is asked for.
  state::game.nivel = 9;
  state::player.perdio = true;
  a.step(130);
  EXPECT_EQ(a.logged("enemy: no round break scene for level 9"), 1u);
  EXPECT_EQ(state::game.round, 2);
  for (const std::string& line : a.world.log().lines())
    EXPECT_NE(line.rfind("scene ", 0), 0u) << "no scene load was asked for: " << line;
}

}  // namespace
