// Hostile input, one class of fault per test: files that are not files, numbers that wrap or
// turn infinite, nesting that would overflow the stack, scenario commands that would cost
// everything up front, command lines that contradict themselves, outputs that cannot be
// written. Each was found by hand or by the fuzzers (fuzz/); each case here stands for its
// whole class.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>

#include "engine/io/input_file.h"
#include "engine/io/output_file.h"
#include "engine/io/settings.h"
#include "engine/io/stderr_capture.h"
#include "engine/io/strict_values.h"
#include "engine/navigation/nav_system.h"
#include "engine/scene/scene_loader.h"
#include "scenario.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path temp_dir() {
  const fs::path d = fs::temp_directory_path() / ("dh_hostile_" + std::to_string(::getpid()));
  fs::create_directories(d);
  return d;
}

std::string write_temp(const std::string& name, const std::string& text) {
  const fs::path p = temp_dir() / name;
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs the command line, returning its status and what it printed on standard error.
std::pair<int, std::string> cli_err(const std::vector<std::string>& args) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = test::run_cli(args);
  testing::internal::GetCapturedStdout();
  return {status, testing::internal::GetCapturedStderr()};
}

// ---------------------------------------------------------------------------------- files

// A FIFO with no writer once blocked the open forever; a device or an endless file was read
// until memory ran out. Every reader takes only regular files up to a stated size.
TEST(HostileFiles, OnlyRegularFilesOfBoundedSizeAreRead) {
  const std::string fifo = (temp_dir() / "pipe").string();
  fs::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = (temp_dir() / "big.json").string();
  { std::ofstream(big) << "{}"; }
  fs::resize_file(big, dh::engine::kMaxTextFileBytes + 1);  // sparse: costs no disk
  const std::pair<std::string, const char*> cases[] = {
      {fifo, "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {temp_dir().string(), "folder"},
      {big, "larger than 8 MiB"},
      {(temp_dir() / "absent.json").string(), "no such file"},
  };
  for (const auto& [path, why] : cases) {
    // Run off the test's thread, so a reader that blocks fails the test instead of hanging it
    // (a generous safety net, not a speed claim).
    auto attempt = std::async(std::launch::async, [&path = path] {
      std::string out;
      try {
        dh::engine::read_json_file(path);
      } catch (const dh::engine::LoadError& e) {
        out += std::string(e.what()) + "\n";
      }
      try {
        scenario::parse_file(path);
      } catch (const scenario::ParseError& e) {
        out += std::string(e.what()) + "\n";
      }
      try {
        dh::engine::load_settings(path, true);
      } catch (const dh::engine::LoadError& e) {
        out += std::string(e.what()) + "\n";
      }
      return out;
    });
    if (attempt.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      attempt.wait();
      if (unblock >= 0) ::close(unblock);
      FAIL() << path << ": a reader blocked";
    }
    const std::string said = attempt.get();
    size_t refusals = 0;
    for (size_t at = 0; (at = said.find(why, at)) != std::string::npos; ++at) ++refusals;
    EXPECT_EQ(refusals, 3u) << path << ":\n" << said;
  }
  // On the command line every such input is refused before anything runs.
  for (const char* flag : {"--scene-file", "--script", "--settings"}) {
    const auto [status, err] = cli_err({"--headless", "--frames", "1", flag, fifo});
    EXPECT_EQ(status, 2) << flag;
    EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
  }
}

// ---------------------------------------------------------------------------------- numbers

TEST(StrictNumbers, WholeNumbersAreDecimalAndFitOrAreRefused) {
  const std::pair<const char*, std::optional<int64_t>> whole[] = {
      {"010", 10},  // decimal, never octal
      {"0", 0},
      {"-5", -5},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},  // past the range: refused, not wrapped
      {"4294967360", std::nullopt},
      {"0x10", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.0", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
  };
  for (const auto& [text, want] : whole) EXPECT_EQ(dh::engine::parse_whole(text, -10, 2147483647), want) << text;
  EXPECT_EQ(dh::engine::parse_unsigned("18446744073709551615"), 18446744073709551615ull);
  EXPECT_FALSE(dh::engine::parse_unsigned("18446744073709551616"));
  EXPECT_FALSE(dh::engine::parse_unsigned("-1")) << "a negative seed must not wrap to 2^64 - 1";

  for (const char* bad : {"nan", "inf", "-inf", "1e400", "0x1p3", "+1", "1e", ""})
    EXPECT_FALSE(dh::engine::parse_real(bad, -1e300, 1e300)) << bad;
  EXPECT_EQ(dh::engine::parse_real("2.5e-1", 0, 1), 0.25);
  EXPECT_FALSE(dh::engine::parse_float("1e39")) << "finite as a double, infinite as a float";
  EXPECT_TRUE(dh::engine::parse_float("3e38"));

  EXPECT_FALSE(dh::engine::json_whole(json(18446744073709551615ull), INT32_MIN, INT32_MAX)) << "not -1";
  EXPECT_FALSE(dh::engine::json_whole(json(4294967360ll), 64, 16384)) << "not 64";
  EXPECT_FALSE(dh::engine::json_whole(json(5.0), 0, 10)) << "5.0 is not a whole number";
  EXPECT_FALSE(dh::engine::json_float(json(1e39)));
}

// ---------------------------------------------------------------------------------- scenes

json object_with(const json& component) { return {{"objects", {{{"name", "Thing"}, {"components", {component}}}}}}; }

// Every field of a scene is read strictly and refused naming its field: values that would
// turn infinite, wrap, or that the engine cannot use.
TEST(HostileScenes, BadValuesAreRefusedNamingTheField) {
  const std::pair<json, const char*> cases[] = {
      {object_with({{"type", "Collider2D"}, {"size", {1e39, 1}}}), "Collider2D.size"},
      {object_with({{"type", "ModelView"}, {"color", {1, 1e39, 1}}}), "ModelView.color"},
      {object_with({{"type", "TextLabel"}, {"size", 1e39}}), "TextLabel.size"},
      {object_with({{"type", "Camera"}, {"fov", 0}}), "Camera.fov"},
      {object_with({{"type", "Camera"}, {"fov", 180}}), "Camera.fov"},
      {object_with({{"type", "Camera"}, {"near", 0}}), "Camera.near"},
      {object_with({{"type", "Camera"}, {"near", 10}, {"far", 5}}), "Camera.far"},
      {object_with({{"type", "NavAgent"}, {"radius", 5000}}), "NavAgent.radius"},
      {object_with({{"type", "NavAgent"}, {"speed", 1e30}}), "NavAgent.speed"},
      {object_with({{"type", "inicio"}, {"url1", "file:///etc/passwd"}}), "inicio.url1"},
      {{{"objects", {{{"name", "A"}, {"position", {0, 1e39, 0}}}}}}, "position"},
      {{{"settings", {{"clear", {0, 0, 1e39}}}}}, "settings.clear"},
      {{{"settings", {{"gravity", {0, -1e6, 0}}}}}, "settings.gravity"},
      {{{"settings", {{"sky", {{"top", {1e39, 0, 0}}}}}}}, "settings.sky.top"},
      {{{"settings", {{"navmesh", {{"verts_per_poly", 4294967300ll}}}}}}, "settings.navmesh.verts_per_poly"},
      {{{"settings", {{"navmesh", {{"cell_size", 1e39}}}}}}, "settings.navmesh.cell_size"},
      {{{"settings", {{"navmesh", {{"agent_radius", 1000}}}}}}, "settings.navmesh"},
      {{{"objects", json::array()}, {"controls", {{{"name", "c"}, {"rect", {0, 0, 1e39, 10}}}}}}, "controls[0].rect"},
  };
  test::Bare bare;
  for (const auto& [scene, field] : cases) {
    try {
      bare.world->load_scene_json(scene, "hostile.json");
      ADD_FAILURE() << scene.dump() << " loaded";
    } catch (const dh::engine::LoadError& e) {
      EXPECT_EQ(e.file(), "hostile.json");
      EXPECT_EQ(e.field(), field) << e.what();
    }
  }
}

// Data that loaded but could never work as written: a path with a trailing slash taken for its
// parent, a second part the engine would never read, a control that could never be pressed by
// its name, a sound value its field can never hold.
TEST(HostileScenes, LooseDataIsALoadErrorNamingFileObjectAndField) {
  const json cam = {{"name", "Cam"}, {"components", {{{"type", "Camera"}}}}};
  const auto aim_at = [&](const char* path) {
    return json{{"objects", {cam, {{"name", "Gun"}, {"components", {{{"type", "AimHelper"}, {"camera", path}}}}}}}};
  };
  const auto twice = [](const char* type) {
    return json{{"objects", {{{"name", "Thing"}, {"components", {{{"type", type}}, {{"type", type}}}}}}}};
  };
  const auto sound = [](const char* field, const char* value) {
    return object_with({{"type", "StateSound"}, {"field", field}, {"value", value}, {"sound", "click"}});
  };
  struct Case {
    json scene;
    const char *object, *field, *message;
  } cases[] = {
      {aim_at("Cam/"), "Gun", "AimHelper.camera", ""},
      {aim_at("/Cam"), "Gun", "AimHelper.camera", ""},
      {twice("RigidBody"), "Thing", "components[1].type", "RigidBody may be on an object once"},
      {twice("Collider"), "Thing", "components[1].type", "Collider may be on an object once"},
      {twice("NavAgent"), "Thing", "components[1].type", "NavAgent may be on an object once"},
      {{{"objects", json::array()},
        {"controls", {{{"name", "fire"}, {"rect", {0, 0, 10, 10}}}, {{"name", "fire"}, {"rect", {20, 0, 10, 10}}}}}},
       "",
       "controls[1].name",
       "the name \"fire\" is taken by controls[0]"},
      {sound("game.nivel", "abc"), "Thing", "StateSound.value", "game.nivel is an int"},
      {sound("game.nivel", "007"), "Thing", "StateSound.value", "as the game writes it"},
      {sound("player.perdio", "yes"), "Thing", "StateSound.value", "true or false"},
      {sound("player.vida", "1e39"), "Thing", "StateSound.value", "a finite one"},
  };
  test::Bare bare;
  for (const auto& c : cases) {
    try {
      bare.world->load_scene_json(c.scene, "loose.json");
      ADD_FAILURE() << c.scene.dump() << " loaded";
    } catch (const dh::engine::LoadError& e) {
      EXPECT_EQ(e.file(), "loose.json");
      EXPECT_EQ(e.object(), c.object) << e.what();
      EXPECT_EQ(e.field(), c.field) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  bare.world->load_scene_json(aim_at("Cam"), "loose.json");
  bare.world->load_scene_json(sound("game.nivel", "-7"), "loose.json");

  // The scene table: an index written twice in two ways, a key nobody reads.
  const std::pair<const char*, const char*> tables[] = {
      {R"({"first": 0, "scenes": {"0": "a.json", "7": "b.json", "007": "c.json"}})", "scenes.7"},
      {R"({"first": 0, "scenes": {"0": "a.json"}, "frist": 1})", "frist"},
  };
  for (const auto& [text, field] : tables) {
    try {
      dh::engine::load_scene_index(write_temp("index.json", text), nullptr);
      ADD_FAILURE() << text;
    } catch (const dh::engine::LoadError& e) {
      EXPECT_EQ(e.field(), field) << e.what();
    }
  }
}

json nested(int depth) {
  json leaf = {{"name", "n"}};
  for (int i = 1; i < depth; ++i) leaf = json{{"name", "n"}, {"children", json::array({std::move(leaf)})}};
  return leaf;
}

// Nesting once overflowed the stack at ten thousand levels and took seconds at a few
// thousand. The depth is bounded, with a clear error, in the file and in the tree.
TEST(HostileScenes, NestingIsBoundedWithAClearError) {
  test::Bare bare;
  bare.world->load_scene_json({{"objects", {nested(64)}}}, "deep.json");
  EXPECT_EQ(bare.world->objects().size(), 64u);
  for (int depth : {65, 10000}) {
    try {
      bare.world->load_scene_json({{"objects", {nested(depth)}}}, "deep.json");
      ADD_FAILURE() << depth << " levels loaded";
    } catch (const dh::engine::LoadError& e) {
      EXPECT_EQ(e.field(), "children");
      EXPECT_NE(std::string(e.what()).find("more than 64 deep"), std::string::npos) << e.what();
    }
  }
  // Read from a file: refused while the JSON is read, before any tree is built.
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "[";
  const std::string path = write_temp("deep.json", text);
  try {
    dh::engine::read_json_file(path);
    ADD_FAILURE() << "read";
  } catch (const dh::engine::LoadError& e) {
    EXPECT_NE(std::string(e.what()).find("nested more than"), std::string::npos) << e.what();
  }
  // Templates are built the same way.
  dh::engine::TemplateLibrary lib;
  EXPECT_THROW(lib.add(nested(100), "deep_template.json"), dh::engine::LoadError);
}

TEST(HostileScenes, AKeyGivenTwiceIsRefused) {
  // A key written twice would have one of its values ignored.
  try {
    dh::engine::parse_json_text(R"({"settings": {"navmesh": {"cell_size": 0.5, "cell_size": 2}}})", "twice.json");
    ADD_FAILURE() << "read";
  } catch (const dh::engine::LoadError& e) {
    EXPECT_EQ(e.field(), "cell_size");
    EXPECT_NE(std::string(e.what()).find("given twice"), std::string::npos) << e.what();
  }
  EXPECT_NO_THROW(
      dh::engine::parse_json_text(R"({"a": {"x": 1}, "b": {"x": 2}, "c": [{"x": 1}, {"x": 2}]})", "ok.json"));
}

TEST(HostileScenes, TheSceneTableReadsIndicesStrictly) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"first": 4294967296, "scenes": {"0": "a.json"}})", "first"},
      {R"({"first": 0, "scenes": {"0": "a.json", "-1": "b.json"}})", "scenes.-1"},
      {R"({"first": 0, "scenes": {"0": "a.json", "0x1": "b.json"}})", "scenes.0x1"},
      {R"({"first": 0, "scenes": {"0": "a.json", "99999999999": "b.json"}})", "scenes.99999999999"},
  };
  for (const auto& [text, field] : cases) {
    try {
      dh::engine::load_scene_index(write_temp("index.json", text), nullptr);
      ADD_FAILURE() << text;
    } catch (const dh::engine::LoadError& e) {
      EXPECT_EQ(e.field(), field) << e.what();
    }
  }
  int first = -1;
  EXPECT_EQ(
      dh::engine::load_scene_index(write_temp("index.json", R"({"first": 10, "scenes": {"010": "a.json"}})"), &first)
          .count(10),
      1u);
  EXPECT_EQ(first, 10);
}

