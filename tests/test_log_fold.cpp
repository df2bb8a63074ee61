// The debug log as a person reads it: every line once, repeats of the last few different lines
// told in one note; the log itself (a --log file) keeps every line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/scene/log_fold.h"
#include "support.h"

namespace {

using Lines = std::vector<std::string>;

Lines fold(const Lines& in, size_t window = 4, uint64_t note_every = 1000) {
  Lines out;
  dh::engine::LogFold f([&](std::string_view l) { out.emplace_back(l); }, window, note_every);
  for (const auto& l : in) f.write(l);
  f.flush();
  return out;
}

TEST(LogFold, RepeatsOfTheLastFewLinesBecomeOneNote) {
  struct Case {
    const char* what;
    Lines in, out;
    size_t window = 4;
    uint64_t note_every = 1000;
  } cases[] = {
      {"nothing repeats", {"a", "b", "c"}, {"a", "b", "c"}},
      {"one line every tick", {"RP1", "RP1", "RP1", "RP1"}, {"RP1", "  (again: RP1 x3)"}},
      // Two lines taking turns, as a per-frame and a per-physics-step line do.
      {"two in turns", {"V0", "Hit", "V0", "Hit", "V0", "Hit", "V5"}, {"V0", "Hit", "  (again: V0 x2, Hit x2)", "V5"}},
      {"a new line tells the repeats before it",
       {"a", "a", "b", "b", "a"},
       {"a", "  (again: a x1)", "b", "  (again: a x1, b x1)"}},
      // A line that left the window is news again.
      {"window of two", {"a", "b", "c", "a"}, {"a", "b", "c", "a"}, 2},
      {"a long run of repeats says so now and then",
       {"x", "x", "x", "x", "x"},
       {"x", "  (again: x x2)", "  (again: x x2)"},
       4,
       2},
  };
  for (const Case& c : cases) EXPECT_EQ(fold(c.in, c.window, c.note_every), c.out) << c.what;
}

// A duel logs "RP1" on every tick: standard error gets a handful of lines, the file every one.
TEST(LogFold, TheTerminalLogIsFoldedAndTheLogFileKeepsEveryLine) {
  const std::string file = (std::filesystem::temp_directory_path() / "dh_log_fold_duel.log").string();
  state::reset_all();
  testing::internal::CaptureStderr();
  EXPECT_EQ(test::run_cli({"--headless", "--scene", "10", "--frames", "600", "--log", "-"}), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  state::reset_all();
  EXPECT_EQ(test::run_cli({"--headless", "--scene", "10", "--frames", "600", "--log", file}), 0);
  state::reset_all();
  std::ifstream in(file);
  int rp = 0, lines = 0;
  for (std::string l; std::getline(in, l); ++lines) rp += l.rfind("RP", 0) == 0;
  EXPECT_GE(rp, 600) << "one a tick, every one kept";
  int shown = 0;
  std::istringstream e(err);
  for (std::string l; std::getline(e, l);) ++shown;
  EXPECT_LT(shown, 20) << err;
  EXPECT_NE(err.find("RP1\n"), std::string::npos) << err;
  EXPECT_NE(err.find("  (again: RP1 x"), std::string::npos) << err;
}

}  // namespace
