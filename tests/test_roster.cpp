// The zombie roster in a real headless world: the slot table's wake distances and chase
// speeds, chasing when woken, the damage table, the fall and the removal, the hit flag, the
// animation driver, the single zombie's differences, and the horde texts. One hit goes
// through real Bullet: a projectile copy flying into a zombie.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "horde/roster.h"
#include "horde/texts.h"
#include "horde_scenes.h"
#include "platform/animator.h"
#include "platform/navigation.h"
#include "platform/scene.h"
#include "platform/text_label.h"
#include "state/state.h"
#include "support.h"

namespace {

using namespace horde_test;

// The slot table as the level's designers wrote it: wake distance (units) and chase speed
// (units/s) for each slot 2..45.
struct Row {
  int first, last;
  float wake, speed;
};
const Row kSlotTable[] = {
    {2, 2, 50, 5}, {3, 3, 20, 5},   {4, 4, 60, 5},   {5, 5, 100, 5},  {6, 6, 200, 5},   {7, 8, 50, 5},
    {9, 9, 50, 8}, {10, 12, 80, 5}, {13, 13, 30, 7}, {14, 22, 80, 5}, {23, 45, 80, 10},
};
// Scans from the top and returns the first range holding the slot, so slot 8 gets the {7, 8} row:
// wake 50, speed 5. The ranges are meant not to overlap; if two did, the earlier one would win.
Row row_of(int slot) {
  for (const Row& r : kSlotTable)
    if (slot >= r.first && slot <= r.last) return r;
  // A slot outside 2..45 gets wake 0 and speed 0, so a gap left in the table shows up as failed
  // expectations rather than a crash.
  return {0, 0, 0, 0};
}

// Takes 15 from a zombie's 30 health, so two of these fell a slot zombie. The "(Clone)" ending is
// part of the name that has to match.
const char* kOrb14 = "vfx_Projectile_Orb14_Blue(Clone)";

struct Roster : ::testing::Test {
  test::Bare bare;
  dh::engine::World& world = *bare.world;

