// Template instances: a scene places a template with values for its parameters, and a role that
// stands for one thing of the level (a zombie slot) may be on one object only. A template of
// several objects places them as if written out where its instance stands.

#include <gtest/gtest.h>

#include "platform/catalogue.h"
#include "support.h"

namespace {

using nlohmann::json;

// A role of a numbered family, like a zombie slot's chaser: one per scene, with a number.
class Role : public dh::Component {
 public:
  // The number comes from the registration in register_roles(), not from scene data, so checking
  // slot after a load shows which of the registered types was built.
  explicit Role(int n) : slot(n) {}
  int slot;
  int strength = 0;
  std::string label;
  // Binds the JSON fields strength and label. slot is left out, so a document picks the number
  // only through the type name, as "R3" does.
  static void describe(dh::ComponentDef<Role>& d) { d.field("strength", &Role::strength).field("label", &Role::label); }
};

// Points at another object and has a colour, as the duel arena's fighters do.
class Aim : public dh::Component {
 public:
  // Scene data gives this as a path text such as "Right/Hand"; after the load get() yields the
  // object found there.
  dh::Ref<dh::Object> at;
  dh::Color tint;
  static void describe(dh::ComponentDef<Aim>& d) { d.field("at", &Aim::at).field("tint", &Aim::tint); }
};

// Can be called at the start of each test: the catalogue outlives one world, so names already
// present are not added a second time. Aim has its own check, while R2 answers for the whole R
// family because the loop adds R2 to R5 together.
void register_roles() {
  if (!dh::catalogue().find("Aim")) dh::catalogue().add<Aim>("Aim");
  if (dh::catalogue().find("R2")) return;
  // n is used twice, in the name and as the constructor argument, so "R4" builds a Role whose slot
  // is 4. The range 2 to 5 matches the min and max of slot in kWalker, and the broken-template
  // case for 'R7' depends on 7 staying unregistered.
  for (int n = 2; n <= 5; ++n) dh::catalogue().add<Role>("R" + std::to_string(n), n).one_per_scene = true;
}

// The template the cases place: a walker with a slot role and a strength.
const json kWalker = json::parse(R"({
  "name": "Walker",
  "params": { "slot": { "type": "int", "min": 2, "max": 5 },
              "strength": { "type": "int", "default": 7 } },
  "position": [0, 1, 0],
  "components": [ { "type": "R${slot}", "strength": "${strength}", "label": "walker ${slot}" } ],
  "children": [ { "name": "Head", "position": [0, 1, 0] } ]
})");

// A world that already holds the Walker template, shared by all the loads of one test. Cases in a
// table therefore run one after another on the same world.
struct Fixture {
  test::Bare bare;
  Fixture() {
    // The roles must come before the template. add() tries a template out with sample values, so
    // "R${slot}" has to name a registered component by then or Walker itself would be refused.
    register_roles();
    bare.world->templates().add(kWalker, "Walker.json");
  }
  // Turns a refused load into its message so the tables can compare texts. Only LoadError is
  // caught; any other exception, such as a JSON syntax error in a case's own text, escapes and
  // fails the test.
  std::string load_error(const std::string& text) {
    try {
      bare.load(json::parse(text));
    } catch (const dh::engine::LoadError& e) {
      return e.what();
    }
    // Matches no expected message, so a scene that is wrongly accepted fails its case and shows
    // this word in the output.
    return "(loaded)";
  }
};

TEST(Instances, ASceneOfInstancesBuildsOneObjectPerEntryWithItsOwnValues) {
  Fixture f;
  f.bare.load(json::parse(R"({"objects": [
    { "name": "Horde", "children": [
      { "instance": "Walker", "position": [4, 1, 20], "params": { "slot": 3 } },
      { "instance": "Walker", "name": "Boss", "position": [-2, 1, 30], "rotation": [0, 90, 0],
        "params": { "slot": 5, "strength": 40 } } ] } ]})"));
  auto& w = *f.bare.world;
  // The first instance gives no name and so goes by the template's, Walker; the second is found
  // under the name it gives itself, Boss.
  dh::Object* first = w.resolve("Horde/Walker");
  dh::Object* boss = w.resolve("Horde/Boss");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(boss, nullptr);
  // The cast gives null both when the component is absent and when it is of another class, so the
  // null checks below cover both before anything is read through the pointers.
  auto* r3 = dynamic_cast<Role*>(first->find_component("R3"));
  auto* r5 = dynamic_cast<Role*>(boss->find_component("R5"));
  ASSERT_NE(r3, nullptr) << "the component type took the slot number";
  ASSERT_NE(r5, nullptr);
  EXPECT_EQ(r3->slot, 3);
  EXPECT_EQ(r3->strength, 7) << "a parameter left out takes its default";
  EXPECT_EQ(r5->strength, 40) << "a text that is only \"${strength}\" becomes the number itself";
  EXPECT_EQ(r3->label, "walker 3") << "inside a longer text the value is written out";
  // Horde has no position of its own, so world and local position agree. Adding the template's [0,
  // 1, 0] to the instance's [4, 1, 20] would give a height of 2 instead of 1.
  EXPECT_EQ(first->world_position(), dh::Vec3(4, 1, 20)) << "the instance's position replaces the template's";
  // The instance's rotation of 90 about y turns forward onto +x. The tolerance allows for rounding
  // in the trigonometry.
  EXPECT_NEAR(boss->forward().x, 1, 1e-5);
  EXPECT_NE(w.resolve("Horde/Boss/Head"), nullptr) << "the template's children come along";
  EXPECT_EQ(w.templates().find("Walker"), nullptr) << "a template with parameters is not spawned bare";
}

