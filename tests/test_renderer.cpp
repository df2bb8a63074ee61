// The window and renderer drawing real pixels in a hidden window (offscreen GL under CTest), read
// back through screenshot(). Skipped where no GL context can be made.

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <string>
#include <vector>

#include "cube_mesh.h"
#include "engine/render/model.h"
#include "engine/render/renderer.h"
#include "engine/window/gl_window.h"

namespace dh::engine {
namespace {

constexpr int kWidth = 640, kHeight = 360;  // pixels

using Rgb = std::array<int, 3>;

Rgb bytes(Color c) {
  auto b = [](float v) { return static_cast<int>(v * 255.0f + 0.5f); };
  return {b(c.r), b(c.g), b(c.b)};
}

bool near(Rgb a, Rgb b, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  return true;
}

std::string str(Rgb c) {
  return "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ")";
}

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  Rgb at(int x, int y) const {
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A texture of our own: top half red, bottom half blue, to see it drawn the right way up.
    // One folder per test: CTest runs the tests of this file in parallel processes.
    assets_ = std::filesystem::path(::testing::TempDir()) /
              (std::string("dh_renderer_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(assets_ / "textures");
    const unsigned char split[] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    ASSERT_TRUE(stbi_write_png((assets_ / "textures" / "split.png").c_str(), 2, 2, 4, split, 8));

    std::string error;
    window_ = Window::create(options(), &error);
    if (!window_) GTEST_SKIP() << "no OpenGL context here: " << error;
  }

  /// The fixture's window: hidden, kWidth x kHeight, drawing with this test's assets.
  WindowOptions options() const {
    WindowOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.hidden = true;
    o.asset_root = assets_.string();
    return o;
  }
  /// Replaces the window with one made with `o`.
  void reopen(const WindowOptions& o) {
    window_.reset();
    std::string error;
    window_ = Window::create(o, &error);
    ASSERT_TRUE(window_) << error;
  }

  Picture shoot(const render::Frame& f) {
    window_->present(f);
    const std::string path = (assets_ / "shot.png").string();
    std::string error;
    EXPECT_TRUE(window_->screenshot(path, &error)) << error;
    Picture p;
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &channels, 3);
    if (!data) {
      ADD_FAILURE() << "screenshot unreadable: " << path;
      return p;
    }
    p.rgb.assign(data, data + static_cast<size_t>(p.width) * p.height * 3);
    stbi_image_free(data);
    return p;
  }

  static render::Frame frame() {
    render::Frame f;
    f.width = kWidth;
    f.height = kHeight;
    return f;
  }

  std::filesystem::path assets_;
  std::unique_ptr<Window> window_;
};

gui::DrawCmd command(gui::DrawKind kind, Rect rect, Rect clip = {0, 0, kWidth, kHeight}) {
  gui::DrawCmd c;
  c.kind = kind;
  c.rect = rect;
  c.clip = clip;
  return c;
}

TEST_F(RendererTest, GuiDrawListOverClearColour) {
  render::Frame f = frame();
  f.clear = {0.2f, 0.1f, 0.3f, 1};
  const Rgb clear = bytes(f.clear);
  const Rect button{200, 140, 240, 80};
  gui::DrawCmd b = command(gui::DrawKind::Button, button);
  b.text = "PLAY";
  b.color = {0, 1, 1, 1};
  b.font_size = 36;
  f.gui.push_back(b);
  // A plain box clipped to its left half, a missing texture and a real one.
  f.gui.push_back(command(gui::DrawKind::Box, {20, 20, 100, 100}, {20, 20, 50, 100}));
  gui::DrawCmd missing = command(gui::DrawKind::Box, {20, 240, 100, 100});
  missing.texture = "no_such_texture";
  f.gui.push_back(missing);
  gui::DrawCmd textured = command(gui::DrawKind::Box, {500, 240, 100, 100});
  textured.texture = "split";
  f.gui.push_back(textured);

  const Picture p = shoot(f);
  ASSERT_EQ(p.width, kWidth);
  ASSERT_EQ(p.height, kHeight);

  // Outside everything drawn: the clear colour, including just past each edge of the button.
  for (auto [x, y] : std::vector<std::array<int, 2>>{
           {0, 0}, {639, 359}, {320, 10}, {196, 180}, {444, 180}, {320, 136}, {320, 224}, {100, 60}}) {
    EXPECT_TRUE(near(p.at(x, y), clear, 2)) << "at " << x << "," << y << ": " << str(p.at(x, y));
  }

  // The button: a dark box with a light border, inside its rectangle.
  const Rgb inside = p.at(212, 180);
  EXPECT_FALSE(near(inside, clear, 4)) << str(inside);
  EXPECT_LT(inside[0] + inside[1] + inside[2], clear[0] + clear[1] + clear[2]) << str(inside);
  const Rgb border = p.at(201, 180);
  EXPECT_GT(border[0] + border[1] + border[2], 3 * 150) << str(border);

  // Its text: cyan pixels, all inside the rectangle and centred on it.
  int count = 0;
  double sum_x = 0, sum_y = 0;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const Rgb c = p.at(x, y);
      if (c[0] < 40 && c[1] > 215 && c[2] > 215) {
        EXPECT_TRUE(button.contains(static_cast<float>(x), static_cast<float>(y))) << x << "," << y;
        ++count;
        sum_x += x;
        sum_y += y;
      }
    }
  }
  ASSERT_GT(count, 30);
  EXPECT_NEAR(sum_x / count, button.x + button.w / 2, 6);
  EXPECT_NEAR(sum_y / count, button.y + button.h / 2, 6);

  // The clipped box covers only the clip rectangle.
  EXPECT_FALSE(near(p.at(40, 60), clear, 4)) << str(p.at(40, 60));
  // A missing texture is a magenta checkerboard over its whole box: not a hole, not a crash,
  // and not something that passes for the real picture.
  int magenta = 0, dark = 0, outside = 0;
  for (int y = 240; y < 340; y += 2)
    for (int x = 20; x < 120; x += 2) {
      const Rgb c = p.at(x, y);
      magenta += c[0] > 180 && c[1] < 40 && c[2] > 150;
      dark += c[0] + c[1] + c[2] < 3 * 40;
    }
  for (int x : {18, 121}) outside += !near(p.at(x, 290), clear, 2);
  EXPECT_GT(magenta, 2500 / 4) << "a good part of the box is magenta";
  EXPECT_GT(dark, 2500 / 4) << "with dark squares between";
  EXPECT_EQ(outside, 0) << "and nothing past its edges";
  // The texture is stretched over its box, top row at the top.
  EXPECT_TRUE(near(p.at(550, 250), {255, 0, 0}, 8)) << str(p.at(550, 250));
  EXPECT_TRUE(near(p.at(550, 330), {0, 0, 255}, 8)) << str(p.at(550, 330));
}