// The README documents "below 0.9: no detail mesh"; it once passed validation and crashed
// the build. Every accepted navmesh setting loads (the full range is in test_nav_world.cpp).
TEST(HostileScenes, NoDetailMeshLoadsAndRuns) {
  test::Bare bare;
  bare.load({{"settings", {{"navmesh", {{"detail_sample_dist", 0.5}}}}},
             {"objects",
              {{{"name", "Floor"},
                {"position", {0, -0.5, 0}},
                {"components", {{{"type", "Collider"}, {"size", {20, 1, 20}}, {"walkable", true}}}}},
               {{"name", "Walker"}, {"components", {{{"type", "NavAgent"}, {"speed", 3}}}}}}}});
  bare.step(3);
  EXPECT_TRUE(bare.world->system<dh::engine::NavSystem>()->has_mesh());
}

// Floors packed with small crates: `floors` floors, three to a row `apart` world units from
// one another, each with `rows` x `rows` crates 1.5 wide spaced 4.22 apart (so the floor is
// one area with every crate a hole in it).
json crate_fields(int floors, int rows, float apart) {
  json objects = json::array();
  const float step = 4.22f, side = step * float(rows) + 10;
  for (int f = 0; f < floors; ++f) {
    const float cx = float(f % 3) * apart, cz = float(f / 3) * apart;
    objects.push_back({{"name", "Floor" + std::to_string(f)},
                       {"position", {cx, -0.5, cz}},
                       {"components", {{{"type", "Collider"}, {"size", {side, 1, side}}, {"walkable", true}}}}});
    for (int i = 0; i < rows * rows; ++i) {
      const float x = step * (float(i % rows) - float(rows - 1) / 2),
                  z = step * (float(i / rows) - float(rows - 1) / 2);
      objects.push_back({{"name", "Crate" + std::to_string(f) + "_" + std::to_string(i)},
                         {"position", {cx + x, 0.5, cz + z}},
                         {"components", {{{"type", "Collider"}, {"size", {1.5, 1, 1.5}}, {"obstacle", true}}}}});
    }
  }
  return {{"settings", {{"navmesh", {{"cell_size", 0.5}, {"agent_radius", 0.5}, {"agent_height", 2}}}}},
          {"objects", objects}};
}

