// The monkey: random input over every scene that never quits the game, the same run for the
// same seed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "monkey.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

TEST(Monkey, VisitsEverySceneNeverQuitsAndRepeatsForTheSameSeed) {
  std::string dumps[2], outs[2];
  for (int i = 0; i < 2; ++i) {
    const std::string path = (fs::temp_directory_path() / ("dh_monkey_" + std::to_string(i) + ".json")).string();
    state::reset_all();
    testing::internal::CaptureStdout();
    EXPECT_EQ(test::run_cli({"--headless", "--monkey", "--frames", "7200", "--seed", "4", "--dump", path}), 0);
    outs[i] = testing::internal::GetCapturedStdout();
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    dumps[i] = ss.str();
  }
  state::reset_all();
  const std::string& out = outs[0];
  EXPECT_EQ(out.rfind("MONKEY seed=4\n", 0), 0u) << out;
  EXPECT_NE(out.find(" scenes=11/11 "), std::string::npos) << out;
  EXPECT_NE(out.find(" quit=no"), std::string::npos) << out;
  EXPECT_EQ(out.find(" backs=0 "), std::string::npos) << "Back was pressed where it cannot quit: " << out;
  EXPECT_NE(out.find("\nMEMORY peak_rss_mb="), std::string::npos) << out;
  EXPECT_EQ(dumps[0], dumps[1]);
  EXPECT_EQ(outs[0].substr(0, outs[0].find("MEMORY")), outs[1].substr(0, outs[1].find("MEMORY")));
}

// Up moved the keyboard focus to "Salir" and Space pressed it: these seeds quit within a
// game minute. No input of the monkey's, keys included, may press a button that quits.
TEST(Monkey, NeverQuitsThroughTheKeyboardEither) {
  for (const uint64_t seed : {3u, 4242u}) {
    test::GameOptions g;
    g.seed = seed;
    test::Game game(g, 0);
    monkey::Monkey m(*game.rt, seed, 30);
    long frames = 0;
    while (frames < 2400 && game.rt->frame([&] { return m.before_frame(); })) ++frames;
    EXPECT_EQ(frames, 2400) << "seed " << seed << " quit at frame " << frames;
    EXPECT_GT(m.stats().key_holds, 10) << "seed " << seed;
  }
}

}  // namespace