// A screen label wider than the room on either side of its centre is drawn smaller, so a long
// hint on a narrow window is read whole instead of losing its ends; one that fits keeps its size.
TEST_F(RendererTest, AScreenLabelTooWideForTheScreenShrinksToFitIt) {
  const std::string long_text = "Shoot the targets before they cross the line, then reach the gate at the end";
  struct Case {
    const char* what;
    float centre_x;
    std::string text;
    bool shrinks;
  } cases[] = {
      {"a long line in the middle", 320, long_text, true},
      {"a long line off to the left", 160, long_text, true},
      {"a short line", 320, "Bullet: 100", false},
  };
  for (const Case& c : cases) {
    render::Frame f = frame();
    f.clear = {0, 0, 0, 1};
    f.screen_labels.push_back({Vec2{c.centre_x, 180}, c.text, 28, Color{1, 1, 1, 1}});
    const Picture p = shoot(f);
    int left = p.width, right = -1, top = p.height, bottom = -1;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        if (p.at(x, y)[0] > 128) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, 0) << c.what << ": drawn at all";
    const float room = 2 * std::min(c.centre_x, kWidth - c.centre_x);
    EXPECT_GT(left, 0) << c.what << ": its start is on screen";
    EXPECT_LT(right, int(c.centre_x + room / 2)) << c.what << ": and its end, on its own side of the centre";
    EXPECT_NEAR(0.5f * float(left + right), c.centre_x, 3) << c.what << ": still centred";
    // The short line's capitals stand 18 pixels tall at its size.
    if (c.shrinks) {
      EXPECT_GT(float(right - left), 0.9f * (room - 16)) << c.what << ": filling its room but for the margins";
      EXPECT_LT(bottom - top, 16) << c.what << ": drawn smaller than its own size";
    } else {
      EXPECT_GE(bottom - top, 18) << c.what << ": at its own size";
    }
  }
}