  // The state lives in globals outside the world, and several tests load a scene once per case.
  // Resetting first keeps health, wake flags and hit flags of one case from leaking into the next.
  void load(json objects) {
    state::reset_all();
    world.load_scene_json(scene(std::move(objects)), "test.json");
  }
  void frame(int n = 1) { bare.step(n); }
  // Looks the zombie up anew on each call and gives null once it has been removed, which the
  // removal tests rely on. agent() and hit_slot() dereference the result unchecked, so call them
  // only while the zombie is still there.
  dh::Object* zombie_of(int slot) { return world.resolve("@Z" + std::to_string(slot)); }
  dh::NavAgent& agent(int slot) { return *zombie_of(slot)->find<dh::NavAgent>(); }
  dh::Object& survivor() { return *world.resolve("player"); }
  // Delivers the contact by hand with a bare object that has nothing but a name, so no physics
  // step is involved. Health and flags change before this returns, which is why tests can check
  // them without running a frame; labels and the animator need a frame first.
  void hit(dh::Object& zombie, const std::string& projectile) {
    dh::Object* p = world.create(projectile);
    world.deliver_contact(zombie, *p, zombie.world_position());
    world.remove_now(p);
  }
  void hit_slot(int slot, const std::string& projectile) { hit(*zombie_of(slot), projectile); }
};

json the_survivor(json at = {0, 0, 0}) { return object("player", std::move(at)); }

// ------------------------------------------------------------------------------ chasing

TEST_F(Roster, EverySlotChasesAtItsOwnSpeedOnlyWhileTheSurvivorIsStrictlyInsideItsWakeDistance) {
  // Two passes: 0.1 short of the wake distance, then exactly on it. Slot 9 chases at 49.9 and
  // stays put at 50, which pins the comparison as strict.
  for (const float margin : {-0.1f, 0.0f}) {
    json objects = {the_survivor()};
    for (int n = state::kFirstSlot; n <= state::kLastSlot; ++n) {
      // Along one of the four axes, so the distance is exact: its wake distance plus the margin.
      const float d = row_of(n).wake + margin;
      const json at[] = {{d, 0, 0}, {-d, 0, 0}, {0, 0, d}, {0, 0, -d}};
      objects.push_back(zombie(n, at[n % 4]));
    }
    load(objects);
    frame();
    for (int n = state::kFirstSlot; n <= state::kLastSlot; ++n) {
      const bool inside = margin < 0;
      EXPECT_EQ(agent(n).has_destination(), inside) << "slot " << n << " at " << row_of(n).wake + margin;
      EXPECT_EQ(state::EC[n].estado, inside ? 1 : 0) << "slot " << n;
      if (inside) {
        // Speed is compared only for zombies that chase; the test says nothing about the speed of
        // one standing still.
        EXPECT_EQ(agent(n).speed, row_of(n).speed) << "slot " << n;
      }
      // Chasing by distance and being woken are separate: activado stays false here, so such a
      // zombie is still bound to its wake distance.
      EXPECT_FALSE(state::Z[n].activado) << "coming near does not wake";
    }
  }
}

TEST_F(Roster, TheEdgeCasesOfTheWakeDistance) {
  struct Case {
    int slot;
    float distance;
    bool chases;
  } cases[] = {{5, 99.9f, true}, {5, 100, false}, {3, 19.9f, true}, {3, 20, false}, {6, 199, true}};
  for (const Case& c : cases) {
    load({the_survivor({0, 0, c.distance}), zombie(c.slot, {0, 0, 0})});
    frame();
    EXPECT_EQ(agent(c.slot).has_destination(), c.chases) << "slot " << c.slot << " at " << c.distance;
  }
}

TEST_F(Roster, AWokenZombieFollowsTheSurvivorAnywhereEvenWhileItFalls) {
  load({the_survivor({500, 0, 0}), zombie(7, {0, 0, 0})});
  frame();
  EXPECT_FALSE(agent(7).has_destination()) << "500 units is beyond slot 7's 50";
  // Sets by hand the flag that a damaging hit raises, so the chase is tested without the hit code
  // 3 getting in the way.
  state::Z[7].activado = true;
  frame();
  EXPECT_EQ(agent(7).destination(), dh::Vec3(500, 0, 0));
  EXPECT_EQ(state::EC[7].estado, 1);
  survivor().set_world_position({-300, 0, 40});
  frame();
  EXPECT_EQ(agent(7).destination(), dh::Vec3(-300, 0, 40));

  state::Z[7].perdio = true;
  // 4 is the code of the fall. The chase writes 1 for a standing zombie, so 4 surviving the next
  // frame shows that the destination is updated while the code is left alone.
  state::EC[7].estado = 4;
  survivor().set_world_position({-310, 0, 40});
  frame();
  EXPECT_EQ(agent(7).destination(), dh::Vec3(-310, 0, 40)) << "still sent on while falling";
  EXPECT_EQ(state::EC[7].estado, 4) << "the fall's code is not overwritten";
}

TEST_F(Roster, AZombieChasingOnlyByDistanceKeepsItsLastDestinationOnceOutOfRange) {
  load({the_survivor({0, 0, 10}), zombie(2, {0, 0, 0})});
  frame();
  EXPECT_EQ(agent(2).destination(), dh::Vec3(0, 0, 10));
  // 60 is beyond slot 2's wake distance of 50. From here the destination is neither updated nor
  // cleared, so the zombie keeps heading for where the survivor was last seen in range.
  survivor().set_world_position({0, 0, 60});
  frame(3);
  EXPECT_EQ(agent(2).destination(), dh::Vec3(0, 0, 10));
  EXPECT_FALSE(state::Z[2].activado);
}

TEST_F(Roster, AZombieWithoutTheFieldChasesTheObjectNamedPlayer) {
  // Zombies are placed from a template, which cannot point at the scene's survivor.
  load({object("Decoy", {0, 0, 5}), the_survivor({0, 0, 10}), zombie(2, {0, 0, 0})});
  frame();
  EXPECT_EQ(agent(2).destination(), dh::Vec3(0, 0, 10));
}

// ------------------------------------------------------------------------------ hits

TEST_F(Roster, TheDamageTableAndTheHitsEachProjectileTakesToFellAZombie) {
  struct Case {
    const char* name;
    int damage, hits_to_fall;
  } cases[] = {
      {"vfx_Projectile_BulletSkill01_Orange(Clone)", 1, 30}, {"vfx_Projectile_Orb15_DarkOrange(Clone)", 5, 6},
      {"vfx_Projectile_Arrow02_Green(Clone)", 3, 10},        {"vfx_Projectile_Fireball09_Red(Clone)", 2, 15},
      {"vfx_Projectile_Orb16_PurpleBlue(Clone)", 10, 3},     {"vfx_Projectile_Orb14_Blue(Clone)", 15, 2},
  };
  for (const Case& c : cases) {
    // 900 units is far beyond slot 11's 80, so only the hit can wake the zombie or change its
    // code.
    load({the_survivor({900, 0, 0}), zombie(11, {0, 0, 0})});
    frame();
    hit_slot(11, c.name);
    EXPECT_EQ(state::Z[11].vida, 30 - c.damage) << c.name;
    EXPECT_TRUE(state::Z[11].activado) << "a hit from any distance wakes";
    EXPECT_TRUE(state::C[11].golpeado);
    EXPECT_EQ(state::EC[11].estado, c.hits_to_fall == 1 ? 4 : 3);
    // The first hit was given above, so this stops one short of the fall: for 6 hits it adds four,
    // making five. For Orb14, with 2, it does not run at all. The hits land with no frame between
    // them, so a raised hit flag does not block further damage.
    for (int k = 2; k < c.hits_to_fall; ++k) hit_slot(11, c.name);
    EXPECT_FALSE(state::Z[11].perdio) << c.name << " after " << c.hits_to_fall - 1 << " hits";
    hit_slot(11, c.name);
    EXPECT_TRUE(state::Z[11].perdio) << c.name << " after " << c.hits_to_fall << " hits";
    EXPECT_EQ(state::EC[11].estado, 4);
  }
}

// The names lack the suffix, change one letter's case, add a trailing space or double the suffix.
// The match is exact, and a contact without a match leaves health, wake flag, hit flag and code
// untouched.
TEST_F(Roster, ANameThatDiffersInAnyCharacterDoesNoDamage) {
  load({the_survivor({900, 0, 0}), zombie(4, {0, 0, 0})});
  frame();
  for (const char* name :
       {"vfx_Projectile_Orb14_Blue", "vfx_projectile_Orb14_Blue(Clone)", "vfx_Projectile_Orb14_Blue(Clone) ",
        "vfx_Projectile_Orb14_Blue(Clone)(Clone)", "Zombie", "player"})
    hit_slot(4, name);
  EXPECT_EQ(state::Z[4].vida, 30);
  EXPECT_FALSE(state::Z[4].activado);
  EXPECT_FALSE(state::C[4].golpeado);
  EXPECT_EQ(state::EC[4].estado, 0);
}

TEST_F(Roster, AFallenZombieStaysDownShowsItsHealthAndGoesTwoSecondsLater) {
  load({the_survivor({900, 0, 0}), zombie(16, {0, 0, 0})});
  frame();
  // With 1 health left, a hit of 15 gives 1 - 15 = -14. Health is not clamped at 0, and the label
  // puts its plus sign in front of whatever number it gets.
  state::Z[16].vida = 1;
  hit_slot(16, kOrb14);
  EXPECT_EQ(state::Z[16].vida, -14);
  EXPECT_TRUE(state::Z[16].perdio);
  EXPECT_EQ(state::EC[16].estado, 4);
  frame();
  EXPECT_EQ(zombie_of(16)->find<dh::TextLabel>()->text, "+-14");
  // Hit again while down: no more damage, still down.
  hit_slot(16, kOrb14);
  EXPECT_EQ(state::Z[16].vida, -14);
  EXPECT_EQ(state::EC[16].estado, 4);
  frame(113);  // 115 ticks of 1/60 s since the fall: 1.92 s
  ASSERT_NE(zombie_of(16), nullptr);
  frame(10);  // 2.08 s
  EXPECT_EQ(zombie_of(16), nullptr) << "removed once past 2 s";
  EXPECT_TRUE(state::Z[16].perdio) << "the slot's state outlives its zombie";
}

TEST_F(Roster, TheHitFlagClearsHalfASecondAfterTheFirstHitAndHoldsBackTheChaseCode) {
  load({the_survivor({900, 0, 0}), zombie(20, {0, 0, 0})});
  frame();
  // Two of these leave 30 - 10 = 20 health, so the zombie stays up; two Orb14 hits would fell it
  // and code 4 would hide the timing.
  const char* orb15 = "vfx_Projectile_Orb15_DarkOrange(Clone)";  // 5 a hit
  hit_slot(20, orb15);                                           // wakes it
  frame(18);                                                     // 0.3 s
  hit_slot(20, orb15);
  EXPECT_FALSE(state::Z[20].perdio);
  frame(10);  // 0.47 s after the first hit
  EXPECT_TRUE(state::C[20].golpeado);
  EXPECT_EQ(state::EC[20].estado, 3) << "a woken zombie shows the hit while the flag is up";
  // 18 + 10 + 4 = 32 ticks since the first hit. Had the second hit restarted the half second, the
  // flag would stay up until about 0.8 s.
  frame(4);  // 0.53 s
  EXPECT_FALSE(state::C[20].golpeado) << "timed from the first hit, not restarted by the second";
  // The survivor is 900 units away, so the chase code 1 comes from the wake flag alone.
  EXPECT_EQ(state::EC[20].estado, 1);
}

// A projectile copy with a damage-table name flies into a zombie: real Bullet contact.
TEST_F(Roster, AProjectileCopyFlyingIntoAZombieHurtsItsSlot) {
  // The template has no suffix; the spawned copy must carry "(Clone)" for its name to match the
  // damage table.
  world.templates().add(
      object("vfx_Projectile_Orb14_Blue", {0, 0, 0},
             {comp("RigidBody", {{"kinematic", true}}), comp("Collider", {{"shape", "sphere"}, {"radius", 0.2}}),
              comp("ProjectileMover", {{"speed", 20}, {"lifetime", 2}})}),
      "orb.json");
  load({the_survivor({900, 0, 0}), zombie(30, {0, 1, 0})});
  frame();
  // Starts 6 units before the zombie at its height, unrotated, and flies along +z. At 20 units/s
  // it covers that in about 0.3 s, well within its lifetime of 2 s.
  dh::spawn(*dh::find_template("vfx_Projectile_Orb14_Blue"), {0, 1, -6}, dh::Quat{1, 0, 0, 0});
  // Stops at the first damage; the cap of 40 frames, about 0.67 s, turns a miss into a failed
  // check instead of an endless loop.
  for (int f = 0; f < 40 && state::Z[30].vida == 30; ++f) frame();
  EXPECT_EQ(state::Z[30].vida, 15);
  EXPECT_TRUE(state::Z[30].activado);
  frame();
  EXPECT_EQ(zombie_of(30)->find<dh::TextLabel>()->text, "+15");
  EXPECT_EQ(zombie_of(30)->find<dh::Animator>()->get_int("estado"), 3);
}

// ------------------------------------------------------------------------------ animation driver

TEST_F(Roster, TheDriverPassesOnlyItsListedCodesToTheAnimator) {
  load({the_survivor({900, 0, 0}), zombie(12, {0, 0, 0})});
  struct Case {
    int code;
    bool passed;
  } cases[] = {{5, true},   {0, true},    {18, true}, {19, false}, {100, true},  {99, false},  {200, true},
               {300, true}, {301, false}, {4, true},  {-1, false}, {400, false}, {500, false}, {70, false}};
  // Holds the last code that was let through, which the animator should keep showing when a code
  // is dropped. The order of the cases therefore matters: 19 comes after 18, so 18 must still be
  // shown.
  int shown = 0;
  for (const Case& c : cases) {
    state::EC[12].estado = c.code;
    frame();
    if (c.passed) shown = c.code;
    EXPECT_EQ(zombie_of(12)->find<dh::Animator>()->get_int("estado"), shown) << "code " << c.code;
  }
}

// ------------------------------------------------------------------------------ the single zombie

struct SingleZombie : Roster {
  void place(float distance) {
    load({the_survivor({0, 0, distance}),
          object("Zombie", {0, 0, 0},
                 {comp("Zombie"), comp("Zombiecolision"), comp("NavAgent"), comp("RigidBody", {{"kinematic", true}}),
                  comp("Collider", {{"shape", "sphere"}})})});
    frame();
  }
  dh::Object* it() { return world.find("Zombie"); }
};

TEST_F(SingleZombie, ChasesWithinFiftyUnitsAtFiveAndHitsDoNotWakeIt) {
  place(49.9f);
  EXPECT_TRUE(it()->find<dh::NavAgent>()->has_destination());
  EXPECT_EQ(it()->find<dh::NavAgent>()->speed, 5);
  EXPECT_EQ(state::enemycontroller.estado, 1);

  place(50);
  EXPECT_FALSE(it()->find<dh::NavAgent>()->has_destination());
  hit(*it(), kOrb14);
  frame(3);
  EXPECT_FALSE(it()->find<dh::NavAgent>()->has_destination()) << "no wake flag: a hit does not send it";
  EXPECT_EQ(state::Zombie.vida, 15);
  EXPECT_EQ(state::enemycontroller.estado, 3);
  // The single zombie's hit must not spill over into the slots' wake flags.
  for (int n = state::kFirstSlot; n <= state::kLastSlot; ++n) ASSERT_FALSE(state::Z[n].activado);
}

TEST_F(SingleZombie, ItsHitFlagLastsFiveSeconds) {
  // 49 is inside the chase range of 50, so code 1 would return at once if the flag did not hold it
  // back. The flag lasts ten times as long as a slot zombie's.
  place(49);
  hit(*it(), kOrb14);
  frame(294);  // 4.9 s
  EXPECT_TRUE(state::Zombiecolision.golpeado);
  EXPECT_EQ(state::enemycontroller.estado, 3) << "the chase code waits for the flag";
  frame(12);  // 5.1 s
  EXPECT_FALSE(state::Zombiecolision.golpeado);
  EXPECT_EQ(state::enemycontroller.estado, 1);
}

TEST_F(SingleZombie, ItFallsOnlyWhenHitAgainAfterItsHealthRanOut) {
  // Out of chase range, so code 3 is not replaced by 1 and the checks see only what the hits do.
  place(80);
  state::Zombie.vida = 15;
  hit(*it(), kOrb14);
  EXPECT_EQ(state::Zombie.vida, 0);
  EXPECT_FALSE(state::Zombie.perdio) << "reaching 0 is not a fall yet";
  EXPECT_EQ(state::enemycontroller.estado, 3);
  // 200 ticks are about 3.3 s, longer than the 2 s between a fall and the removal, so a fall begun
  // at 0 health would have removed it by now.
  frame(200);
  ASSERT_NE(it(), nullptr) << "it stands at 0";
  hit(*it(), "vfx_Projectile_BulletSkill01_Orange(Clone)");
  EXPECT_TRUE(state::Zombie.perdio);
  EXPECT_EQ(state::enemycontroller.estado, 4);
  EXPECT_EQ(state::Zombie.vida, 0) << "that hit does no damage";
  frame(115);
  ASSERT_NE(it(), nullptr);
  frame(10);
  EXPECT_EQ(it(), nullptr) << "removed 2 s after the fall";
}

// ------------------------------------------------------------------------------ texts

TEST_F(Roster, TheHordeTextsShowTheirCountsInPlainDecimal) {
  load({object("Bullets", {0, 0, 0}, {comp("TextLabel"), comp("txtbaalas")}),
        object("Targets", {0, 0, 0}, {comp("TextLabel"), comp("textzombies")}),
        object("Debug", {0, 0, 0}, {comp("TextLabel"), comp("txtdebug")}),
        object("Single", {0, 0, 0}, {comp("TextLabel"), comp("textxombievida")}),
        object("Slot", {0, 0, 0}, {comp("TextLabel"), comp("T45")})});
  auto text = [&](const char* path) { return world.resolve(path)->find<dh::TextLabel>()->text; };
  frame();
  EXPECT_EQ(text("Bullets"), "Bullet: 100");
  EXPECT_EQ(text("Targets"), "Zombies 0/6");
  EXPECT_EQ(text("Debug"), "Zombies 0/6");
  EXPECT_EQ(text("Single"), "+30");
  EXPECT_EQ(text("Slot"), "+30");
  state::controlador.balas = 4;
  // Above the 6 in the text on purpose: the count is shown as it is, with no cap.
  state::controlador.contador = 7;
  state::Zombie.vida = -5;
  state::Z[45].vida = 0;
  // The labels pick up changed state only when a frame runs.
  frame();
  EXPECT_EQ(text("Bullets"), "Bullet: 4");
  EXPECT_EQ(text("Targets"), "Zombies 7/6") << "the /6 is fixed text";
  EXPECT_EQ(text("Debug"), "Zombies 7/6");
  EXPECT_EQ(text("Single"), "+-5");
  EXPECT_EQ(text("Slot"), "+0");
}

}  // namespace