TEST(Instances, BadInstancesAndRepeatedRolesAreRefusedNamingFileObjectAndField) {
  Fixture f;
  // The expected texts show two ways of naming an object. A fault in the instance entry itself is
  // reported by its place in the scene, such as 'G/children[0]'. A fault found once the template
  // is filled in is reported by the built object's name, followed by the instance's place and the
  // params it was given; defaults such as strength 7 are not listed there.
  const struct {
    const char* what;
    const char* scene;
    const char* message;
  } cases[] = {
      {"slot out of range", R"({"objects": [{"instance": "Walker", "params": {"slot": 46}}]})",
       "test.json: object 'objects[0]': field 'params.slot': 46 is outside 2 to 5"},
      {"slot not a number", R"({"objects": [{"instance": "Walker", "params": {"slot": "x"}}]})",
       "test.json: object 'objects[0]': field 'params.slot': expected an integer"},
      {"a value past 32 bits",
       R"({"objects": [{"instance": "Walker", "params": {"slot": 2, "strength": 18446744073709551615}}]})",
       "test.json: object 'objects[0]': field 'params.strength': integer out of range"},
      {"a slot written 3.0", R"({"objects": [{"instance": "Walker", "params": {"slot": 3.0}}]})",
       "test.json: object 'objects[0]': field 'params.slot': expected an integer"},
      {"slot left out", R"({"objects": [{"name": "G", "children": [{"instance": "Walker"}]}]})",
       "test.json: object 'G/children[0]': field 'params.slot': template 'Walker' needs a value for 'slot'"},
      {"unknown parameter", R"({"objects": [{"instance": "Walker", "params": {"slot": 2, "speed": 3}}]})",
       "test.json: object 'objects[0]': field 'params.speed': 'speed' is not a parameter of template 'Walker'"},
      {"unknown template", R"({"objects": [{"instance": "Walkr"}]})",
       "test.json: object 'objects[0]': field 'instance': no template named 'Walkr'"},
      {"unknown instance field", R"({"objects": [{"instance": "Walker", "params": {"slot": 2}, "colour": 1}]})",
       "test.json: object 'objects[0]': field 'colour': unknown instance field"},
      {"bad value inside the template, named with its instance",
       R"({"objects": [{"instance": "Walker", "position": [1, 2], "params": {"slot": 2}}]})",
       "test.json: object 'Walker (instance of 'Walker' at objects[0], params {\"slot\":2})': field 'position':"},
      {"two instances with one slot",
       R"({"objects": [{"instance": "Walker", "params": {"slot": 4}}, {"instance": "Walker", "params": {"slot": 4}}]})",
       "test.json: object 'Walker (instance of 'Walker' at objects[1], params {\"slot\":4})': field "
       "'components[0].type': R4 may be on one object of a scene only, and 'Walker (instance of 'Walker' at "
       "objects[0], params {\"slot\":4})' has it"},
      {"a hand-written object with an instance's role",
       R"({"objects": [{"instance": "Walker", "params": {"slot": 2}},
                       {"name": "Extra", "components": [{"type": "Camera"}, {"type": "R2"}]}]})",
       "test.json: object 'Extra': field 'components[1].type': R2 may be on one object of a scene only"},
  };
  for (const auto& c : cases) {
    const std::string got = f.load_error(c.scene);
    // rfind with position 0 can match only at the start, so this is a prefix test. An expected
    // message may stop early, as the one ending in "field 'position':" does, and leave the rest of
    // the wording free.
    EXPECT_EQ(got.rfind(c.message, 0), 0u) << c.what << ":\n  " << got;
  }
  // The last scene has a valid Walker ahead of the refused Extra, so an empty list shows that
  // objects preceding the fault are dropped too.
  EXPECT_TRUE(f.bare.world->objects().empty()) << "nothing of a refused scene became live";
}