// The elements drawn in many layers (buttons in each state, logos, the joystick, pictures) are
// composed once and then drawn from the atlas: the frame that composes them and the frame that
// reuses them show the same picture, and a window that draws every layer each frame shows it to
// the rounding of a byte. So does a frame with more of them than the atlas holds, where some are
// drawn layer by layer until the atlas starts afresh.
TEST_F(RendererTest, GuiElementsFromTheAtlasLookAsDrawnLayerByLayer) {
  render::Frame menu = frame();
  menu.clear = {0.3f, 0.5f, 0.4f, 1};
  menu.shades.push_back({{0.03f, 0.035f, 0.06f, 0.88f}, 150, 60, 300, 330});
  gui::DrawCmd b = command(gui::DrawKind::Button, {20, 20, 200, 100});
  b.text = "Jugar";
  b.color = {0, 1, 1, 1};
  menu.gui.push_back(b);
  b.rect.y = 140;
  b.hovered = true;
  b.focused = true;
  b.hint = "Space";
  menu.gui.push_back(b);
  b.rect = {20, 260, 200, 100};
  b.clip = {0, 0, 120, kHeight};  // half of it clipped away
  b.held = true;
  menu.gui.push_back(b);
  gui::DrawCmd stick = command(gui::DrawKind::Box, {400, 200, 150, 150});
  stick.style = "circle";
  stick.color = {1, 1, 1, 0.25f};
  menu.gui.push_back(stick);
  stick.rect = {445.3f, 245.6f, 60, 60};  // a knob off the pixel grid
  stick.style = "knob";
  stick.color = {0.8f, 0.8f, 0.8f, 1};
  menu.gui.push_back(stick);
  gui::DrawCmd picture = command(gui::DrawKind::Box, {560, 20, 60, 60});
  picture.texture = "split";
  menu.gui.push_back(picture);
  render::ScreenLabel logo;
  logo.position = {420, 60};
  logo.text = "Duel & Horde";
  logo.size = 60;
  logo.color = {0.95f, 0.7f, 0.3f, 1};
  logo.style = render::ScreenLabel::Logo;
  menu.screen_labels.push_back(logo);
  logo.position.y = 140;
  logo.size = 30;
  logo.style = render::ScreenLabel::Outline;
  menu.screen_labels.push_back(logo);

  render::Frame crowded = frame();
  crowded.clear = {0.5f, 0.3f, 0.2f, 1};
  for (int i = 0; i < 40; ++i) {  // 40 pictures of 300 x 500 pixels: a few atlases' worth
    gui::DrawCmd big = command(gui::DrawKind::Button, {float(i % 8) * 70 - 20, float(i / 8) * 60 - 100, 300, 500});
    big.text = std::to_string(i);
    big.color = {1, 1, 0, 1};
    crowded.gui.push_back(big);
  }

  struct Case {
    const char* what;
    const render::Frame& f;
    bool all_fit;  // every element fits the atlas at once
  } cases[] = {{"a menu's elements", menu, true}, {"more than the atlas holds", crowded, false}};
  std::vector<Picture> cached;
  for (const Case& c : cases) {
    cached.push_back(shoot(c.f));
    cached.push_back(shoot(c.f));
    if (c.all_fit) {
      EXPECT_TRUE(cached.end()[-2].rgb == cached.back().rgb) << c.what << ": the atlas' picture is the composed one";
    }
  }

  WindowOptions o = options();
  o.gui_cache = false;
  ASSERT_NO_FATAL_FAILURE(reopen(o));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Picture layered = shoot(cases[i].f);
    const Rgb clear = bytes(cases[i].f.clear);
    int drawn = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) drawn += !near(layered.at(x, y), clear, 2);
    EXPECT_GT(drawn, kWidth * kHeight / 10) << cases[i].what << ": the GUI is there to compare";
    for (const Picture* p : {&cached[2 * i], &cached[2 * i + 1]}) {
      ASSERT_EQ(layered.rgb.size(), p->rgb.size());
      int worst = 0;
      for (size_t k = 0; k < layered.rgb.size(); ++k) worst = std::max(worst, std::abs(layered.rgb[k] - p->rgb[k]));
      EXPECT_LE(worst, 3) << cases[i].what << (p == &cached[2 * i] ? ", composing" : ", reusing");
    }
  }
}

