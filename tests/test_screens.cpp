// What a player sees: the real title screen drawn offscreen, its buttons' boxes where the
// layout puts them.

#include <gtest/gtest.h>

#include <filesystem>

#include "picture.h"
#include "support.h"

namespace {

using test::load_png;
using test::Picture;

int brightness(std::array<int, 3> c) { return c[0] + c[1] + c[2]; }

TEST(Screens, TheTitleScreensButtonsAreDrawnAtTheirRectangles) {
  test::Game g(1920, 1080);
  std::string why;
  if (!g.rt->open_window(&why)) GTEST_SKIP() << "no OpenGL context here: " << why;
  g.rt->start(0);
  g.step(2);
  const auto shot = (std::filesystem::temp_directory_path() / "dh_title.png").string();
  ASSERT_TRUE(g.rt->screenshot(shot, &why)) << why;
  const Picture p = load_png(shot);
  ASSERT_EQ(p.w, 1920);
  ASSERT_EQ(p.h, 1080);
  const int background = brightness(p.at(1000, 900));
  for (int top : {216, 416, 616}) {
    // Each button's light border runs along its rectangle's edges; just outside is background.
    EXPECT_GT(brightness(p.at(192 + 100, top + 1)), background + 150) << "top edge of the button at y " << top;
    EXPECT_GT(brightness(p.at(192 + 1, top + 50)), background + 150) << "left edge of the button at y " << top;
    EXPECT_LT(std::abs(brightness(p.at(192 + 100, top - 6)) - background), 30) << "above the button at y " << top;
    EXPECT_LT(std::abs(brightness(p.at(192 - 6, top + 50)) - background), 30) << "left of the button at y " << top;
  }
}

}  // namespace
