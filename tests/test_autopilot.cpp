// The autopilot plays through a person's inputs only: fingers on GUI buttons, on the on-screen
// controls and on the joystick widget. (That it writes no game state is checked by replaying
// its recorded input to the same state hash: the replay.demo_* tests.)

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "autopilot.h"
#include "platform/audio.h"
#include "platform/joystick.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

struct DemoRun {
  int status;
  std::string out;
};

DemoRun demo(std::vector<std::string> args) {
  args.insert(args.begin(), {"--headless", "--demo"});
  state::reset_all();
  testing::internal::CaptureStdout();
  const int status = test::run_cli(args);
  DemoRun r{status, testing::internal::GetCapturedStdout()};
  state::reset_all();
  return r;
}

// The lines come in this order (others may come between).
void expect_in_order(const std::string& out, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (auto& l : lines) {
    const size_t next = out.find(l + "\n", at);
    ASSERT_NE(next, std::string::npos) << "missing or out of order: " << l << "\n" << out;
    at = next + l.size();
  }
}

TEST(Autopilot, HandsDragTheJoystickPressControlsAndTapButtons) {
  test::Game g;
  g.rt->start(-1, test::root() + "/tests/fixtures/record_controls.json");
  g.step();
  autopilot::Hands hands(g.world());
  auto frame = [&](auto&& act) {
    g.rt->frame([&] {
      hands.frame();
      act();
      return true;
    });
  };
  // A finger goes down on the knob, then drags it: five radii right is full deflection.
  frame([&] { hands.stick(5, 0); });
  EXPECT_EQ(dh::Joystick::first()->horizontal(), 0.0f) << "the first frame only puts the finger down";
  frame([&] { hands.stick(5, 0); });
  EXPECT_EQ(dh::Joystick::first()->horizontal(), 5.0f);
  EXPECT_EQ(dh::Joystick::first()->vertical(), 0.0f);
  frame([&] { hands.stick(-2.5f, 3); });
  EXPECT_EQ(dh::Joystick::first()->value(), dh::Vec2(-2.5f, 3));
  frame([&] { hands.stick(0, 0); });
  EXPECT_EQ(dh::Joystick::first()->value(), dh::Vec2(0, 0)) << "back at rest reads exactly 0";

  // The control drawn with that caption, pressed by a finger: its operation runs once.
  const int before = int(dh::audio::play_count("shot"));
  bool pressed = false;
  frame([&] { pressed = hands.press_control("Fire", 2); });
  EXPECT_TRUE(pressed);
  frame([] {});
  frame([] {});
  EXPECT_EQ(int(dh::audio::play_count("shot")), before + 1);
  EXPECT_FALSE(hands.press_control("No such control"));
  EXPECT_FALSE(hands.tap_button("No such button"));
}

// The whole game through the menus: title -> level-1 intro -> horde level won -> level-2 intro
// -> the level 2 match won in two rounds, through its round break -> level 3 won the same way
// -> the title, where it leaves.
TEST(Autopilot, PlaysTheWholeGameFromTheTitleToTheTitle) {
  const DemoRun r = demo({});
  EXPECT_EQ(r.status, 0) << r.out;
  expect_in_order(r.out, {"DEMO scene 0 inicio.json",
                          "DEMO scene 1 loadn1.json",
                          "DEMO scene 2 horde.json",
                          "DEMO scene 4 loadn2.json",
                          "DEMO horde won",
                          "DEMO scene 10 duel2.json",
                          "DEMO scene 6 inter2.json",
                          "DEMO level 2 round 1 won",
                          "DEMO scene 10 duel2.json",
                          "DEMO scene 5 loadn3.json",
                          "DEMO level 2 round 2 won",
                          "DEMO duel won: the level 2 match, on to level 3",
                          "DEMO scene 11 duel3.json",
                          "DEMO scene 7 inter3.json",
                          "DEMO level 3 round 1 won",
                          "DEMO scene 11 duel3.json",
                          "DEMO scene 0 inicio.json",
                          "DEMO level 3 round 2 won",
                          "DEMO level 3 won: back at the title",
                          "DEMO done: horde level won, level 2 duel won, level 3 won"});
}

// Started in the horde level it plays that level only, and wins it whatever the screen size
// (the buttons and the stick sit elsewhere) or the frame time, and also as a new player would.
TEST(Autopilot, WinsTheHordeLevel) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"--screen", "800x600"}, {"--dt", "0.02"}, {"--handicap"}}) {
    args.insert(args.begin(), {"--scene", "2"});
    const DemoRun r = demo(args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "DEMO scene 2 horde.json\nDEMO scene 4 loadn2.json\nDEMO horde won\n") << args.back();
  }
}

// The targets slide down the lane and lose the level if one passes the red line: the bot
// shoots every one of them before it leaves the lane.
TEST(Autopilot, ShootsDownEveryTargetOnTheLane) {
  const std::string dump = (fs::temp_directory_path() / "dh_autopilot_lane.json").string();
  demo({"--scene", "2", "--frames", "1800", "--dump", dump});
  std::ifstream in(dump);
  const nlohmann::json d = nlohmann::json::parse(in);
  EXPECT_EQ(d["scene"], 2);
  EXPECT_EQ(d["state"]["controlador.perdio"], false);
  EXPECT_GE(d["state"]["controlador.contador"].get<int>(), 6);
  for (auto& o : d["objects"]) EXPECT_NE(o["path"].get<std::string>().rfind("Cinta/Diana", 0), 0u) << o["path"];
}

// From level 2's intro it fights both duels with fire alone and wins them by the rules; at a
// coarser frame time too (the AI fighter's walk and slides are per tick).
TEST(Autopilot, WinsBothDuelsWithFire) {
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"--dt", "0.033"}, {"--seed", "7"}}) {
    args.insert(args.begin(), {"--scene", "4"});
    const DemoRun r = demo(args);
    EXPECT_EQ(r.status, 0) << r.out;
    expect_in_order(r.out, {"DEMO scene 4 loadn2.json", "DEMO duel won: the level 2 match, on to level 3",
                            "DEMO level 3 won: back at the title", "DEMO done: level 2 duel won, level 3 won"});
  }
}

}  // namespace
