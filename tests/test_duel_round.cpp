// How a duel round ends, on the real duel scenes: the player fighter's won round (counted once,
// its message while it lasts, nobody fires or is hit, the interstitial and the round break, a
// won match leading on), the AI fighter's round that holds when it falls afterwards, and the
// double knockout, which goes to the AI fighter.

#include <gtest/gtest.h>

#include <string>

#include "duel/hits.h"
#include "duel/player.h"
#include "platform/text_label.h"
#include "state/state.h"
#include "support.h"

namespace {

constexpr float kTick = 1.0f / 60.0f;

// Ticks of dt until a timer summed in floats, as the game sums it, is strictly past a threshold.
int ticks_past(float threshold, float dt = kTick) {
  int n = 0;
  for (float t = 0; !(t > threshold); t += dt) ++n;
  return n;
}

struct Duel {
  test::Game g;
  explicit Duel(int level) : g(1280, 720, level == 3 ? 11 : 10) {
    state::game.nivel = level;
    g.step(2);
  }
  int scene() { return g.world().scene_index(); }
  std::string message() {
    for (dh::Object* o : g.world().objects())
      if (o->find_component("lefswipe")) return o->find<dh::TextLabel>()->text;
    return "(no label)";
  }
  int count(const std::string& name) {
    int n = 0;
    for (dh::Object* o : g.world().objects()) n += o->name() == name;
    return n;
  }
  void contact(const char* path, const std::string& from) {
    dh::engine::World& w = g.world();
    dh::Object* o = w.create(from);
    w.deliver_contact(*w.resolve(path), *o, w.resolve(path)->world_position());
    w.remove_now(o);
  }
  void fire() { g.world().resolve("Player")->find<duel::player>()->SpawnVFX(); }
};

TEST(DuelRoundWon, BelowTwoWinsTheRoundEndsLikeALostOneWithTheWinMessage) {
  for (auto [level, round_break] : {std::pair{2, 6}, std::pair{3, 7}}) {
    SCOPED_TRACE(level);
    Duel d(level);
    state::game.mensaje = "YOU LOSE THE ROUND";  // left from an earlier round
    state::enemy.caido = true;                   // the last fireball knocked it down
    state::enemy.perdio = true;
    d.g.step(1);
    EXPECT_EQ(state::game.palomitawarrio, 1);
    EXPECT_EQ(state::game.palomitaenemy, 0);
    d.g.step(1);
    EXPECT_EQ(d.message(), " YOU WIN THE ROUND");
    EXPECT_EQ(state::game.mensaje, "YOU LOSE THE ROUND") << "the win is not stored as the lasting message";
    EXPECT_EQ(state::enemycontroller.estado, 8) << "the AI fighter lies knocked out";
    EXPECT_FALSE(state::enemy.caido) << "no knockdown is left to replay next round";

    // Nobody fires and nobody is hit while the round end lasts.
    const float x = d.g.world().resolve("Enemy")->world_position().x;
    d.fire();
    d.contact("Player", duel::PlayerArmasCol::kHurts[0]);
    d.contact("Enemy", duel::EnemyArmaCol::kFireball);
    d.g.step(1);
    EXPECT_EQ(d.count("vfx_Projectile_Fireball08_OrangeBlue(Clone)"), 0);
    EXPECT_EQ(state::player.vida, 300);
    EXPECT_FALSE(state::player.perdio);
    EXPECT_EQ(state::enemy.vida, 300);
    EXPECT_EQ(state::barravida.vida2, 0);
    d.g.step(30);
    EXPECT_EQ(d.g.world().resolve("Enemy")->world_position().x, x) << "it neither walks nor slides";

    const int ad = ticks_past(1.5f), load = ticks_past(2.0f);
    d.g.step(ad - 34);
    EXPECT_FALSE(state::game.anuncio);
    d.g.step(1);
    EXPECT_TRUE(state::game.anuncio);
    d.g.step(load - ad - 1);
    EXPECT_EQ(d.scene(), level == 2 ? 10 : 11);
    EXPECT_EQ(state::game.round, 1);
    d.g.step(1);
    EXPECT_EQ(d.scene(), round_break);
    EXPECT_EQ(state::game.round, 2);
    EXPECT_EQ(state::game.palomitawarrio, 1) << "counted once";
  }
}

TEST(DuelRoundWon, TheSecondWinLeadsToLevel3OrAfterAVisibleYouWinToTheTitle) {
  struct Case {
    int level;
    float ad_after, load_after;  // seconds
    int next;
    const char* message;
  } cases[] = {{2, 0.5f, 1.0f, 5, " YOU WIN THE ROUND"}, {3, 2.5f, duel::kFinalWinSeconds, 0, " YOU WIN"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Duel d(c.level);
    state::game.palomitawarrio = 1;
    state::enemy.perdio = true;
    d.g.step(2);
    EXPECT_EQ(state::game.palomitawarrio, 2);
    EXPECT_EQ(d.message(), c.message);
    const int ad = ticks_past(c.ad_after), load = ticks_past(c.load_after);
    d.g.step(ad - 3);
    EXPECT_FALSE(state::game.anuncio);
    EXPECT_EQ(d.message(), c.message) << "still on screen";
    d.g.step(1);
    EXPECT_TRUE(state::game.anuncio);
    d.g.step(load - ad - 1);
    EXPECT_EQ(d.scene(), c.level == 2 ? 10 : 11);
    d.g.step(1);
    EXPECT_EQ(d.scene(), c.next);
    EXPECT_EQ(state::game.round, 1) << "a won match is no round break";
  }
}

TEST(DuelRoundWon, TheWinMessageGoesWithTheRoundAndTheLossMessageStays) {
  Duel d(2);
  state::game.mensaje = "YOU LOSE THE ROUND";
  state::enemy.perdio = true;
  d.g.step(ticks_past(2.0f) + 1);
  ASSERT_EQ(d.scene(), 6);
  d.g.step(2);
  d.g.click(d.g.button("X"));
  d.g.click(d.g.button("Next Round"));
  d.g.step(2);
  ASSERT_EQ(d.scene(), 10);
  EXPECT_EQ(d.message(), " YOU LOSE THE ROUND") << "the earlier loss message is back, as it always stays";
  EXPECT_EQ(state::game.palomitawarrio, 1);
}

TEST(DuelRoundEnd, TheAiFightersRoundHoldsWhenItFallsAfterThePlayer) {
  // A fireball still in flight when the player fighter fell used to stall the duel for good.
  Duel d(2);
  state::player.perdio = true;
  d.g.step(30);
  EXPECT_EQ(state::game.palomitaenemy, 1);
  d.contact("Enemy", duel::EnemyArmaCol::kFireball);  // hits on it still count after the loss
  state::enemy.vida = 0;
  state::enemy.perdio = true;
  d.g.step(2);
  EXPECT_EQ(d.message(), " YOU LOSE THE ROUND");
  EXPECT_EQ(state::game.palomitawarrio, 0);
  EXPECT_EQ(state::barravida.vida2, 10);
  d.g.step(ticks_past(2.0f) - 33);
  EXPECT_EQ(d.scene(), 10);
  d.g.step(1);
  EXPECT_EQ(d.scene(), 6) << "on time, as if it had not fallen";
  EXPECT_EQ(state::game.palomitaenemy, 1);
}

TEST(DuelRoundEnd, ADoubleKnockoutInOneTickIsTheAiFightersRound) {
  {
    Duel d(2);
    // Both hits land in the same physics step: the player's first, then the fireball.
    state::player.vida = 10;
    state::enemy.vida = 10;
    d.contact("Player", duel::PlayerArmasCol::kHurts[1]);
    d.contact("Enemy", duel::EnemyArmaCol::kFireball);
    ASSERT_TRUE(state::player.perdio && state::enemy.perdio);
    d.g.step(2);
    EXPECT_EQ(state::game.palomitaenemy, 1);
    EXPECT_EQ(state::game.palomitawarrio, 0);
    EXPECT_EQ(d.message(), " YOU LOSE THE ROUND");
    d.g.step(ticks_past(2.0f) - 1);
    EXPECT_EQ(d.scene(), 6);
  }
  // In the other order the fireball takes the round and the arrow no longer counts.
  Duel e(2);
  state::player.vida = 10;
  state::enemy.vida = 10;
  e.contact("Enemy", duel::EnemyArmaCol::kFireball);
  e.contact("Player", duel::PlayerArmasCol::kHurts[1]);
  EXPECT_FALSE(state::player.perdio);
  e.g.step(2);
  EXPECT_EQ(state::game.palomitawarrio, 1);
}

TEST(DuelRoundWon, ALevelWithNowhereToGoIsLoggedAndNoSceneIsAskedFor) {
  for (int wins : {0, 1}) {
    Duel d(2);
    state::game.nivel = 9;
    state::game.palomitawarrio = wins;
    state::enemy.perdio = true;
    d.g.step(ticks_past(wins ? 1.0f : 2.0f) + 5);
    EXPECT_EQ(d.scene(), 10);
    const std::string line =
        wins ? "player: no scene after a won match at level 9" : "player: no round break scene for level 9";
    EXPECT_EQ(d.g.world().log().count(line), 1u);
  }
}

}  // namespace