// Recast makes polygons of a walkable outline, its obstacles included, in time that grows as
// the cube of its corners: a floor packed with 2000 crates ran past 200 s in the polygon stage.
// An outline too intricate is refused, and so are many outlines that together would take as
// long, naming the figure; --validate and --bake build the same way.
TEST(HostileScenes, NavmeshOutlinesTooIntricateToBuildAreRefusedNamingTheFigure) {
  const std::pair<json, std::vector<const char*>> cases[] = {
      // One floor of 400 crates: one outline of about 1400 corners (14 s before).
      {crate_fields(1, 20, 0),
       {"the level is too intricate to build: a walkable area's outline",
        "corners, more "
        "than the 1024 an outline may have"}},
      // Nine floors of 225 crates: outlines of about 740 corners each (2 s each before).
      {crate_fields(9, 15, 76),
       {"is too intricate to build: its ", " walkable outlines have ",
        "times as long as one outline of 1024 corners, "
        "more than the 2 a tile may"}},
  };
  test::Bare bare;
  for (const auto& [scene, parts] : cases) {
    try {
      bare.world->load_scene_json(scene, "crates.json");
      ADD_FAILURE() << "loaded";
    } catch (const dh::engine::LoadError& e) {
      EXPECT_EQ(e.file(), "crates.json");
      EXPECT_EQ(e.field(), "settings.navmesh") << e.what();
      for (const char* part : parts) EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
  }
  // Fewer crates leave the outline small, and the level builds.
  bare.load(crate_fields(1, 4, 0));
  EXPECT_TRUE(bare.world->system<dh::engine::NavSystem>()->has_mesh());
}

// `n` balls with RigidBody at one point.
json piled_balls(int n, bool kinematic) {
  json objects = json::array();
  for (int i = 0; i < n; ++i)
    objects.push_back({{"name", "Ball" + std::to_string(i)},
                       {"position", {0, 2, 0}},
                       {"components",
                        {{{"type", "Collider"}, {"shape", "sphere"}, {"radius", 0.5}},
                         {{"type", "RigidBody"}, {"kinematic", kinematic}}}}});
  return {{"objects", objects}};
}

int log_lines_with(const dh::engine::World& w, const std::string& text) {
  int n = 0;
  for (const auto& l : w.log().lines()) n += l.find(text) != std::string::npos;
  return n;
}

// Bodies piled at one point make a pair of every two: 2000 of them took 5 GB, 20 000
// projectiles spawned at one point 7 GB. A scene holds a bounded number of bodies, the
// simulation keeps a bounded number of pairs, and a run a bounded number of objects; past
// the last two the run goes on and says so once.
TEST(HostileScenes, PiledBodiesAndSpawnsStayWithinTheLimitsOfAScene) {
  test::Bare bare;
  constexpr int kMax = dh::engine::PhysicsSystem::kMaxSceneBodies;
  try {
    bare.world->load_scene_json(piled_balls(kMax + 1, false), "pile.json");
    ADD_FAILURE() << "loaded";
  } catch (const dh::engine::LoadError& e) {
    EXPECT_EQ(e.file(), "pile.json");
    EXPECT_EQ(e.object(), "Ball" + std::to_string(kMax)) << e.what();
    EXPECT_EQ(e.field(), "components[1].type") << e.what();
    EXPECT_NE(std::string(e.what()).find("the 1025th object with a RigidBody: a scene may hold at most 1024"),
              std::string::npos)
        << e.what();
  }

  // 400 kinematic balls at one point would make 79 800 pairs.
  bare.load(piled_balls(400, true));
  bare.step(3);
  auto& physics = *bare.world->system<dh::engine::PhysicsSystem>();
  EXPECT_EQ(physics.backend().pair_count(), dh::engine::kMaxLivePairs);
  EXPECT_TRUE(physics.backend().pairs_were_full());
  EXPECT_EQ(log_lines_with(*bare.world, "65536 pairs of bodies overlap, the most the simulation keeps"), 1);

  // Spawning past the run's objects makes nothing, says so once, and the run goes on.
  bare.world->templates().add(json::parse(R"({"name": "Pebble", "components": [
      {"type": "RigidBody", "kinematic": true}, {"type": "Collider", "shape": "sphere", "radius": 0.4}]})"),
                              "Pebble.json");
  const dh::Template& pebble = *bare.world->templates().find("Pebble");
  ASSERT_NE(dh::spawn(pebble, {0, 2, 0}, {1, 0, 0, 0}), nullptr);
  for (std::size_t n = bare.world->objects().size(); n < dh::engine::World::kMaxLiveObjects; ++n)
    bare.world->create("Filler");
  EXPECT_EQ(dh::spawn(pebble, {0, 2, 0}, {1, 0, 0, 0}), nullptr);
  EXPECT_EQ(dh::spawn(pebble), nullptr);
  bare.step(2);
  EXPECT_EQ(bare.world->objects().size(), dh::engine::World::kMaxLiveObjects);
  EXPECT_EQ(
      log_lines_with(*bare.world, "spawn of Pebble refused: 65536 objects are live, and a run keeps at most 65536"), 1);
}