// A name set in play that reaches out of the textures folder is not read from there, even where
// it leads to a good image (this one leads back to split.png): it is the placeholder.
TEST_F(RendererTest, ATextureNameWithAFolderIsDrawnAsThePlaceholder) {
  render::Frame f = frame();
  gui::DrawCmd box = command(gui::DrawKind::Box, {20, 20, 100, 100});
  box.texture = "../textures/split";
  f.gui.push_back(box);
  const Picture p = shoot(f);
  int magenta = 0;
  for (int y = 20; y < 120; y += 2)
    for (int x = 20; x < 120; x += 2) {
      const Rgb c = p.at(x, y);
      magenta += c[0] > 180 && c[1] < 40 && c[2] > 150;
    }
  EXPECT_GT(magenta, 2500 / 4) << "top: " << str(p.at(70, 30)) << ", bottom: " << str(p.at(70, 110));
}

// A camera placed and turned so a red cube should sit in the middle of the picture; getting the
// camera's axes or the inverse of its rotation wrong shows sky there instead.
TEST_F(RendererTest, CameraSeesCubeAheadAndSkyAround) {
  struct Case {
    const char* name;
    Vec3 camera;
    Quat rotation;
  };
  const Case cases[] = {
      {"looking along +z", {0, 0, -10}, Quat(1, 0, 0, 0)},
      {"turned to +x", {-10, 0, 0}, glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0))},
      {"looking down", {0, 10, 0}, glm::angleAxis(glm::radians(90.0f), Vec3(1, 0, 0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    render::Frame f = frame();
    f.has_camera = true;
    f.camera.position = c.camera;
    f.camera.rotation = c.rotation;
    render::MeshInstance cube;
    cube.model = glm::scale(Mat4(1), Vec3(2));
    cube.color = {1, 0, 0, 1};
    f.meshes.push_back(cube);

    const Picture p = shoot(f);
    ASSERT_EQ(p.width, kWidth);
    const Rgb centre = p.at(kWidth / 2, kHeight / 2);
    EXPECT_GT(centre[0], 60) << str(centre);
    EXPECT_GT(centre[0], 2 * centre[1] + 20) << str(centre);
    EXPECT_GT(centre[0], 2 * centre[2] + 20) << str(centre);
    // Everywhere away from the cube is sky: between its bottom and top colours, bluish.
    const Rgb top = bytes(f.sky_top), bottom = bytes(f.sky_bottom);
    for (auto [x, y] : std::vector<std::array<int, 2>>{{5, 5}, {634, 5}, {5, 354}, {634, 354}, {5, 180}}) {
      const Rgb s = p.at(x, y);
      for (int i = 0; i < 3; ++i) {
        EXPECT_GE(s[i], std::min(top[i], bottom[i]) - 2) << x << "," << y << " " << str(s);
        EXPECT_LE(s[i], std::max(top[i], bottom[i]) + 2) << x << "," << y << " " << str(s);
      }
      EXPECT_GT(s[2], s[0]) << x << "," << y << " " << str(s);
    }
  }

  // Level camera: the sky turns from the bottom colour at the horizon to the top colour above,
  // and a cube to the camera's right lands on the right of the picture.
  render::Frame f = frame();
  f.has_camera = true;
  f.camera.position = {0, 0, -10};
  render::MeshInstance green;
  green.model = glm::translate(Mat4(1), Vec3(3, 0, 0));
  green.color = {0, 1, 0, 1};
  green.emissive = true;
  f.meshes.push_back(green);
  Vec2 at;
  ASSERT_TRUE(project_to_screen(f.camera, kWidth, kHeight, Vec3(3, 0, 0), &at));
  EXPECT_GT(at.x, kWidth / 2 + 60);
  EXPECT_NEAR(at.y, kHeight / 2, 1);
  const Picture p = shoot(f);
  ASSERT_EQ(p.width, kWidth);
  EXPECT_TRUE(near(p.at(static_cast<int>(at.x), static_cast<int>(at.y)), {0, 255, 0}, 10))
      << str(p.at(static_cast<int>(at.x), static_cast<int>(at.y)));
  EXPECT_TRUE(near(p.at(5, kHeight / 2), bytes(f.sky_bottom), 3)) << str(p.at(5, kHeight / 2));
  const Rgb high = p.at(5, 2), top = bytes(f.sky_top), bottom = bytes(f.sky_bottom);
  EXPECT_LT(std::abs(high[0] - top[0]), std::abs(high[0] - bottom[0])) << str(high);
}

}  // namespace
}  // namespace dh::engine

