// A horde scene missing what its components need is refused at load, naming the file, the
// object and the field, and nothing of it starts.

#include <gtest/gtest.h>

#include <string>

#include "engine/scene/scene_loader.h"
#include "horde/contacts.h"
#include "horde/roster.h"
#include "horde_scenes.h"
#include "platform/catalogue.h"
#include "state/state.h"
#include "support.h"

namespace {

using namespace horde_test;

// A zombie of slot n with some of its parts left out.
json zombie_without(int n, const std::string& missing) {
  // Starts from a complete zombie and filters its parts, so the result differs from a loadable one
  // in a single respect. A name in `missing` that matches no component type leaves the zombie
  // whole.
  json z = zombie(n, {0, 0, 0});
  json kept = json::array();
  for (auto& c : z["components"])
    if (c["type"] != missing) kept.push_back(c);
  // Swapped in only after the loop, which is still walking the old array; erasing from that array
  // inside the loop would invalidate its iterators.
  z["components"] = kept;
  return z;
}

// Each row is a small scene with a fault, loaded into a world of its own. The whole message is
// compared, so a change to the wording, the punctuation or the choice of object or field breaks
// its row.
TEST(HordeLoad, AHordeSceneMissingWhatItsComponentsNeedIsRefusedNamingObjectAndField) {
  // Families registered with numbers or rows no level can name: the checks behind them.
  if (!dh::catalogue().find("TestZ46")) {
    // 46 is one past the last slot, and the 1 below is one before the first. The single lookup of
    // TestZ46 guards all three registrations because they are made together; a repeat of the test
    // in the same process then skips them.
    dh::catalogue().add<horde::SlotChaser>("TestZ46", 46);
    dh::catalogue().add<horde::SlotHits>("TestC1", 1);
    // The object that uses this family has no Collider either, so its row also fixes the order of
    // checks: the empty slot list must be reported before any complaint about a Collider.
    dh::catalogue().add<horde::ZombieActivator>("TestNoSlots", horde::ActivatorRow{"TestNoSlots", {}});
  }
  struct Case {
    const char* what;
    json objects;
    // The full expected text: file, object, field, reason. The field is 'controlador.Joystick'
    // when one value is at fault, and just the component, as in 'controlador', when a neighbouring
    // part is missing. The length row uses 81 characters, one over the limit of 80.
    const char* message;
  } cases[] = {
      {"no stick on the survivor",
       {stick(), survivor({0, 1, 0}, controlador_fields({{"Joystick", nullptr}}))},
       "test.json: object 'player': field 'controlador.Joystick': no on-screen joystick assigned"},
      {"a weapon model missing",
       {stick(), survivor({0, 1, 0}, controlador_fields({{"weapon3", nullptr}}))},
       "test.json: object 'player': field 'controlador.weapon3': no weapon model assigned"},
      {"a survivor without a body",
       {stick(), object("player", {0, 1, 0}, {comp("Collider"), comp("controlador", controlador_fields())},
                        {{"children", survivor()["children"]}})},
       "test.json: object 'player': field 'controlador': the survivor has no RigidBody to jump and fall with"},
      {"a survivor that nothing can touch",
       {object("player", {0, 1, 0}, {comp("playercollision")})},
       "test.json: object 'player': field 'playercollision': the survivor has no Collider, so nothing can touch it"},
      {"a pickup that nothing can touch",
       {object("Arma1", {0, 1, 0}, {comp("destroyarma1")})},
       "test.json: object 'Arma1': field 'destroyarma1': the pickup has no Collider, so nothing can touch it"},
      {"an activator that nothing can touch",
       {object("Bactivadora", {0, 1, 0}, {comp("BACTIVADORA2")})},
       "test.json: object 'Bactivadora': field 'BACTIVADORA2': the activator has no Collider, so nothing can touch it"},
      {"a chaser without an agent",
       {zombie_without(17, "NavAgent")},
       "test.json: object 'Zombie': field 'Z17': the zombie has no NavAgent to chase with"},
      {"a driver without an animator",
       {zombie_without(5, "Animator")},
       "test.json: object 'Zombie': field 'EC5': the zombie has no Animator"},
      {"a hit handler without a collider",
       {zombie_without(9, "Collider")},
       "test.json: object 'Zombie': field 'C9': the zombie has no Collider, so no projectile can hit it"},
      {"a slot text without a label",
       {zombie_without(40, "TextLabel")},
       "test.json: object 'Zombie': field 'T40': the object has no TextLabel to write into"},
      {"a horde text without a label",
       {object("Bullets", {0, 0, 0}, {comp("txtbaalas")})},
       "test.json: object 'Bullets': field 'txtbaalas': the object has no TextLabel to write into"},
      {"the single zombie without an agent",
       {object("Zombie", {0, 0, 0}, {comp("Zombie"), comp("Collider")})},
       "test.json: object 'Zombie': field 'Zombie': the zombie has no NavAgent to chase with"},
      {"the single zombie's hit handler without a collider",
       {object("Zombie", {0, 0, 0}, {comp("Zombiecolision")})},
       "test.json: object 'Zombie': field 'Zombiecolision': the zombie has no Collider, so no projectile can hit it"},
      {"a slot number outside 2..45",
       {object("Zombie", {0, 0, 0}, {comp("TestZ46"), comp("NavAgent")})},
       "test.json: object 'Zombie': field 'TestZ46': slot number 46 is outside 2..45"},
      {"another slot number outside 2..45",
       {object("Zombie", {0, 0, 0}, {comp("TestC1"), comp("Collider")})},
       "test.json: object 'Zombie': field 'TestC1': slot number 1 is outside 2..45"},
      {"an activator naming no slots",
       {object("Bactivadora", {0, 0, 0}, {comp("TestNoSlots")})},
       "test.json: object 'Bactivadora': field 'TestNoSlots': names no zombie slots to wake"},
      {"an empty loss reason",
       {object("player", {0, 0, 0}, {comp("Derrota", {{"texto_zombie", ""}})})},
       "test.json: object 'player': field 'Derrota.texto_zombie': the text is empty"},
      {"a loss reason on two lines",
       {object("player", {0, 0, 0}, {comp("Derrota", {{"texto_diana", "A target\ngot by"}})})},
       "test.json: object 'player': field 'Derrota.texto_diana': the text must be one line"},
      {"a loss reason too long for the screen",
       {object("player", {0, 0, 0}, {comp("Derrota", {{"texto_obstaculo", std::string(81, 'x')}})})},
       "test.json: object 'player': field 'Derrota.texto_obstaculo': the text is longer than 80 characters"},
      {"a gun with no name",
       {object("Gun", {0, 0, 0}, {comp("TextLabel"), comp("txtarma", {{"arma3", ""}})})},
       "test.json: object 'Gun': field 'txtarma.arma3': the text is empty"},
      {"a gun label without a label",
       {object("Gun", {0, 0, 0}, {comp("txtarma")})},
       "test.json: object 'Gun': field 'txtarma': the object has no TextLabel to write into"},
  };
  for (const Case& c : cases) {
    // A fresh world for each row, so the emptiness check below speaks of this scene alone and a
    // row that wrongly loads cannot disturb the next.
    test::Bare bare;
    add_shots(bare.world->templates());
    try {
      bare.load(scene(c.objects));
      // Reached only if the load did not throw. The failure is not fatal, so the remaining rows
      // still run.
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const dh::engine::LoadError& e) {
      // Converting to std::string makes this compare text; two char pointers would be compared by
      // address.
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
    // Stands after the try block so it runs on either path. Objects listed before the faulty one
    // must be gone too, such as the stick ahead of the survivor in the first row.
    EXPECT_TRUE(bare.world->objects().empty()) << c.what << ": nothing of the scene is live";
  }
}

// The counterpart of the refusals: the same kinds of part load once their companions are present.
// A LoadError here is not caught, so it fails the test.
TEST(HordeLoad, TheLevelsPartsLoadWhenComplete) {
  test::Bare bare;
  add_shots(bare.world->templates());
  // Slots 2 and 45 are the two ends of the accepted range.
  bare.load(scene(
      {stick(), floor(), survivor(), zombie(2, {5, 1, 5}), zombie(45, {-5, 1, 5}),
       object("Zombie", {0, 1, 9}, {comp("Zombie"), comp("Zombiecolision"), comp("NavAgent"), comp("Collider")}),
       object("Arma4", {3, 1, 0}, {comp("destroyarma4"), comp("Collider")}),
       object("Bactivadora", {0, 1, 3}, {comp("bactivadoraf"), comp("Collider")}),
       object("Bullets", {0, 0, 0}, {comp("TextLabel"), comp("txtbaalas")}), object("X", {0, 0, 0}, {comp("RC41")})},
      true));
  // Stepping runs the parts as well as loading them.
  bare.step(3);
  EXPECT_NE(bare.world->resolve("@Z45"), nullptr);
}

// Parts made in code skip the load's checks. At run time they must neither abort on a slot
// number the shared state has no record for nor stop the game over a missing part: they say
// so once and do what they can.
TEST(HordeAtRunTime, PartsWithABadSlotOrMissingPiecesDoNothingRatherThanStopTheGame) {
  test::Bare bare;
  dh::engine::World& w = *bare.world;
  dh::Object* z = w.create("Zombie");
  // Adding parts directly takes any number: 46, 1 and 0 all lie outside 2..45.
  z->add<horde::SlotChaser>(46);
  z->add<horde::SlotHits>(1);
  z->add<horde::SlotAnimation>(0);
  dh::Object* lonely = w.create("Zombie");
  lonely->add<horde::SlotChaser>(7);  // no agent, and no survivor to chase
  // Slot 7 is valid, so this object tests only the missing pieces. The record is shared state
  // indexed by slot, which lets the test mark it active without an activator in the world.
  state::Z[7].activado = true;
  bare.step(3);
  dh::Object* orb = w.create("vfx_Projectile_Orb14_Blue(Clone)");
  // The first zombie was given no Collider, so the contact is handed to it directly instead of
  // arising from the simulation. Its hit handler has slot 1, which has no record to take damage
  // from.
  w.deliver_contact(*z, *orb, {});
  bare.step(3);
  // Checks every valid slot, so a bad number that was clamped or wrapped onto a neighbour's record
  // would show up as a changed value.
  for (int n = state::kFirstSlot; n <= state::kLastSlot; ++n) {
    EXPECT_EQ(state::Z[n].vida, 30) << n;
    EXPECT_EQ(state::EC[n].estado, 0) << n;
  }
  // Six steps have run by now, yet the line appears once. Both objects are named Zombie, so the
  // count also shows that the chaser with slot 46 did not log it.
  EXPECT_EQ(w.log().count(" on 'Zombie': no survivor to chase"), 1u) << "said once (made in code: no catalogue name)";
}

}  // namespace