// ---------------------------------------------------------------------------------- settings

TEST(HostileSettings, EveryValueIsCheckedAgainstItsRow) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"window": {"width": 4294967360}})", "window.width"},  // once became 64
      {R"({"window": {"height": 720.0}})", "window.height"},
      {R"({"window": {"width": -1280}})", "window.width"},
      {R"({"ads": {"delay": 1e999}})", ""},  // not JSON a parser keeps: refused naming the file
      {R"({"ads": {"interstitial_seconds": 86400}})", "ads.interstitial_seconds"},
      {R"x({"url1": "javascript:alert(1)"})x", "url1"},
      {R"({"url1": "https://example.com/a b"})", "url1"},
      {R"({"window": 5})", "window"},
      {R"({"sound": {}})", "sound"},
  };
  for (const auto& [text, field] : cases) {
    try {
      dh::engine::parse_settings(text, "settings.json");
      ADD_FAILURE() << text << " accepted";
    } catch (const dh::engine::LoadError& e) {
      EXPECT_EQ(e.field(), field) << e.what();
      EXPECT_EQ(e.file(), "settings.json");
    }
  }
  EXPECT_EQ(dh::engine::parse_settings("{}", "s.json").values, dh::engine::default_settings());
}

TEST(HostileSettings, ANamedFileMustExistTheDefaultOneMayNot) {
  const std::string missing = (temp_dir() / "no_settings.json").string();
  fs::remove(missing);
  EXPECT_FALSE(dh::engine::load_settings(missing).from_file);
  EXPECT_THROW(dh::engine::load_settings(missing, true), dh::engine::LoadError);
  const auto [status, err] = cli_err({"--headless", "--frames", "1", "--settings", missing});
  EXPECT_EQ(status, 2);
  EXPECT_NE(err.find("--settings: cannot read " + missing + ": no such file"), std::string::npos) << err;
}

