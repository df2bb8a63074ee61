// What a player sees of a duel: scene 10 drawn offscreen at 1280 x 720, the left health bar's
// front where its length puts it and both fighters on screen.

#include <gtest/gtest.h>

#include <filesystem>

#include "picture.h"
#include "platform/camera.h"
#include "state/state.h"
#include "support.h"

namespace {

using test::load_png;
using test::Picture;

bool greenish(std::array<int, 3> c) { return c[1] > c[0] + 60 && c[1] > c[2] + 40; }
bool reddish_dark(std::array<int, 3> c) { return c[0] > c[1] + 20 && c[0] < 120; }

TEST(DuelScreen, TheLeftHealthFrontCoversItsFirstVidaPixelsAndBothFightersAreDrawn) {
  test::Game g(1280, 720);
  std::string why;
  if (!g.rt->open_window(&why)) GTEST_SKIP() << "no OpenGL context here: " << why;
  g.rt->start(10);
  g.step(3);
  state::barravida.vida = 150;
  g.step(1);
  const auto dir = std::filesystem::temp_directory_path();
  const auto shot = (dir / "dh_duel10.png").string();
  ASSERT_TRUE(g.rt->screenshot(shot, &why)) << why;
  const Picture p = load_png(shot);
  ASSERT_EQ(p.w, 1280);
  ASSERT_EQ(p.h, 720);

  // Row 20 crosses the health bar above where the power bar overlaps it (from y 30 down).
  for (int x : {104, 170, 245}) EXPECT_TRUE(greenish(p.at(x, 20))) << "front at x " << x;
  for (int x : {256, 320, 395}) EXPECT_TRUE(reddish_dark(p.at(x, 20))) << "background at x " << x;

  // Where each fighter stands on screen, the picture differs from the same frame without it.
  dh::Camera* cam = dh::Camera::drawing_camera();
  ASSERT_NE(cam, nullptr);
  std::vector<std::pair<int, int>> spots;
  for (const char* name : {"Player", "Enemy"}) {
    const dh::Vec3 s = cam->world_to_screen(g.world().resolve(name)->world_position() + dh::Vec3{0, 0.3f, 0});
    spots.push_back({int(s.x), 720 - int(s.y)});  // screen y grows upward
  }
  for (const char* name : {"Player", "Enemy"}) g.world().resolve(name)->set_active(false);
  g.step(1);
  const auto empty_shot = (dir / "dh_duel10_empty.png").string();
  ASSERT_TRUE(g.rt->screenshot(empty_shot, &why)) << why;
  const Picture e = load_png(empty_shot);
  for (auto [x, y] : spots) {
    ASSERT_TRUE(x > 0 && x < 1280 && y > 0 && y < 720) << x << "," << y;
    const auto a = p.at(x, y), b = e.at(x, y);
    EXPECT_GT(std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]), 60)
        << "fighter at (" << x << ", " << y << ")";
  }
}

}  // namespace
