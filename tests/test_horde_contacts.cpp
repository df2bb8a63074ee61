// The survivor's contacts, the weapon pickups and the zombie activators, in a real headless
// world: handler rules with delivered contacts, and one touch of the goal and a zombie through
// real Bullet contacts.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "horde/contacts.h"
#include "horde_scenes.h"
#include "platform/scene.h"
#include "state/state.h"
#include "support.h"

namespace {

using namespace horde_test;

// Fixture for handler rules: contacts are handed straight to an object, so no shapes need to
// overlap. The game state is global and outlives a scene, so a test starts with load(), which
// resets it.
struct Contacts : ::testing::Test {
  test::Bare bare;
  // Refers into `bare`, so it must stay declared after it: members are initialised in declaration
  // order.
  dh::engine::World& world = *bare.world;

  // The handlers find their explosion by this template name, and its instances are counted as
  // "Boom(Clone)". The 0.5 s lifetime does not run out before the counts, because no test steps
  // the world after a touch.
  Contacts() { world.templates().add(object("Boom", {0, 0, 0}, {comp("Lifetime", {{"seconds", 0.5}})}), "boom.json"); }

  void load(json objects) {
    state::reset_all();
    world.load_scene_json(scene(std::move(objects)), "test.json");
    bare.step();  // started(): contacts go to started components only
  }
  // The result of resolve is dereferenced unchecked, so the path must exist in the loaded scene.
  dh::Object& at(const std::string& path) { return *world.resolve(path); }
  /// A contact from an object of that name to `self`.
  void touch(dh::Object& self, const std::string& other_name) {
    // The other object has a name and no components, which is enough because the handlers tested
    // here choose by name. It is removed at once so that it neither shows up in count() nor
    // clashes with later touches.
    dh::Object* other = world.create(other_name);
    world.deliver_contact(self, *other, self.world_position());
    world.remove_now(other);
  }
  int count(const std::string& name) {
    int n = 0;
    for (dh::Object* o : world.objects()) n += o->name() == name;
    return n;
  }
};

// A bare survivor: only its contact handler, the explosion and where it goes off.
json survivor_contacts() {
  // The chest is 0.5 above a player standing at y = 1, so an explosion at posicion belongs at (0,
  // 1.5, 0), clearly apart from the player's own origin.
  return object("player", {0, 1, 0},
                {comp("Collider"), comp("playercollision", {{"sexplo", "Boom"}, {"posicion", "player/Chest"}})},
                {{"children", {object("Chest", {0, 0.5, 0})}}});
}

// The expected codes are 1 ahead, 2 back, 3 right and 4 left, with the flags taken in that order:
// ahead and right together give 3. Rows with a nonzero `before` tell "left alone" from "set to 0".
TEST_F(Contacts, SolidThingsBlockTheWayWalkedAndTheFloorPickupsAndActivatorsDoNot) {
  struct Case {
    const char* other;
    bool adelante, atras, derecha, izquierda;
    int before, after;
  } cases[] = {
      {"Wall", true, false, false, false, 0, 1},
      {"Wall", false, true, false, false, 0, 2},
      {"Wall", false, false, true, false, 0, 3},
      {"Wall", false, false, false, true, 0, 4},
      {"Wall", true, false, true, false, 0, 3},  // a later flag overwrites an earlier one
      {"Wall", true, true, true, true, 0, 4},
      {"Wall", false, false, false, false, 2, 2},  // no flag: keeps the value
      {"Wall", false, false, false, false, 0, 0},
      {"Plane", true, false, false, false, 0, 0},
      {"Plane", false, false, true, false, 4, 4},
      {"Bactivadora", true, false, false, false, 0, 0},
      {"Arma0", true, false, false, false, 0, 0},
      {"Arma5", false, true, false, false, 1, 1},
      {"Arma6", true, false, false, false, 0, 1},  // not a pickup's name
      {"plane", true, false, false, false, 0, 1},  // names are exact
      {"Meta", false, false, true, false, 0, 3},   // the goal, zombies and obstacles block too
      {"Zombie", false, true, false, false, 0, 2},
      {"OB3", false, false, false, true, 0, 4},
  };
  load({survivor_contacts()});
  for (const Case& c : cases) {
    // The world is loaded once for the whole table, so all four flags and colision are rewritten
    // for each case.
    state::controlador.moveadelante = c.adelante;
    state::controlador.moveatras = c.atras;
    state::controlador.movederecha = c.derecha;
    state::controlador.moveizquierda = c.izquierda;
    state::playercollision.colision = c.before;
    touch(at("player"), c.other);
    EXPECT_EQ(state::playercollision.colision, c.after)
        << c.other << " " << c.adelante << c.atras << c.derecha << c.izquierda;
  }
}

TEST_F(Contacts, ZombiesAndObstaclesLoseWithAnExplosionEachTimeAndTheGoalWins) {
  struct Case {
    const char* other;
    bool perdio, gano;
  } cases[] = {
      {"Zombie", true, false},  {"OB", true, false},   {"OB2", true, false},
      {"OB3", true, false},     {"Meta", false, true}, {"Wall", false, false},
      {"zombie", false, false}, {"OB4", false, false}, {"Meta ", false, false},
  };
  for (const Case& c : cases) {
    // Reloaded for each case, since the win and lose flags and the explosions of one case would
    // otherwise count in the next.
    load({survivor_contacts()});
    touch(at("player"), c.other);
    EXPECT_EQ(state::controlador.perdio, c.perdio) << c.other;
    EXPECT_EQ(state::controlador.gano, c.gano) << c.other;
    EXPECT_EQ(count("Boom(Clone)"), c.perdio ? 1 : 0) << c.other;
  }
  // Every deadly touch explodes, also once the level is lost, at posicion.
  load({survivor_contacts()});
  // No reload between these two touches: the second arrives with perdio already set and must still
  // explode.
  touch(at("player"), "Zombie");
  touch(at("player"), "OB");
  EXPECT_EQ(count("Boom(Clone)"), 2);
  const auto& pc = *at("player").find<horde::playercollision>();
  ASSERT_TRUE(pc.psexplo);
  EXPECT_NEAR(glm::length(pc.psexplo->world_position() - dh::Vec3{0, 1.5, 0}), 0, 1e-5);
}

// The bullet counts show replacement, not adding or keeping the larger: 70 becomes 30 with
// destroyarma2 and 5 with destroyarma5. Weapon four is tried with 7 and with 0, so an empty gun
// stays empty.
TEST_F(Contacts, EachPickupSetsItsWeaponAndReplacesTheBulletsExceptWeaponFourWhichKeepsThem) {
  struct Case {
    const char* type;
    int balas_before;
    int arma, balas;
  } cases[] = {
      {"destroyarma", 7, 0, 100}, {"destroyarma1", 7, 1, 10}, {"destroyarma2", 70, 2, 30}, {"destroyarma3", 7, 3, 50},
      {"destroyarma4", 7, 4, 7},  {"destroyarma4", 0, 4, 0},  {"destroyarma5", 70, 5, 5},
  };
  for (const Case& c : cases) {
    load({survivor_contacts(), object("Arma", {4, 1, 2}, {comp("Collider"), comp(c.type, {{"sexplo", "Boom"}})})});
    state::controlador.balas = c.balas_before;
    // No pickup gives weapon 9, so even destroyarma, which sets 0, must be seen to write the
    // field.
    state::controlador.Arma = 9;
    dh::Object& pickup = at("Arma");
    touch(pickup, "player");
    EXPECT_EQ(state::controlador.Arma, c.arma) << c.type;
    EXPECT_EQ(state::controlador.balas, c.balas) << c.type;
    EXPECT_EQ(count("Arma"), 0) << c.type << " is used up";
    ASSERT_EQ(count("Boom(Clone)"), 1) << c.type;
    EXPECT_NEAR(glm::length(world.find("Boom(Clone)")->world_position() - dh::Vec3{4, 1, 2}), 0, 1e-5)
        << "where the pickup stood";
  }
}

TEST_F(Contacts, PickupsAndActivatorsAnswerOnlyToTheObjectNamedPlayer) {
  load({survivor_contacts(), object("Arma", {4, 1, 2}, {comp("Collider"), comp("destroyarma3", {{"sexplo", "Boom"}})}),
        object("Bactivadora", {8, 1, 2}, {comp("Collider"), comp("bactivadora")})});
  // Near misses on purpose: another capital letter and a clone suffix must not pass for "player".
  for (const char* other : {"Zombie", "vfx_Projectile_Orb14_Blue(Clone)", "Player", "player(Clone)"}) {
    touch(at("Arma"), other);
    touch(at("Bactivadora"), other);
  }
  EXPECT_EQ(count("Arma"), 1);
  EXPECT_EQ(count("Bactivadora"), 1);
  EXPECT_EQ(count("Boom(Clone)"), 0);
  // Weapon 0 and 100 bullets are the values after a reset; destroyarma3 would have left 3 and 50.
  EXPECT_EQ(state::controlador.Arma, 0);
  EXPECT_EQ(state::controlador.balas, 100);
  for (int n = state::kFirstSlot; n <= state::kLastSlot; ++n) EXPECT_FALSE(state::Z[n].activado) << n;
}

TEST_F(Contacts, APickupTouchedTwiceInOneStepHandsItsWeaponOverOnce) {
  load(
      {survivor_contacts(), object("Arma", {4, 1, 2}, {comp("Collider"), comp("destroyarma1", {{"sexplo", "Boom"}})})});
  dh::Object& pickup = at("Arma");
  touch(pickup, "player");
  // Differs from the 10 bullets destroyarma1 gives, so a second handover would show.
  state::controlador.balas = 3;  // spent meanwhile
  // Delivered without a world step in between, to the pickup that the first touch has already used
  // up.
  world.deliver_contact(pickup, at("player"), {});
  EXPECT_EQ(state::controlador.balas, 3);
  EXPECT_EQ(count("Boom(Clone)"), 1);
}

// The groups are not plain ranges: the first skips slot 10. Each case loads a new scene, so slots
// woken by one activator are reset before the next.
TEST_F(Contacts, EachActivatorWakesExactlyItsGroupOfSlotsAndGoes) {
  struct Case {
    const char* type;
    std::set<int> slots;
  } cases[] = {
      {"bactivadora", {8, 9, 11, 12, 13, 14}},
      {"BACTIVADORA2", {18, 19, 20, 21, 22, 23, 24}},
      {"bactivadoraf", {36, 37, 38, 39, 40, 41, 42, 43, 44, 45}},
  };
  for (const Case& c : cases) {
    load({object("Bactivadora", {0, 0, 0}, {comp("Collider"), comp(c.type)})});
    touch(at("Bactivadora"), "player");
    // Goes through every slot, so a slot woken by mistake fails just as a missing one does.
    for (int n = state::kFirstSlot; n <= state::kLastSlot; ++n)
      EXPECT_EQ(state::Z[n].activado, c.slots.count(n) == 1) << c.type << " slot " << n;
    EXPECT_EQ(count("Bactivadora"), 0) << c.type;
  }
}

// The survivor's capsule overlaps both the goal and a zombie when the level starts: the first
// physics step reports both contacts.
TEST(ContactsInBullet, TouchingTheGoalAndAZombieInOneStepSetsBothFlags) {
  // The capsule reaches 0.5 to each side of x = 0. The goal's box starts at 0.3 and the zombie's
  // sphere at -0.3, so each overlaps it by 0.2. The survivor is the dynamic body of both pairs, as
  // Bullet by default makes no contacts between static and kinematic bodies, and gravity is off so
  // that it does not fall.
  test::Bare bare;
  bare.load(scene({
      object("player", {0, 1, 0},
             {comp("RigidBody", {{"mass", 1}, {"use_gravity", false}}),
              comp("Collider", {{"shape", "capsule"}, {"radius", 0.5}, {"height", 2}}), comp("playercollision")}),
      object("Meta", {0.8, 1, 0}, {comp("Collider", {{"size", {1, 1, 1}}})}),
      object("Zombie", {-0.8, 1, 0},
             {comp("RigidBody", {{"kinematic", true}}), comp("Collider", {{"shape", "sphere"}, {"radius", 0.5}})}),
  }));
  bare.step(2);
  // Both flags are expected together: winning does not suppress losing, nor the other way round,
  // whichever contact comes first.
  EXPECT_TRUE(state::controlador.gano);
  EXPECT_TRUE(state::controlador.perdio);
}

}  // namespace