// ---------------------------------------------------------------------------------- scenarios

TEST(HostileScenarios, NumbersThatWouldWrapOrTurnInfiniteAreRefusedNamingTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"at 2147483648 tap 1 2", "FRAME a whole number from 0 to 2147483647"},
      {"at 9223372036854775807 swipe 0 0 1 1 10", "FRAME a whole number"},
      {"at 0 swipe 0 0 1 1 2147483648", "FRAMES is a whole number from 1"},
      {"at 0 tap 1e39 2", "expected a number for X"},
      {"at 0 tap nan 2", "expected a number for X"},
      {"at 0 set player.vida 1e39", "within a float's range"},
      {"at 0 set game.nivel 4294967297", "expected an integer"},
      {"at 0 draws 0.5 2", "a draw is a number from 0 to 1"},
      {"at 0 touch 010 began 1 2", "touch ids are 0 to 9"},
      {"at 0 expect position player x ~ 1 inf", "usage: expect position"},
  };
  for (const auto& [line, message] : cases) {
    try {
      scenario::parse(std::string("at 0 expect scene == 0\n") + line + "\n", "h.scn");
      ADD_FAILURE() << line << " parsed";
    } catch (const scenario::ParseError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("h.scn:2: ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << line << " -> " << e.what();
    }
  }
}

