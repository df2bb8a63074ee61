// Textures named by scenes are checked when the scene loads: a missing, unreadable or broken
// file, or a name reaching outside assets/textures/, refuses the scene with one message naming
// the file, the object and the field.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/scene/scene_loader.h"
#include "engine/scene/schema.h"
#include "platform/catalogue.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A project root of the test's own holding copies of the shipped scenes, assets and settings,
// so a test can break a texture without touching the source tree.
struct Root {
  fs::path dir;
  Root() {
    dir = fs::path(::testing::TempDir()) /
          (std::string("dh_textures_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* sub : {"scenes", "assets", "config"})
      fs::copy(fs::path(test::root()) / sub, dir / sub, fs::copy_options::recursive);
  }
  ~Root() { fs::remove_all(dir); }
  fs::path texture(const std::string& name) const { return dir / "assets" / "textures" / (name + ".png"); }
};

json hud_scene(const std::string& texture) {
  return {{"objects",
           {{{"name", "Canvas"},
             {"children",
              {{{"name", "HUD"},
                {"components",
                 {{{"type", "barravida"}, {"imagenfondo", "duel_health_back"}, {"imagenvs3", texture}}}}}}}}}}};
}

TEST(Textures, ASceneNamingABadTextureIsRefusedNamingFileObjectAndField) {
  Root root;
  // A PNG cut short after its signature, as an interrupted copy leaves it.
  {
    std::ifstream in(root.texture("duel_vs"), std::ios::binary);
    char head[12];
    in.read(head, sizeof head);
    std::ofstream(root.texture("cut_short"), std::ios::binary).write(head, sizeof head);
  }
  fs::create_directories(root.texture("folder"));
  game::register_all_components();
  dh::engine::WorldOptions o;
  o.root = root.dir.string();
  dh::engine::World w(o);

  w.load_scene_json(hud_scene("duel_vs"), "hud.json");
  w.load_scene_json(hud_scene(""), "hud.json");  // no texture: the box is drawn plain

  const std::pair<std::string, std::string> cases[] = {
      {"duel_vss", "no texture assets/textures/duel_vss.png"},
      {"cut_short", "texture assets/textures/cut_short.png is not an image ("},
      {"folder", "texture assets/textures/folder.png cannot be read: is a folder"},
      // Names stay inside assets/textures/, even where the file out there is a good image.
      {"../textures/duel_vs", "a texture is named by its file name in assets/textures/, without '/', '\\' or '..'"},
      {"..\\duel_vs", "a texture is named by its file name"},
      {"..", "a texture is named by its file name"},
  };
  for (const auto& [name, says] : cases) {
    try {
      w.load_scene_json(hud_scene(name), "scenes/duel9.json");
      ADD_FAILURE() << name << " loaded";
    } catch (const dh::engine::LoadError& e) {
      EXPECT_EQ(e.file(), "scenes/duel9.json") << name;
      EXPECT_EQ(e.object(), "Canvas/HUD") << name;
      EXPECT_EQ(e.field(), "barravida.imagenvs3") << name;
      EXPECT_EQ(std::string(e.what()).rfind(
                    "scenes/duel9.json: object 'Canvas/HUD': field 'barravida.imagenvs3': " + says, 0),
                0u)
          << e.what();
    }
  }

  // A template any copy may be spawned from is checked when the library reads it.
  try {
    w.templates().add({{"name", "Hud"}, {"components", {{{"type", "barravida"}, {"imagenvs", "duel_icon"}}}}},
                      "hud_template.json");
    ADD_FAILURE() << "a template naming a missing texture was taken";
  } catch (const dh::engine::LoadError& e) {
    EXPECT_EQ(e.file(), "hud_template.json");
    EXPECT_EQ(e.object(), "Hud");
    EXPECT_EQ(e.field(), "barravida.imagenvs");
  }
}

// The duel scenes place the HUD through the DuelArena group template: the scene holding the
// instance is refused, naming the instance, and --validate says the same.
TEST(Textures, TheArenaTemplatesHudIsCheckedInEachDuelSceneThatPlacesIt) {
  Root root;
  fs::remove(root.texture("duel_power_front"));
  {
    game::register_all_components();
    dh::engine::WorldOptions o;
    o.root = root.dir.string();
    dh::engine::World w(o);
    // The library takes the template: which textures are there is a question for the scenes.
    ASSERT_NO_THROW(w.templates().load_folder((root.dir / "scenes" / "templates").string()));
    for (const char* scene : {"duel2.json", "duel3.json"}) {
      const std::string path = (root.dir / "scenes" / scene).string();
      try {
        w.load_scene_file(path);
        ADD_FAILURE() << scene << " loaded";
      } catch (const dh::engine::LoadError& e) {
        EXPECT_EQ(e.file(), path);
        EXPECT_EQ(e.object().rfind("HUD (instance of 'DuelArena' at objects[", 0), 0u) << e.object();
        EXPECT_EQ(e.field(), "barravida.imagenfrente3");
        EXPECT_NE(std::string(e.what()).find("no texture assets/textures/duel_power_front.png"), std::string::npos)
            << e.what();
      }
    }
  }
  const fs::path was = fs::current_path();
  fs::current_path(root.dir);  // --validate checks the project in the working folder
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const int status = test::run_cli({"--validate"});
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  fs::current_path(was);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find(" 2 broken"), std::string::npos) << out;
  for (const char* scene : {"scenes/duel2.json: object 'HUD (instance of 'DuelArena'",
                            "scenes/duel3.json: object 'HUD (instance of 'DuelArena'"})
    EXPECT_NE(err.find(scene), std::string::npos) << err;
  EXPECT_NE(err.find("field 'barravida.imagenfrente3': no texture assets/textures/duel_power_front.png"),
            std::string::npos)
      << err;
}

TEST(Textures, OnlyATextFieldNamesATextureAndTheSchemaSaysWhichDo) {
  struct Gauge : dh::Component {
    std::string art;
    float level = 0;
  };
  dh::ComponentInfo info;
  info.name = "Gauge";
  dh::ComponentDef<Gauge> d(info);
  d.field("art", &Gauge::art, "the gauge's face").texture();
  EXPECT_THROW(d.field("level", &Gauge::level).texture(), std::logic_error);

  dh::Catalogue own;
  game::register_components_into(own);
  const json schema = dh::engine::scene_schema(own);
  std::map<std::string, std::string> said;  // barravida's field -> its description
  for (const json& c : schema["definitions"]["object"]["properties"]["components"]["items"]["oneOf"])
    if (c["properties"]["type"]["const"] == "barravida")
      for (auto& [name, f] : c["properties"].items())
        if (f.contains("description")) said[name] = f["description"];
  ASSERT_FALSE(said.empty()) << "no barravida in the schema";
  EXPECT_EQ(said["imagenfondo"].rfind("texture: assets/textures/<name>.png", 0), 0u) << said["imagenfondo"];
  EXPECT_EQ(said["barravida1"].find("texture"), std::string::npos) << "a style is not a texture";
}

}  // namespace
