// Scene files, templates and the command line refuse bad input with one clear message and
// start nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/catalogue.h"
#include "support.h"

namespace {

using nlohmann::json;

// Points at an object and a template, as many game components do.
class Pointer : public dh::Component {
 public:
  dh::Ref<dh::Object> at;
  const dh::Template* what = nullptr;
  static void describe(dh::ComponentDef<Pointer>& d) { d.field("at", &Pointer::at).field("what", &Pointer::what); }
};

void register_pointer() {
  // The lookup makes a repeat call do nothing, so a test can call this without knowing whether an
  // earlier one in the same process already added the name.
  if (!dh::catalogue().find("Pointer")) dh::catalogue().add<Pointer>("Pointer");
}
namespace fs = std::filesystem;

std::string write_temp(const std::string& name, const std::string& text) {
  const fs::path dir = fs::temp_directory_path() / "dh_loading";
  fs::create_directories(dir);
  const fs::path p = dir / name;
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // path returned below names a complete file. Text left under the same name by an earlier run is
  // overwritten.
  std::ofstream(p) << text;
  return p.string();
}

TEST(Loading, ABrokenSceneGivesOneMessageNamingFileObjectAndField) {
  test::Bare bare;
  register_pointer();
  // This template lets the dangling template row miss by one letter: "Crat" has to be refused
  // although "Crate" exists.
  bare.world->templates().add({{"name", "Crate"}}, "crate.json");
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      {"invalid JSON", R"({"objects": [ {"name": "A", } ]})", "bad.json: invalid JSON: "},
      {"unknown component",
       R"({"objects": [{"name": "Rig", "children": [{"name": "Cam", "components": [{"type": "Camra"}]}]}]})",
       "bad.json: object 'Rig/Cam': field 'components[0].type': unknown component 'Camra'"},
      {"unknown field", R"({"objects": [{"name": "Menu", "components": [{"type": "inicio", "url": "x"}]}]})",
       "bad.json: object 'Menu': field 'inicio.url': unknown field of inicio"},
      {"wrong type", R"({"objects": [{"name": "Cam", "components": [{"type": "Camera", "fov": "wide"}]}]})",
       "bad.json: object 'Cam': field 'Camera.fov': expected a number, got a text"},
      // A field with a fixed set of names takes only those; the message lists them.
      {"a name outside a field's choices",
       R"({"objects": [{"name": "Crate", "components": [{"type": "Collider", "shape": "cube"}]}]})",
       "bad.json: object 'Crate': field 'Collider.shape': expected one of \"box\", \"sphere\", \"capsule\" or "
       "\"mesh\", got \"cube\""},
      {"a choice given as a number",
       R"({"objects": [{"name": "Hud", "components": [{"type": "Joystick", "anchor": 2}]}]})",
       "bad.json: object 'Hud': field 'Joystick.anchor': expected one of \"top-left\", \"top-right\", "
       "\"bottom-left\" or \"bottom-right\", got an integer"},
      {"wrong object field type", R"({"objects": [{"name": "A", "position": [1, 2]}]})",
       "bad.json: object 'A': field 'position': expected a list of 3 numbers, got a list"},
      {"unknown object field", R"({"objects": [{"name": "A", "colour": 1}]})",
       "bad.json: object 'A': field 'colour': unknown object field"},
      {"dangling reference",
       R"({"objects": [{"name": "Rig", "children": [{"name": "Gun", "components": [{"type": "Pointer", "at": "Rig/Nope"}]}]}]})",
       "bad.json: object 'Rig/Gun': field 'Pointer.at': no object at 'Rig/Nope'"},
      {"dangling template", R"({"objects": [{"name": "Gun", "components": [{"type": "Pointer", "what": "Crat"}]}]})",
       "bad.json: object 'Gun': field 'Pointer.what': no template named 'Crat'"},
      {"control calling nobody",
       R"({"objects": [], "controls": [{"name": "fire", "rect": [0,0,10,10], "press": ["Nobody/Camera.fire"]}]})",
       "bad.json: object 'Nobody': field 'controls[0].press[0]': no object at 'Nobody'"},
      {"a name with a slash", R"({"objects": [{"name": "A/B"}]})", "bad.json: object 'objects[0]': field 'name':"},
  };
  for (const auto& c : cases) {
    json doc;
    try {
      doc = json::parse(c.text);
    } catch (const json::parse_error& e) {
      // The loader reports syntax errors itself; go through the file path for this one.
      const std::string path = write_temp("bad.json", c.text);
      try {
        bare.world->load_scene_file(path);
        ADD_FAILURE() << c.what << ": loaded";
      } catch (const dh::engine::LoadError& le) {
        EXPECT_NE(std::string(le.what()).find("bad.json: invalid JSON: "), std::string::npos) << le.what();
      }
      // The parse threw before doc was assigned, so doc is still null and this row must not go on
      // to the in-memory load below.
      continue;
    }
    try {
      bare.world->load_scene_json(doc, "bad.json");
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const dh::engine::LoadError& e) {
      // A backward search from position 0 can match only at the start, so it gives 0 when the text
      // begins with the expected message and npos otherwise. A row may therefore stop early, as
      // the slash row does after "field 'name':".
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.what << ":\n  " << e.what();
    }
  }
  // One world has taken the rows in turn, so an object left live by a refused load would show up
  // in this list.
  EXPECT_TRUE(bare.world->objects().empty()) << "nothing of a broken scene became live";
}