namespace dh::engine {
namespace {

// Culling keeps what reaches into the picture and drops only what cannot be seen.
TEST_F(RendererTest, AMeshReachingIntoThePictureIsDrawnWhereverItsCentreIs) {
  render::Frame f = frame();
  f.has_camera = true;
  f.camera.position = {0, 2, 0};  // looking along +z
  f.fog_start = 60;
  f.fog_end = 220;
  // A road 400 units long whose centre is 150 units behind the camera: its near end still
  // fills the bottom of the picture.
  render::MeshInstance road;
  road.model = glm::translate(Mat4(1), Vec3(0, 0, -150)) * glm::scale(Mat4(1), Vec3(20, 0.2f, 400));
  road.color = {1, 0, 0, 1};
  f.meshes.push_back(road);
  // A cube right behind the camera and one past the end of the fog: neither shows.
  render::MeshInstance behind, beyond;
  behind.model = glm::translate(Mat4(1), Vec3(0, 2, -5));
  behind.color = {0, 1, 0, 1};
  beyond.model = glm::translate(Mat4(1), Vec3(0, 2, 300)) * glm::scale(Mat4(1), Vec3(30));
  beyond.color = {0, 1, 0, 1};
  f.meshes.push_back(behind);
  f.meshes.push_back(beyond);
  const Picture p = shoot(f);
  const Rgb low = p.at(kWidth / 2, kHeight - 5);
  EXPECT_GT(low[0], 2 * low[1] + 20) << "the road: " << str(low);
  int green = 0;
  for (int y = 0; y < kHeight; y += 4)
    for (int x = 0; x < kWidth; x += 4) {
      const Rgb c = p.at(x, y);
      green += c[1] > c[0] + 40 && c[1] > c[2] + 40;
    }
  EXPECT_EQ(green, 0);
}

// Fog follows each pixel's depth, not its triangle's corners: one floor face 400 units across
// is clear under the camera and the fog's own colour far ahead, whichever way the camera turns.
TEST_F(RendererTest, FogGrowsWithDepthAcrossOneLargeFace) {
  for (const float yaw : {0.0f, 90.0f}) {
    SCOPED_TRACE(yaw);
    render::Frame f = frame();
    f.has_camera = true;
    f.camera.position = {0, 2, 0};
    f.camera.rotation = glm::angleAxis(glm::radians(yaw), Vec3(0, 1, 0)) *
                        glm::angleAxis(glm::radians(10.0f), Vec3(1, 0, 0));  // a little down
    f.fog_start = 5;
    f.fog_end = 30;
    f.fog = {0, 0, 1};
    render::MeshInstance floor;
    floor.model = glm::scale(Mat4(1), Vec3(200, 0.1f, 200));
    floor.color = {1, 0, 0, 1};
    floor.emissive = true;  // its own colour wherever the fog leaves it
    f.meshes.push_back(floor);
    const Picture p = shoot(f);
    // The bottom row sees the floor about 4 units ahead, before the fog starts.
    EXPECT_TRUE(near(p.at(kWidth / 2, kHeight - 2), {255, 0, 0}, 8)) << str(p.at(kWidth / 2, kHeight - 2));
    // 60 units ahead, just under the horizon, it lies past the fog's end.
    const Vec3 ahead = glm::angleAxis(glm::radians(yaw), Vec3(0, 1, 0)) * Vec3(0, 0, 60);
    Vec2 at;
    ASSERT_TRUE(project_to_screen(f.camera, kWidth, kHeight, Vec3(ahead.x, 0, ahead.z), &at));
    const Rgb far = p.at(kWidth / 2, static_cast<int>(at.y));
    EXPECT_TRUE(near(far, {0, 0, 255}, 8)) << str(far);
  }
}

}  // namespace
}  // namespace dh::engine