// A negative tolerance failed later with a misleading "x is 0"; a key no keyboard has was
// pressed with nothing ever seeing it. Both are refused where they are written.
TEST(HostileScenarios, ValuesThatCouldNeverMatchAreRefusedNamingTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"at 0 expect position @inicio x ~ 0 -1", "a tolerance is 0 or more, got -1"},
      {"at 0 expect player.vida ~ 100 -0.5", "a tolerance is 0 or more"},
      {"at 0 expect player.vida == 100 ~ -1e-9", "a tolerance is 0 or more"},
      {"at 0 key nosuchkey", "unknown key name 'nosuchkey'"},
      {"at 0 key Space", "unknown key name 'Space'"},  // the game names it "space"
      {"at 0 key \"back\"", "unknown key name 'back'"},
      {"at 0 key left shift", "usage: key back"},
  };
  for (const auto& [line, message] : cases) {
    try {
      scenario::parse(std::string("at 0 expect scene == 0\n") + line + "\n", "k.scn");
      ADD_FAILURE() << line << " parsed";
    } catch (const scenario::ParseError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("k.scn:2: ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << line << " -> " << e.what();
    }
  }
  EXPECT_NO_THROW(
      scenario::parse("at 0 key back\nat 0 key space\nat 0 key up\nat 0 key return\nat 0 key left_shift\nat 0 key f1\n"
                      "at 0 expect position @inicio x ~ 0 0\n",
                      "ok.scn"));
}

