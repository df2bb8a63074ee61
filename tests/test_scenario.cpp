// The scenario language: parsing errors name the file and line; commands and expectations run
// against the real game.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "scenario.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

TEST(Scenario, TokensKeepQuotedTextsWhole) {
  auto t = scenario::tokenize(R"(at 3 expect game.mensaje == "YOU LOSE \"THE\" ROUND"  # comment)");
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[5].text, R"(YOU LOSE "THE" ROUND)");
  EXPECT_TRUE(t[5].quoted);
  EXPECT_THROW(scenario::tokenize(R"(set game.wait "open)"), scenario::ParseError);
}

TEST(Scenario, AMalformedLineNamesTheFileAndTheLine) {
  struct Case {
    std::string line, message;
  } cases[] = {
      {"at x tap 1 2", "FRAME a whole number"},
      {"at 1 jump", "unknown command 'jump'"},
      {"at 1 tap 10", "usage: tap X Y"},
      {"at 1 touch 0 pressed 1 2", "unknown touch phase 'pressed'"},
      {"at 1 set game.nivl 2", "unknown shared field 'game.nivl'"},
      {"at 1 set game.nivel 2.5", "expected an integer for a int field"},
      {"at 1 set game.mensaje hello", "expected a double-quoted text"},
      {"at 1 set controlador.gano 1", "expected true or false"},
      {"at 1 expect game.nivel = 2", "expected one of == != < <= > >="},
      {"at 1 expect game.mensaje < \"a\"", "bools and texts compare with == or !="},
      {"at 1 expect position player q ~ 1 0.1", "usage: expect position"},
      {"at 1 click Jugar", "double-quoted"},
      {"at 1 swipe 1 2 3 4 0", "FRAMES is a whole number from 1"},
      {"at 1 draws", "usage: draws"},
  };
  for (const auto& c : cases) {
    const std::string text = "# a comment\nat 0 expect scene == 0\n" + c.line + "\n";
    try {
      scenario::parse(text, "walk.scn");
      ADD_FAILURE() << c.line << ": parsed";
    } catch (const scenario::ParseError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("walk.scn:3: ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.line << " -> " << e.what();
    }
  }
}

TEST(Scenario, TypedValuesFollowTheField) {
  auto s =
      scenario::parse("at 1 set player.vida 250\nat 1 set game.Rki 2.5\nat 1 expect player.vida ~ 250 0.5\n", "v.scn");
  EXPECT_EQ(std::get<float>(*s.commands[0].value), 250.0f) << "an integer for a float field";
  EXPECT_EQ(std::get<double>(*s.commands[1].value), 2.5);
}

std::string write(const std::string& name, const std::string& text) {
  const fs::path p = fs::temp_directory_path() / name;
  std::ofstream(p) << text;
  return p.string();
}

TEST(Scenario, ABadScenarioRunsNothingAndExitsWithStatusTwo) {
  const std::string dump = (fs::temp_directory_path() / "dh_never_dump.json").string();
  fs::remove(dump);
  const std::string scn = write("dh_bad.scn", "at 0 click \"Jugar\"\nat 5 expect scene = 1\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(test::run_cli({"--headless", "--script", scn, "--dump", dump}), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("dh_bad.scn:2: "), std::string::npos);
  EXPECT_FALSE(fs::exists(dump));
}

TEST(Scenario, FailuresArePrintedWithTheirLineAndCounted) {
  const std::string scn = write("dh_fail.scn",
                                "at 1 expect game.nivel == 1\n"
                                "at 1 expect game.nivel == 2\n"
                                "at 2 expect log \"never written\"\n"
                                "at 3 end\n"
                                "at 9 expect scene == 0\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(test::run_cli({"--headless", "--script", scn}), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("dh_fail.scn:2: FAILED"), std::string::npos) << out;
  EXPECT_NE(out.find("game.nivel is 1"), std::string::npos) << out;
  EXPECT_NE(out.find("dh_fail.scn:3: FAILED"), std::string::npos) << out;
  EXPECT_NE(out.find("dh_fail.scn:5: FAILED"), std::string::npos) << "never ran: the run ended at end";
  EXPECT_NE(out.find("1 passed, 3 failed"), std::string::npos) << out;
}

TEST(Scenario, ExpectQuitPassesWhenTheGameQuitsFirst) {
  const std::string scn = write("dh_quit.scn",
                                "at 2 click \"Salir\"\n"
                                "at 10 expect quit\n"
                                "at 11 expect scene == 0\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(test::run_cli({"--headless", "--script", scn}), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("1 passed, 1 failed"), std::string::npos) << out;
  EXPECT_NE(out.find("never ran: the game quit first"), std::string::npos) << out;
}

}  // namespace

namespace {

// The same seed, frame time and inputs give the same run, to the bit: the dump of two runs of
// a scene with falling bodies, a projectile and an animated rig is identical.
TEST(Determinism, TwoHeadlessRunsOfTheSameInputsDumpTheSameState) {
  std::string dumps[2];
  for (int i = 0; i < 2; ++i) {
    const std::string path = (fs::temp_directory_path() / ("dh_same_" + std::to_string(i) + ".json")).string();
    ASSERT_EQ(test::run_cli({"--headless", "--frames", "300", "--seed", "7", "--scene-file",
                             test::root() + "/tests/fixtures/engine_parts.json", "--dump", path}),
              0);
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    dumps[i] = ss.str();
  }
  EXPECT_FALSE(dumps[0].empty());
  EXPECT_EQ(dumps[0], dumps[1]);
}

}  // namespace

namespace {

// The dump reads in the documented order: top-level keys as listed, fields in registry order
// (slots by number, Z2 before Z10), each object's keys as listed.
TEST(Dump, KeysComeOutInTheDocumentedOrder) {
  const std::string path = (fs::temp_directory_path() / "dh_dump_order.json").string();
  ASSERT_EQ(test::run_cli({"--headless", "--frames", "2", "--scene-file",
                           test::root() + "/tests/fixtures/engine_parts.json", "--dump", path}),
            0);
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string d = ss.str();
  const std::vector<std::vector<std::string>> orders = {
      {"\"frame\"", "\"time\"", "\"scene\"", "\"scene_file\"", "\"state\"", "\"objects\"", "\"log\"", "\"systems\""},
      {"\"game.nivel\"", "\"controlador.balas\"", "\"Z2.vida\"", "\"EC2.estado\"", "\"Z3.vida\"", "\"Z9.vida\"",
       "\"Z10.vida\"", "\"Z45.vida\"", "\"EC45.estado\""},
      {"\"path\": \"Fighter\"", "\"name\"", "\"tag\"", "\"active\"", "\"position\"", "\"components\"", "\"animator\""},
  };
  for (auto& order : orders) {
    size_t at = 0;
    for (auto& key : order) {
      const size_t next = d.find(key, at);
      EXPECT_NE(next, std::string::npos) << key << " missing or out of order";
      if (next != std::string::npos) at = next;
    }
  }
}

}  // namespace