TEST(Loading, ReferencesResolveByPathAndAWrongTargetIsNamed) {
  test::Bare bare;
  bare.world->templates().add({{"name", "Crate"}}, "crate.json");
  // nlohmann turns a brace list into an object when each entry is a pair starting with a string,
  // and into an array otherwise. The additional braces around the Rig and Cam objects are what
  // make "objects" and "children" lists with one entry.
  json ok = {
      {"objects", {{{"name", "Rig"}, {"children", {{{"name", "Cam"}, {"components", {{{"type", "Camera"}}}}}}}}}}};
  EXPECT_NO_THROW(bare.load(ok));
  try {
    // A number stands where a text belongs. The file name is not passed here, so the error has to
    // carry the one that load supplies, which is checked as "test.json" below.
    bare.load({{"objects", {{{"name", "Title"}, {"components", {{{"type", "TextLabel"}, {"text", 5}}}}}}}});
    ADD_FAILURE();
  } catch (const dh::engine::LoadError& e) {
    EXPECT_EQ(e.file(), "test.json");
    EXPECT_EQ(e.object(), "Title");
    EXPECT_EQ(e.field(), "TextLabel.text");
  }
  EXPECT_NE(bare.world->resolve("Rig/Cam"), nullptr) << "the good scene is still there after the broken one";
}

TEST(Loading, TheGameRefusesABrokenSceneFileWithStatusTwoAndRunsNothing) {
  const std::string scene = write_temp(
      "broken_scene.json", R"({"objects": [{"name": "Menu", "components": [{"type": "inicio", "url1": 3}]}]})");
  const std::string dump = (fs::temp_directory_path() / "dh_loading" / "never.json").string();
  // A dump left by an earlier run would make the last check fail although this run wrote nothing.
  // Removing a file that does not exist is not an error.
  fs::remove(dump);
  testing::internal::CaptureStderr();
  EXPECT_EQ(test::run_cli({"--headless", "--frames", "5", "--scene-file", scene, "--dump", dump}), 2);
  const std::string err = testing::internal::GetCapturedStderr();
  // The message is searched for anywhere in the output, because the scene was given by its full
  // path and the temporary folder may stand in front of the file name.
  EXPECT_NE(err.find("broken_scene.json: object 'Menu': field 'inicio.url1': expected a text, got an integer"),
            std::string::npos)
      << err;
  EXPECT_FALSE(fs::exists(dump)) << "no frame ran, no dump was written";
}

TEST(Loading, BadSettingsAreRefusedNamingTheField) {
  const std::string s = write_temp("settings.json", R"({"window": {"width": "big"}})");
  testing::internal::CaptureStderr();
  EXPECT_EQ(test::run_cli({"--headless", "--frames", "1", "--settings", s}), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("field 'window.width'"), std::string::npos);
}

TEST(Loading, EveryShippedSceneAndTemplateValidates) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(test::run_cli({"--validate"}), 0);
  // The leading space matters: without it, a count such as "10 broken" would also contain "0
  // broken" and pass.
  EXPECT_NE(testing::internal::GetCapturedStdout().find(" 0 broken"), std::string::npos);
}

}  // namespace