// One swipe over two billion frames once queued every move before the first frame ran,
// whatever --frames said. Moves are now made as their frames come.
TEST(HostileScenarios, ALongSwipeCostsOnlyTheFramesThatRun) {
  const std::string scn = write_temp("long_swipe.scn", "at 1 swipe 0 0 100 100 2000000000\n");
  auto run = std::async(std::launch::async, [&] { return cli_err({"--headless", "--frames", "30", "--script", scn}); });
  ASSERT_EQ(run.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "the swipe was expanded up front";
  EXPECT_EQ(run.get().first, 0);

  // The moves still follow the line frame by frame, ending where the swipe says: after each
  // number of frames, touch 0 is where the swipe had got to.
  const auto s = scenario::parse("at 0 swipe 100 100 200 100 4\n", "s.scn");
  const std::pair<long, float> expected[] = {{1, 100}, {2, 125}, {3, 150}, {4, 175}};
  for (const auto& [frames, x] : expected) {
    test::Game g(1280, 720, 0);
    testing::internal::CaptureStdout();
    scenario::run(s, *g.rt, frames);
    testing::internal::GetCapturedStdout();
    const auto* t = g.world().input().find_touch(0);
    ASSERT_TRUE(t) << frames;
    EXPECT_EQ(t->position, (dh::Vec2{x, 100})) << frames;
  }
}

// ---------------------------------------------------------------------------------- command line

TEST(HostileCommandLine, ValuesAreReadStrictlyAndSaidInPlainWords) {
  const std::string scn = write_temp("ok.scn", "at 0 expect scene == 0\n");
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--scene", "-1"}, "--scene: must be a whole number from 0 to 2147483647, got '-1'"},
      {{"--frames", "abc"}, "--frames: must be a whole number from 0 to 2147483647, got 'abc'"},
      {{"--frames", "1e3"}, "--frames: must be a whole number"},
      {{"--dt", "nan"}, "--dt: must be a number of seconds from 0.0001 to 1, got 'nan'"},
      {{"--dt", "0"}, "--dt: must be a number of seconds"},
      {{"--seed", "-1"}, "--seed: must be a whole number from 0 to 18446744073709551615"},
      {{"--seed", "18446744073709551616"}, "--seed: must be a whole number"},
      {{"--screen", "4294967360x64"}, "--screen: expected WxH in pixels"},
      {{"--screen", "1280x720x3"}, "--screen: expected WxH in pixels"},
      {{"--bench", "nope"}, "--bench: no benchmark named 'nope'"},
      {{"--scene", "1", "--scene-file", scn}, "--scene and --scene-file cannot be used together"},
      {{"--validate", "--bake"}, "--validate and --bake cannot be used together"},
      {{"--validate", "--script", scn}, "--validate and --script cannot be used together"},
      {{"--bench", "horde", "--frames", "5"}, "--bench and --frames cannot be used together"},
      {{"--headless", "--frames", "0", "--screenshot", "x.png"}, "--screenshot: --frames 0 draws no frame"},
      {{"--headless", "--script", scn, "--dump", scn}, "--dump would overwrite the file --script reads"},
      {{"--headless", "--frames", "1", "--dump", "a.json", "--log", "./a.json"}, "--dump and --log name the same file"},
  };
  for (const auto& [args, message] : cases) {
    const auto [status, err] = cli_err(args);
    EXPECT_EQ(status, 2) << args[0] << " " << args[1];
    EXPECT_NE(err.find(message), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
  }
  // --scene 010 is scene 10, not scene 8.
  const std::string dump = (temp_dir() / "octal.json").string();
  EXPECT_EQ(test::run_cli({"--headless", "--scene", "010", "--frames", "1", "--dump", dump}), 0);
  EXPECT_EQ(json::parse(read_text(dump))["scene"], 10);
}

// Outputs are checked before the run where they can be (a missing folder is bad input, 2,
// and nothing runs), and every write is checked after it (a full device is status 4, which
// never hides a failed expectation's 1).
TEST(HostileCommandLine, OutputsAreCheckedBeforeAndWritesAfter) {
  const std::string nowhere = (temp_dir() / "no_such_folder" / "out").string();
  for (const char* flag : {"--dump", "--log", "--screenshot"}) {
    const auto [status, err] = cli_err({"--headless", "--frames", "2", flag, nowhere});
    EXPECT_EQ(status, 2) << flag;
    EXPECT_NE(err.find(std::string(flag) + ": cannot write " + nowhere + ": the folder"), std::string::npos) << err;
  }
  const auto [folder_status, folder_err] = cli_err({"--headless", "--frames", "1", "--dump", temp_dir().string()});
  EXPECT_EQ(folder_status, 2) << folder_err;

  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  // A scene whose load logs a line (its navmesh is built, having no bake), so the log has
  // something to write.
  const std::string logs =
      write_temp("logs.json", R"({"settings": {"navmesh": {}}, "objects": [{"name": "Floor", "components":
        [{"type": "Collider", "size": [10, 1, 10], "walkable": true}]}]})");
  for (const char* flag : {"--dump", "--log"}) {
    const auto [status, err] = cli_err({"--headless", "--frames", "2", "--scene-file", logs, flag, "/dev/full"});
    EXPECT_EQ(status, 4) << flag;
    EXPECT_NE(err.find(std::string(flag) + ": could not write /dev/full"), std::string::npos) << err;
  }
  const auto [shot, shot_err] =
      cli_err({"--headless", "--frames", "2", "--screen", "64x64", "--screenshot", "/dev/full"});
  EXPECT_EQ(shot, 4) << shot_err;
  const std::string failing = write_temp("fails.scn", "at 0 expect scene == 99\n");
  EXPECT_EQ(cli_err({"--headless", "--script", failing, "--dump", "/dev/full"}).first, 1);
}

TEST(HostileCommandLine, StandardOutputThatCannotBeWrittenIsAFailedWrite) {
  testing::internal::CaptureStderr();
  std::cout.setstate(std::ios::badbit);  // as a full disk leaves it
  const int status = test::run_cli({"--validate"});
  const bool cleared = bool(std::cout);
  std::cout.clear();
  EXPECT_EQ(status, 4);
  EXPECT_TRUE(cleared);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("could not write the standard output"), std::string::npos);
}

TEST(HostileCommandLine, NoDisplayIsOneLineNamingTheDisplayWithAHintThatRuns) {
  const char* was = std::getenv("DISPLAY");
  const std::string saved = was ? was : "";
  ::setenv("DISPLAY", ":99", 1);
  const auto [status, err] = cli_err({"--frames", "1"});
  if (was)
    ::setenv("DISPLAY", saved.c_str(), 1);
  else
    ::unsetenv("DISPLAY");
  EXPECT_EQ(status, 3);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("':99'"), std::string::npos) << err;
  EXPECT_NE(err.find("build/duelhorde --headless --frames 600"), std::string::npos) << err;
}