// Faults in a template surface in add(), before any scene places it. The roles are registered here
// so that the 'R7' case fails for its number and not because the whole family is missing.
TEST(Instances, ABrokenTemplateWithParametersIsRefusedWhenTheLibraryLoads) {
  test::Bare bare;
  register_roles();
  // A parameter without a default still needs a value for the trial build. With min 7 and no
  // default the expected error names 'R7', so the minimum is what gets tried; Walker's slot passes
  // in the same way as R2.
  const struct {
    const char* what;
    const char* doc;
    const char* message;
  } cases[] = {
      {"an undeclared parameter", R"({"name": "T", "params": {}, "components": [{"type": "R${slot}"}]})",
       "T.json: object 'T': field 'components[0].type': \"${slot}\" is not a parameter of T"},
      {"an unknown parameter type", R"({"name": "T", "params": {"slot": {"type": "float"}}})",
       "T.json: object 'T': field 'params.slot.type':"},
      {"a default out of its range", R"({"name": "T", "params": {"slot": {"min": 2, "max": 5, "default": 9}}})",
       "T.json: object 'T': field 'params.slot.default': 9 is outside 2 to 5"},
      {"a sample value that builds nothing", R"({"name": "T", "params": {"slot": {"min": 7}},
         "components": [{"type": "R${slot}"}]})",
       "T.json: object 'T': field 'components[0].type': unknown component 'R7'"},
      // Bounds and defaults fit their type: 1e300 once went into a long long.
      {"an int bound past an int", R"({"name": "T", "params": {"slot": {"type": "int", "min": 1e300}}})",
       "T.json: object 'T': field 'params.slot.min': an int parameter's min is a whole number from -2147483648 to "
       "2147483647"},
      {"a fractional int bound", R"({"name": "T", "params": {"slot": {"type": "int", "max": 2.5}}})",
       "T.json: object 'T': field 'params.slot.max': an int parameter's max is a whole number"},
      {"a number bound past a float", R"({"name": "T", "params": {"x": {"type": "number", "max": 1e39}}})",
       "T.json: object 'T': field 'params.x.max': a number parameter's max is finite and within a float's range"},
      {"an int default past an int", R"({"name": "T", "params": {"slot": {"type": "int", "default": 4294967296}}})",
       "T.json: object 'T': field 'params.slot.default': integer out of range"},
  };
  for (const auto& c : cases) {
    try {
      bare.world->templates().add(json::parse(c.doc), "T.json");
      // Reached only when add() returns without throwing. It records the failure and lets the loop
      // go on to the remaining cases.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const dh::engine::LoadError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.what << ":\n  " << e.what();
    }
  }
}

// A group: two objects that point at each other by path from the scene root, one coloured by
// parameters placed inside an array.
const json kArena = json::parse(R"({
  "name": "Arena",
  "params": { "red": { "type": "number", "min": 0, "max": 1 }, "blue": { "type": "number", "default": 0.5 },
              "target": { "type": "text", "default": "Left" } },
  "objects": [
    { "name": "Left", "position": [-3, 0, 0], "components": [ { "type": "Aim", "at": "Right/Hand" } ] },
    { "name": "Right", "position": [3, 0, 0],
      "components": [ { "type": "Aim", "at": "${target}", "tint": ["${red}", 0.2, "${blue}", 1] } ],
      "children": [ { "name": "Hand", "position": [0, 1, 0] } ] }
  ]
})");

