// The contact handlers that count projectile hits: on the player fighter, on the AI fighter,
// and on the horde level's targets. Contacts are delivered the way the physics delivers them,
// from an object of the projectile's name, in a real headless World.

#include <gtest/gtest.h>

#include <string>

#include "duel/enemycolision.h"
#include "duel/hits.h"
#include "platform/scene.h"
#include "state/state.h"
#include "support.h"

namespace {

using nlohmann::json;

json comp(const std::string& type, json fields = json::object()) {
  fields["type"] = type;
  return fields;
}

struct Hits {
  test::Bare bare;
  dh::engine::World& world = *bare.world;

  Hits() { world.templates().add({{"name", "Explosion"}, {"components", json::array()}}, "explosion.json"); }

  void load(json objects) { bare.load({{"objects", std::move(objects)}}); }
  dh::Object* at(const char* path) const { return world.resolve(path); }
  // A contact on `path` from a stand-in named `name`.
  void hit(const char* path, const std::string& name) {
    dh::Object* from = world.create(name);
    world.deliver_contact(*at(path), *from, at(path)->world_position());
    world.remove_now(from);
  }
  int count(const std::string& name) const {
    int n = 0;
    for (dh::Object* o : world.objects())
      if (o->name() == name) ++n;
    return n;
  }
};

// ------------------------------------------------------------------------------ fighters

json fighters() {
  return json::array({{{"name", "Player"}, {"components", {comp("PlayerArmasCol")}}},
                      {{"name", "Enemy"}, {"components", {comp("EnemyArmaCol")}}}});
}

TEST(DuelHits, ThePlayerFighterFallsOnThe30thHitOfAnyOfTheThreeAndKeepsCounting) {
  Hits h;
  h.load(fighters());
  h.bare.step();
  state::barravida.vida = 300;
  for (int i = 1; i <= 29; ++i) h.hit("Player", duel::PlayerArmasCol::kHurts[i % 3]);
  EXPECT_FLOAT_EQ(state::player.vida, 10);
  EXPECT_EQ(state::barravida.vida, 10);
  EXPECT_FALSE(state::player.perdio);
  EXPECT_TRUE(state::player.golpeadomsg);
  EXPECT_TRUE(state::player.caido);
  h.hit("Player", "vfx_Projectile_Arrow02_Red(Clone)");
  EXPECT_FLOAT_EQ(state::player.vida, 0);
  EXPECT_TRUE(state::player.perdio);
  h.hit("Player", "vfx_Projectile_Trail07_Green(Clone)");
  EXPECT_FLOAT_EQ(state::player.vida, -10);
  EXPECT_EQ(state::barravida.vida, -10);
}

TEST(DuelHits, NamesOnlyCountWhenTheyMatchExactly) {
  Hits h;
  h.load(fighters());
  h.bare.step();
  for (const char* name :
       {"vfx_Projectile_Arrow02_Purple", "vfx_projectile_arrow02_purple(Clone)",
        "vfx_Projectile_Arrow02_Purple(Clone) ", "vfx_Projectile_Fireball08_OrangeBlue(Clone)", "Enemy"})
    h.hit("Player", name);
  for (const char* name : {"vfx_Projectile_Fireball08_OrangeBlue", "vfx_Projectile_Arrow02_Red(Clone)",
                           "VFX_Projectile_Fireball08_OrangeBlue(Clone)"})
    h.hit("Enemy", name);
  EXPECT_FLOAT_EQ(state::player.vida, 300);
  EXPECT_FALSE(state::player.caido);
  EXPECT_FLOAT_EQ(state::enemy.vida, 300);
  EXPECT_FALSE(state::enemy.caido);
  EXPECT_EQ(state::barravida.vida2, 0);
}

TEST(DuelHits, AFireballKnocksTheAiFighterDownUntilItFallsAndThenTheRoundIsThePlayers) {
  Hits h;
  h.load(fighters());
  h.bare.step();
  h.hit("Enemy", duel::EnemyArmaCol::kFireball);
  EXPECT_TRUE(state::enemy.caido);
  EXPECT_FLOAT_EQ(state::enemy.vida, 290);
  EXPECT_EQ(state::barravida.vida2, 10);
  for (int i = 2; i <= 30; ++i) h.hit("Enemy", duel::EnemyArmaCol::kFireball);
  EXPECT_TRUE(state::enemy.perdio);
  EXPECT_FLOAT_EQ(state::enemy.vida, 0);
  // The round is the player's now: neither fighter is hit any more.
  h.hit("Enemy", duel::EnemyArmaCol::kFireball);
  h.hit("Player", duel::PlayerArmasCol::kHurts[0]);
  EXPECT_FLOAT_EQ(state::enemy.vida, 0);
  EXPECT_EQ(state::barravida.vida2, 300);
  EXPECT_FLOAT_EQ(state::player.vida, 300);
  // After the player fighter's loss the AI fighter's round holds, and hits on it go on counting.
  state::player.perdio = true;
  h.hit("Enemy", duel::EnemyArmaCol::kFireball);
  EXPECT_FLOAT_EQ(state::enemy.vida, -10);
  EXPECT_EQ(state::barravida.vida2, 310);
}

// ------------------------------------------------------------------------------ enemycolision

json target_scene(float z) {
  return json::array({{{"name", "Blast"}, {"position", {4, 5, 6}}},
                      {{"name", "Target"},
                       {"position", {0, 0, z}},
                       {"components", {comp("enemycolision", {{"posicion", "Blast"}, {"sexplo", "Explosion"}})}}}});
}

TEST(enemycolision, OnlyTheOrangeBulletByItsExactNameDestroysTheTarget) {
  Hits h;
  h.load(target_scene(5));
  h.bare.step();
  // Near misses of the name: no suffix, another letter case, the duel's fireball.
  for (const char* name : {"vfx_Projectile_BulletSkill01_Orange", "vfx_projectile_bulletskill01_orange(Clone)",
                           "vfx_Projectile_Fireball08_OrangeBlue(Clone)", "Zombie"}) {
    h.hit("Target", name);
    EXPECT_EQ(state::controlador.contador, 0) << name;
  }
  h.bare.step();
  ASSERT_NE(h.at("Target"), nullptr);
  EXPECT_EQ(h.count("Explosion(Clone)"), 0);

  h.hit("Target", duel::enemycolision::kBullet);
  EXPECT_EQ(state::controlador.contador, 1);
  ASSERT_EQ(h.count("Explosion(Clone)"), 1);
  // The explosion stands at `posicion`, not at the target.
  const dh::Vec3 p = h.world.find("Explosion(Clone)")->world_position();
  EXPECT_FLOAT_EQ(p.x, 4);
  EXPECT_FLOAT_EQ(p.y, 5);
  EXPECT_FLOAT_EQ(p.z, 6);
  EXPECT_NE(h.at("Target"), nullptr) << "the target goes at the end of the frame, not at once";
  h.bare.step();
  EXPECT_EQ(h.at("Target"), nullptr);
  EXPECT_FALSE(state::controlador.perdio);
}

TEST(enemycolision, ATargetPastTheSurvivorsZLosesTheLevelAndOnTheLineDoesNot) {
  struct Case {
    float target_z, controlador_z;
    bool loses;
  } cases[] = {{0, 0, false}, {-0.01f, 0, true}, {3, 2.5f, false}, {2.4f, 2.5f, true}};
  for (const Case& c : cases) {
    Hits h;
    state::controlador.z = c.controlador_z;
    h.load(target_scene(c.target_z));
    h.bare.step(2);
    EXPECT_EQ(state::controlador.perdio, c.loses) << c.target_z << " vs " << c.controlador_z;
    // It is written again on every tick: clearing it does not stick while the target stays past.
    state::controlador.perdio = false;
    h.bare.step();
    EXPECT_EQ(state::controlador.perdio, c.loses);
  }
}

TEST(enemycolision, WithoutAnExplosionTemplateTheHitStillCountsAndIsLogged) {
  Hits h;
  h.load(json::array({{{"name", "Target"}, {"components", {comp("enemycolision")}}}}));
  h.bare.step();
  h.hit("Target", duel::enemycolision::kBullet);
  EXPECT_EQ(state::controlador.contador, 1);
  EXPECT_EQ(h.world.log().count("enemycolision: no explosion template (sexplo) on Target"), 1u);
  h.bare.step();
  EXPECT_EQ(h.at("Target"), nullptr);
}

}  // namespace
