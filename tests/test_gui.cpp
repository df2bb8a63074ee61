// The immediate-mode GUI's rules: one click per press-release inside, groups and clipping.

#include <gtest/gtest.h>

#include "engine/window/gui_state.h"

namespace {

using dh::Rect;
using dh::engine::GuiState;
using dh::input::Phase;

// One GUI pass with touch 0 in the given phase at (x, y) in GUI pixels; returns the click.
bool pass(GuiState& g, std::optional<std::pair<Phase, dh::Vec2>> t0, Rect button, Rect group = {}) {
  // Each call is one whole pass, and the press is remembered only in `g`, so a click takes at
  // least two calls on the same GuiState.
  g.begin_pass(800, 600, t0);
  // The default Rect has zero width and means no group. Inside a group, `button` is relative to
  // the group's corner. The same condition guards end_group, so the two calls stay paired.
  if (group.w > 0) g.begin_group(group);
  const bool clicked = g.button(button, "B");
  if (group.w > 0) g.end_group();
  g.end_pass();
  return clicked;
}

TEST(Gui, AClickIsAPressAndAReleaseBothInsideReportedOnceOnRelease) {
  const Rect r{100, 100, 200, 100};
  struct Case {
    const char* what;
    dh::Vec2 press, release;
    bool clicks;
  } cases[] = {
      {"inside then inside", {150, 150}, {250, 180}, true},
      {"inside then outside", {150, 150}, {350, 150}, false},
      {"outside then inside", {50, 50}, {150, 150}, false},
      {"on the far edge (exclusive)", {300, 150}, {300, 150}, false},
      {"on the near edge (inclusive)", {100, 100}, {100, 100}, true},
  };
  for (const auto& c : cases) {
    // A fresh state for each case keeps an unfinished press from leaking into the next one.
    GuiState g;
    EXPECT_FALSE(pass(g, {{Phase::Began, c.press}}, r)) << c.what << ": nothing on the press";
    EXPECT_FALSE(pass(g, {{Phase::Stationary, c.press}}, r)) << c.what;
    EXPECT_EQ(pass(g, {{Phase::Ended, c.release}}, r), c.clicks) << c.what;
    EXPECT_FALSE(pass(g, std::nullopt, r)) << c.what << ": reported once";
  }
}

TEST(Gui, ACancelledTouchNeverClicks) {
  GuiState g;
  const Rect r{0, 0, 100, 100};
  pass(g, {{Phase::Began, {50, 50}}}, r);
  pass(g, {{Phase::Cancelled, {50, 50}}}, r);
  // This release lands inside the button, so only the press dropped by the cancel keeps it from
  // clicking.
  EXPECT_FALSE(pass(g, {{Phase::Ended, {50, 50}}}, r));
}

TEST(Gui, GroupsOffsetAndClipNestedRectangles) {
  GuiState g;
  g.begin_pass(800, 600, std::nullopt);
  g.begin_group({100, 100, 300, 300});
  // Its corner lands at (150, 160). Its right edge would be at 550, but the parent ends at 400,
  // which leaves a clip 250 wide.
  g.begin_group({50, 60, 400, 100});  // sticks out of its parent on the right
  g.label({10, 10, 50, 20}, "x");
  g.end_group();
  g.button({0, 0, 10, 10}, "after inner group");
  g.end_group();
  // With both groups closed, the clip is the whole 800 by 600 screen again.
  g.box({5, 5, 10, 10});
  g.end_pass();
  const auto& l = g.last_list();
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0].rect, (Rect{160, 170, 50, 20})) << "offsets add";
  EXPECT_EQ(l[0].clip, (Rect{150, 160, 250, 100})) << "clips intersect";
  EXPECT_EQ(l[1].rect, (Rect{100, 100, 10, 10}));
  EXPECT_EQ(l[1].clip, (Rect{100, 100, 300, 300}));
  EXPECT_EQ(l[2].clip, (Rect{0, 0, 800, 600}));
}

TEST(Gui, AButtonClippedAwayCannotBeClicked) {
  GuiState g;
  const Rect group{0, 0, 100, 100};
  const Rect half_out{50, 50, 100, 100};  // only its top-left quarter is visible
  // (120, 120) is within the button's 50 to 150 but past the group's edge at 100.
  pass(g, {{Phase::Began, {120, 120}}}, half_out, group);
  EXPECT_FALSE(pass(g, {{Phase::Ended, {120, 120}}}, half_out, group)) << "the clipped part is not there";
  pass(g, {{Phase::Began, {60, 60}}}, half_out, group);
  EXPECT_TRUE(pass(g, {{Phase::Ended, {70, 70}}}, half_out, group));
}

TEST(Gui, DrawCallsRecordColourAndFontSizeAtTheTimeOfTheCall) {
  GuiState g;
  g.begin_pass(800, 600, std::nullopt);
  g.content_color = {0, 1, 1, 1};
  // Recorded before the font size and colour change below, so its entry must keep cyan and size 0.
  g.button({0, 0, 10, 10}, "cyan");
  g.label_font_size = 60;
  g.content_color = {1, 1, 1, 1};
  g.label({0, 0, 10, 10}, "big");
  g.end_pass();
  EXPECT_EQ(g.last_list()[0].color, (dh::Color{0, 1, 1, 1}));
  EXPECT_EQ(g.last_list()[0].font_size, 0);
  EXPECT_EQ(g.last_list()[1].font_size, 60);
}

}  // namespace