// Arena is placed between two ordinary objects so that both the creation order and references
// across the group's edge can be checked.
TEST(Instances, AGroupTemplatePlacesItsObjectsWhereItsInstanceStandsWithNoObjectOfItsOwn) {
  Fixture f;
  f.bare.world->templates().add(kArena, "Arena.json");
  f.bare.load(json::parse(R"({"objects": [
    { "name": "Before" },
    { "instance": "Arena", "params": { "red": 0.85 } },
    { "name": "After", "components": [ { "type": "Aim", "at": "Right/Hand" } ] } ]})"));
  auto& w = *f.bare.world;
  std::vector<std::string> order;
  // Paths are collected in the order the world lists its objects. Hand follows its parent Right
  // and precedes After, and no entry or path prefix is called Arena.
  for (dh::Object* o : w.objects()) order.push_back(o->path());
  EXPECT_EQ(order, (std::vector<std::string>{"Before", "Left", "Right", "Right/Hand", "After"}))
      << "the group's objects are roots, created at the instance's place in the list";
  auto* left = dynamic_cast<Aim*>(w.resolve("Left")->find_component("Aim"));
  auto* right = dynamic_cast<Aim*>(w.resolve("Right")->find_component("Aim"));
  auto* after = dynamic_cast<Aim*>(w.resolve("After")->find_component("Aim"));
  ASSERT_TRUE(left && right && after);
  // Left refers to Hand, which stands later in the list, so references can be bound only once the
  // objects they name exist.
  EXPECT_EQ(left->at.get(), w.resolve("Right/Hand")) << "a path inside the group resolves from the scene root";
  // The instance passes only red, so "${target}" falls back to its default, Left.
  EXPECT_EQ(right->at.get(), w.resolve("Left"));
  EXPECT_EQ(after->at.get(), w.resolve("Right/Hand")) << "the scene's own objects reach into the group";
  // Red is the 0.85 the instance passes, blue the default 0.5, and 0.2 and 1 are written in the
  // template. The whole text "${red}" has to become a number for the array to be read as a colour.
  EXPECT_EQ(right->tint, (dh::Color{0.85f, 0.2f, 0.5f, 1})) << "a parameter fills one component of a colour";
  EXPECT_EQ(w.templates().find("Arena"), nullptr) << "a group is never spawned";
}

TEST(Instances, BadGroupTemplatesAndTheirInstancesAreRefusedNamingFileObjectAndField) {
  Fixture f;
  f.bare.world->templates().add(kArena, "Arena.json");
  // The 'Nowhere' case passes the check in add(), where target has its default Left, and can fail
  // only when an instance supplies another value. References are therefore checked again for each
  // scene.
  const struct {
    const char* what;
    const char* scene;
    const char* message;
  } cases[] = {
      {"a group instance given a position",
       R"({"objects": [{"instance": "Arena", "position": [1, 0, 0], "params": {"red": 1}}]})",
       "test.json: object 'objects[0]': field 'position': template 'Arena' places several objects; its instance "
       "takes only instance and params"},
      {"a group among children", R"({"objects": [{"name": "G", "children": [{"instance": "Arena"}]}]})",
       "test.json: object 'G/children[0]': field 'instance': template 'Arena' places several objects, so it goes "
       "in a scene's objects list"},
      {"a group's parameter out of range", R"({"objects": [{"instance": "Arena", "params": {"red": 2}}]})",
       "test.json: object 'objects[0]': field 'params.red': 2 is outside 0 to 1"},
      {"a bad reference inside the group, named with its instance",
       R"({"objects": [{"name": "Before"}, {"instance": "Arena", "params": {"red": 1, "target": "Nowhere"}}]})",
       "test.json: object 'Right (instance of 'Arena' at objects[1], params {\"red\":1,\"target\":\"Nowhere\"})': "
       "field 'Aim.at': no object at 'Nowhere'"},
  };
  for (const auto& c : cases) {
    const std::string got = f.load_error(c.scene);
    EXPECT_EQ(got.rfind(c.message, 0), 0u) << c.what << ":\n  " << got;
  }
  // In the last case the object Before is valid and precedes the failing group, yet it must not
  // remain either.
  EXPECT_TRUE(f.bare.world->objects().empty()) << "nothing of a refused scene became live";

  // These are refused by add() with no instance involved, so the messages carry the plain object
  // name. The last case means a group must resolve its own references: it cannot count on the
  // surrounding scene to supply 'B/Hand'.
  const struct {
    const char* what;
    const char* doc;
    const char* message;
  } templates[] = {
      {"an object field beside the objects", R"({"name": "G", "position": [0, 0, 0], "objects": [{"name": "A"}]})",
       "G.json: object 'G': field 'position': a template of several objects has only name, params and objects"},
      {"an empty group", R"({"name": "G", "objects": []})",
       "G.json: object 'G': field 'objects': expected a list of one or more object descriptions"},
      {"a reference that leads nowhere in the group",
       R"({"name": "G", "objects": [{"name": "A", "components": [{"type": "Aim", "at": "B/Hand"}]}]})",
       "G.json: object 'A': field 'Aim.at': no object at 'B/Hand'"},
  };
  for (const auto& c : templates) {
    try {
      f.bare.world->templates().add(json::parse(c.doc), "G.json");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const dh::engine::LoadError& e) {
      // Compares only the start of the message, as the scene cases do, and prints the full text
      // when it differs.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.what << ":\n  " << e.what();
    }
  }
}

}  // namespace