namespace dh::engine {
namespace {

// The sky is drawn only above the horizon: below it the screen keeps the clear colour, which
// is the sky's own bottom colour.
TEST(SkyCorners, CoverTheScreenAboveTheHorizonOnly) {
  struct Case {
    const char* name;
    Quat rotation;
    int corners;  // 0: no sky on screen
    float area;   // of the screen's 4 square units
  };
  const Quat level(1, 0, 0, 0);
  const Case cases[] = {
      {"level", level, 6, 2.0f},
      {"rolled by a shake", glm::angleAxis(glm::radians(20.0f), Vec3(0, 0, 1)), 6, 2.0f},
      {"looking up", glm::angleAxis(glm::radians(-89.0f), Vec3(1, 0, 0)), 6, 4.0f},
      {"looking down", glm::angleAxis(glm::radians(89.0f), Vec3(1, 0, 0)), 0, 0.0f},
      {"down a little", glm::angleAxis(glm::radians(15.0f), Vec3(1, 0, 0)), 6, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    render::CameraView cam;
    cam.rotation = c.rotation;
    const Mat4 view_proj = projection_matrix(cam, 16.0f / 9.0f) * view_matrix(cam);
    const Mat4 inverse = glm::inverse(view_proj * glm::translate(Mat4(1), cam.position));
    float out[18];
    const int n = sky_corners(inverse, out);
    EXPECT_EQ(n, c.corners);
    float area = 0;
    for (int t = 0; t + 2 < n; t += 3) {
      const Vec2 a(out[t * 2], out[t * 2 + 1]), b(out[t * 2 + 2], out[t * 2 + 3]), d(out[t * 2 + 4], out[t * 2 + 5]);
      area += 0.5f * std::abs((b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y));
    }
    for (int i = 0; i < n; ++i) {
      EXPECT_LE(std::abs(out[i * 2]), 1.0f + 1e-5f);
      EXPECT_LE(std::abs(out[i * 2 + 1]), 1.0f + 1e-5f);
      // Every corner looks up at the sky or lies on the horizon.
      EXPECT_GE((inverse * Vec4(out[i * 2], out[i * 2 + 1], 1, 1)).y, -1e-4f);
    }
    if (c.area >= 0)
      EXPECT_NEAR(area, c.area, 1e-3f);
    else
      EXPECT_TRUE(area > 0 && area < 2.0f) << area;
  }
}

}  // namespace
}  // namespace dh::engine

namespace dh::engine {
namespace {

// A model of one rigid part, its vertices given by place and normal.
std::shared_ptr<const Model> figure_of(const std::vector<std::pair<Vec3, Vec3>>& corners,
                                       const std::vector<uint32_t>& indices) {
  auto m = std::make_shared<Model>();
  m->nodes.push_back(ModelNode{"figure"});
  m->palette_nodes = {0};
  m->palette_offsets = {Mat4(1)};
  for (const auto& [p, n] : corners) {
    ModelVertex v;
    std::memcpy(v.position, &p.x, sizeof v.position);
    std::memcpy(v.normal, &n.x, sizeof v.normal);
    m->vertices.push_back(v);
    m->bounds_min = glm::min(m->bounds_min, p);
    m->bounds_max = glm::max(m->bounds_max, p);
  }
  m->indices = indices;
  m->parts.push_back(ModelPart{"figure", 0, uint32_t(indices.size()), m->bounds_min, m->bounds_max});
  return m;
}

// Back faces of closed parts are culled, so what a figure shows must be its front, however it
// is placed; an open sheet still shows from behind.
TEST_F(RendererTest, AFigureShowsTheFrontOfItsClosedPartsAndBothSidesOfItsSheets) {
  std::vector<std::pair<Vec3, Vec3>> cube_corners;
  std::vector<uint32_t> cube_indices;
  ::test::add_cube(Vec3(0), 1, cube_corners, cube_indices);
  const auto cube = figure_of(cube_corners, cube_indices);
  // Its front faces +z, away from the camera.
  const auto sheet =
      figure_of({{{-1, -1, 0}, {0, 0, 1}}, {{1, -1, 0}, {0, 0, 1}}, {{1, 1, 0}, {0, 0, 1}}, {{-1, 1, 0}, {0, 0, 1}}},
                {0, 1, 2, 0, 2, 3});
  const Mat4 ahead = glm::translate(Mat4(1), Vec3(0, 0, 6));
  const struct {
    const char* name;
    std::shared_ptr<const Model> model;
    Mat4 world;
    bool lit;  // the face toward the camera faces the light; the one behind does not
  } cases[] = {
      {"a cube", cube, ahead, true},
      {"a cube mirrored", cube, ahead * glm::scale(Mat4(1), Vec3(-1, 1, 1)), true},
      {"a cube turned and mirrored twice", cube, ahead * glm::scale(Mat4(1), Vec3(-1, -1, 1)), true},
      {"a sheet from behind", sheet, ahead, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    render::Frame f = frame();
    f.has_camera = true;
    f.camera.position = {0, 0, 0};
    f.light_direction = {0, 0, 1};  // from the camera, onto the faces turned to it
    f.ambient = {0.2f, 0.2f, 0.2f, 1};
    f.joints = {Mat4(1)};
    render::SkinnedInstance s;
    s.model = c.model;
    s.world = c.world;
    f.skinned.push_back(s);
    const Rgb centre = shoot(f).at(kWidth / 2, kHeight / 2);
    if (c.lit)
      EXPECT_TRUE(near(centre, {247, 247, 247}, 8)) << str(centre);
    else
      EXPECT_TRUE(near(centre, {43, 43, 43}, 8)) << str(centre);
  }
}

// A frame whose camera, light, fog, sky and solid meshes are the last frame's starts from the
// copy of them kept from it; any change to one of them draws them again. Every picture is the
// one drawn from scratch, to the byte, through a run of frames that changes one thing at a time,
// with a figure, its shadow and a see-through mesh moving over the background all along.
TEST_F(RendererTest, AStillBackgroundIsCopiedFromTheLastFrameAndRedrawnWhenItChanges) {
  std::vector<std::pair<Vec3, Vec3>> cube_corners;
  std::vector<uint32_t> cube_indices;
  ::test::add_cube(Vec3(0), 0.5f, cube_corners, cube_indices);
  render::SkinnedInstance figure;
  figure.model = figure_of(cube_corners, cube_indices);
  render::Frame f = frame();
  f.joints = {Mat4(1)};
  f.has_camera = true;
  f.camera.position = {0, 4, -12};
  f.camera.rotation = glm::angleAxis(glm::radians(15.0f), Vec3(1, 0, 0));
  render::MeshInstance floor;
  floor.model = glm::scale(glm::translate(Mat4(1), Vec3(0, -0.5f, 0)), Vec3(30, 1, 30));
  floor.color = {0.6f, 0.55f, 0.5f, 1};
  floor.material = 3;
  render::MeshInstance box;
  box.model = glm::translate(Mat4(1), Vec3(-2, 1, 2));
  box.color = {0.2f, 0.5f, 0.9f, 1};
  render::MeshInstance glass;
  glass.color = {1, 1, 0, 0.5f};
  f.meshes = {floor, box, glass};

  struct Step {
    const char* what;
    std::function<void(render::Frame&)> change;
    bool kept;  // drawn from the last frame's copy
  };
  const auto nothing = [](render::Frame&) {};
  const std::vector<Step> steps = {
      {"the first frame", nothing, false},
      {"the same again: drawn, and kept from here on", nothing, false},
      {"the same again", nothing, true},
      {"a see-through mesh moving", [](render::Frame& g) { g.meshes[2].model[3].x += 0.5f; }, true},
      {"the camera moving", [](render::Frame& g) { g.camera.position.x += 0.01f; }, false},
      {"the camera still again: kept", nothing, false},
      {"still", nothing, true},
      {"a solid mesh's colour", [](render::Frame& g) { g.meshes[1].color.g = 0.6f; }, false},
      {"a solid mesh's place", [](render::Frame& g) { g.meshes[1].model[3].z += 0.1f; }, false},
      {"a solid mesh more",
       [](render::Frame& g) {
         g.meshes.push_back(g.meshes[1]);
         g.meshes.back().model[3].x = 2;
       },
       false},
      {"the sky", [](render::Frame& g) { g.sky_top.b = 0.7f; }, false},
      {"the fog", [](render::Frame& g) { g.fog_end = 40; }, false},
      {"the light", [](render::Frame& g) { g.light_direction.x = 0.2f; }, false},
      {"the turn of the camera", [](render::Frame& g) { g.camera.fov_degrees = 50; }, false},
      {"still at last", nothing, false},
      {"still", nothing, true},
  };

  std::vector<Picture> kept_run, drawn_run;
  for (bool cache : {true, false}) {
    WindowOptions o = options();
    o.background_cache = cache;
    ASSERT_NO_FATAL_FAILURE(reopen(o));
    render::Frame g = f;
    for (size_t i = 0; i < steps.size(); ++i) {
      steps[i].change(g);
      // A figure walks along the floor every frame, its shadow under it: where it stood, the
      // shadow and the glass must show again.
      const Vec3 at(float(i) * 0.4f - 3, 0, 0);
      figure.world = glm::translate(Mat4(1), at + Vec3(0, 0.5f, 0));
      g.skinned = {figure};
      g.shadows = {{at, 1.0f, 0.6f}};
      (cache ? kept_run : drawn_run).push_back(shoot(g));
      if (cache) {
        EXPECT_EQ(window_->draw_stats().background_kept, steps[i].kept) << steps[i].what;
      }
    }
  }
  for (size_t i = 0; i < steps.size(); ++i)
    EXPECT_TRUE(kept_run[i].rgb == drawn_run[i].rgb) << steps[i].what << ": the picture drawn from scratch";
  EXPECT_FALSE(kept_run[2].rgb == kept_run[4].rgb) << "the shadow and the glass moved in the picture";
}

// Asphalt is read at its nearest texel, the arena's tiles and the wall's bricks blended from
// four. Seen from a few centimetres, a texel covers dozens of pixels: across asphalt the colour
// only changes from one flat run to the next, while across a tile's grout or a brick's mortar it
// ramps a little every pixel or two. The asphalt goes first, so the surfaces drawn after it show
// that their way of reading was put back.
TEST_F(RendererTest, AsphaltIsReadAtItsNearestTexelAndTheOtherSurfacesBlended) {
  struct Case {
    const char* what;
    int material;
    bool nearest;
  };
  const Case cases[] = {{"asphalt", 1, true}, {"the arena's tiles", 3, false}, {"the wall's bricks", 4, false}};
  for (const Case& c : cases) {
    render::Frame f = frame();
    f.has_camera = true;
    // Straight down onto a line of grout or mortar (they run along the texture's edges), from
    // beside the one across it.
    f.camera.position = {0, 0.06f, 0.1f};
    f.camera.rotation = glm::angleAxis(glm::radians(90.0f), Vec3(1, 0, 0));
    f.camera.near_plane = 0.01f;
    render::MeshInstance ground;
    ground.model = glm::scale(glm::translate(Mat4(1), Vec3(0, -0.5f, 0)), Vec3(8, 1, 8));
    ground.color = {0.6f, 0.6f, 0.6f, 1};
    ground.material = c.material;
    f.meshes = {ground};
    const Picture p = shoot(f);
    ASSERT_EQ(p.width, kWidth);
    // The shortest run of one colour between two changes along the middle row.
    std::vector<int> changes;
    for (int x = 1; x < p.width; ++x)
      if (!(p.at(x, p.height / 2) == p.at(x - 1, p.height / 2))) changes.push_back(x);
    ASSERT_GE(changes.size(), 3u) << c.what << ": the surface shows";
    int shortest = p.width;
    for (size_t i = 1; i < changes.size(); ++i) shortest = std::min(shortest, changes[i] - changes[i - 1]);
    if (c.nearest)
      EXPECT_GT(shortest, 30) << c.what << ": a flat run a texel";
    else
      EXPECT_LT(shortest, 8) << c.what << ": blended between texels";
  }
}

}  // namespace
}  // namespace dh::engine