// With no display variable at all the line says so once, and a bad command line or scene is
// still refused as bad input (2) rather than as a missing display (3).
TEST(HostileCommandLine, WithNoDisplayTheCommandLineIsCheckedFirstAndTheReasonSaidOnce) {
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const char* n : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* v = std::getenv(n);
    saved.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
    ::unsetenv(n);
  }
  const auto none = cli_err({"--frames", "1"});
  const auto bad_scene = cli_err({"--scene", "99"});
  const auto bad_file = cli_err({"--scene-file", test::root() + "/scenes/index.json"});
  for (auto& [n, v] : saved)
    if (v) ::setenv(n.c_str(), v->c_str(), 1);
  EXPECT_EQ(none.first, 3);
  EXPECT_EQ(none.second.rfind("No display: neither DISPLAY nor WAYLAND_DISPLAY is set;", 0), 0u) << none.second;
  EXPECT_EQ(bad_scene.first, 2) << bad_scene.second;
  EXPECT_NE(bad_scene.second.find("no scene at index 99"), std::string::npos) << bad_scene.second;
  EXPECT_EQ(bad_file.first, 2) << bad_file.second;
  EXPECT_EQ(bad_file.second.find("No display"), std::string::npos) << bad_file.second;
}

TEST(HostileCommandLine, TheScreenshotHintIsThisCommandReadyToPaste) {
  const char* was = std::getenv("SDL_VIDEODRIVER");
  const std::string saved = was ? was : "";
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);  // no GL there
  const std::string shot = (temp_dir() / "it's here.png").string();
  const auto [status, err] = cli_err({"--headless", "--frames", "2", "--screenshot", shot});
  if (was)
    ::setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  else
    ::unsetenv("SDL_VIDEODRIVER");
  EXPECT_EQ(status, 3);
  const std::string quoted = shot.substr(0, shot.find('\'')) + "'\\''" + shot.substr(shot.find('\'') + 1);
  EXPECT_NE(err.find("run it as: SDL_VIDEODRIVER=offscreen build/duelhorde --headless --frames 2 --screenshot '" +
                     quoted + "'"),
            std::string::npos)
      << err;
}

// --bake writes beside each scene: it once replaced a scene file named *.navmesh.
TEST(HostileCommandLine, ABakeNeverReplacesAFileThatIsNotABake) {
  test::Bare bare;
  const json scene = {{"settings", {{"navmesh", json::object()}}},
                      {"objects",
                       {{{"name", "Floor"},
                         {"position", {0, -0.5, 0}},
                         {"components", {{{"type", "Collider"}, {"size", {20, 1, 20}}, {"walkable", true}}}}}}}};
  const std::string as_navmesh = write_temp("level.navmesh", scene.dump());
  const dh::engine::LoadedScene loaded = dh::engine::load_scene_file(as_navmesh, bare.world->templates());
  EXPECT_THROW(dh::engine::NavSystem::bake(loaded, as_navmesh), dh::engine::LoadError);
  EXPECT_EQ(read_text(as_navmesh), scene.dump()) << "the scene file is untouched";

  const std::string json_file = write_temp("mine.json", scene.dump());
  const std::string own = write_temp("mine.navmesh", "my notes");
  EXPECT_THROW(dh::engine::NavSystem::bake(loaded, json_file), dh::engine::LoadError);
  EXPECT_EQ(read_text(own), "my notes");
  fs::remove(own);
  EXPECT_NO_THROW(dh::engine::NavSystem::bake(loaded, json_file));
  EXPECT_NO_THROW(dh::engine::NavSystem::bake(loaded, json_file)) << "a bake replaces a bake";
  EXPECT_EQ(read_text(own).rfind("DHNV", 0), 0u);
}

TEST(HostileOutput, WritesAreCheckedThroughTheClose) {
  std::string why;
  const std::string text = "x";
  if (fs::exists("/dev/full")) {
    EXPECT_FALSE(dh::engine::write_output_file("/dev/full", text.data(), text.size(), &why));
    EXPECT_NE(why.find("No space"), std::string::npos) << why;
  }
  EXPECT_NE(dh::engine::check_output_path((temp_dir() / "none" / "x").string()), "");
  EXPECT_EQ(dh::engine::check_output_path((temp_dir() / "fresh.json").string()), "");
  EXPECT_FALSE(fs::exists(temp_dir() / "fresh.json")) << "checking creates nothing";
}

// Libraries' own lines (ALSA's while SDL opens audio) are kept off the terminal.
TEST(HostileOutput, StderrCaptureKeepsALibrarysLinesOffTheTerminal) {
  testing::internal::CaptureStderr();
  std::string said;
  {
    dh::engine::StderrCapture quiet;
    std::fputs("ALSA lib confmisc.c:767:(parse_card) cannot find card '0'\n", stderr);
    said = quiet.finish();
  }
  std::fputs("after\n", stderr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "after\n");
  EXPECT_EQ(said, "ALSA lib confmisc.c:767:(parse_card) cannot find card '0'\n");
}

}  // namespace
