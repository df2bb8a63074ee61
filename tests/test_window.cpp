// The windowed game's input and window rules, headless: SDL events pushed into SDL's own queue
// go through the window's event translation into the game's touches; the developer overlay
// keeps its clicks; the pointer lock can always be taken back; frame pacing and window sizes.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/ads/browser.h"
#include "engine/controls/joystick_system.h"
#include "engine/devtools/overlay.h"
#include "engine/render/renderer.h"
#include "engine/window/gl_window.h"
#include "engine/window/input_state.h"
#include "engine/window/window_input.h"
#include "platform/audio.h"
#include "state/state.h"
#include "support.h"

namespace {

namespace en = dh::engine;
using dh::Vec2;
using dh::input::Phase;

// SDL's event queue without a video device.
struct Events {
  Events() { ok = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0; }
  ~Events() {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (ok) SDL_QuitSubSystem(SDL_INIT_EVENTS);
  }
  bool ok = false;
};

void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

void finger(Uint32 type, SDL_FingerID id, float fx, float fy, SDL_TouchID device = 7) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = device;
  e.tfinger.fingerId = id;
  e.tfinger.x = fx;
  e.tfinger.y = fy;
  push(e);
}

void mouse_button(Uint32 type, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  e.button.which = which;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  push(e);
}

void mouse_motion(int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.which = which;
  e.motion.x = x;
  e.motion.y = y;
  push(e);
}

void key(Uint32 type, SDL_Keycode k) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = k;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  push(e);
}

void window_event(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  push(e);
}

// The window's path from SDL's queue to the game's touches, one frame per call.
struct TouchScreen {
  en::EventTranslator events;
  en::TouchRouter router;
  dh::engine::InputState input;
  en::PollTarget target{0, 1000, 500, Vec2(1), false};
  std::function<bool(Vec2)> overlay;
  void frame(bool paused = false) {
    input.begin_frame();
    en::WindowInput in;
    events.poll(target, in);
    router.receive(in.touches, paused, overlay);
    if (!paused) router.deliver(input, target.height);
  }
  const dh::input::Touch* touch(int id) const { return input.find_touch(id); }
};

TEST(Fingers, SeveralFingersAreTouchesNumberedAsAPhoneNumbersThem) {
  Events sdl;
  ASSERT_TRUE(sdl.ok) << SDL_GetError();
  TouchScreen s;
  // Two fingers at once: the first is touch 0, the second touch 1, at their pixels, y up.
  finger(SDL_FINGERDOWN, 41, 0.25f, 0.2f);
  finger(SDL_FINGERDOWN, 42, 0.75f, 0.6f);
  s.frame();
  ASSERT_EQ(s.input.touches().size(), 2u);
  ASSERT_TRUE(s.touch(0) && s.touch(1));
  EXPECT_EQ(s.touch(0)->phase, Phase::Began);
  EXPECT_EQ(s.touch(0)->position, Vec2(250, 400)) << "500 - 0.2 * 500: y grows upward";
  EXPECT_EQ(s.touch(1)->position, Vec2(750, 200));
  EXPECT_EQ(s.input.pointer_position(), Vec2(250, 400)) << "the pointer follows touch 0";

  // The second moves while the first stays.
  finger(SDL_FINGERMOTION, 42, 0.8f, 0.6f);
  s.frame();
  EXPECT_EQ(s.touch(0)->phase, Phase::Stationary);
  EXPECT_EQ(s.touch(1)->phase, Phase::Moved);
  EXPECT_EQ(s.touch(1)->delta, Vec2(50, 0));

  // The first lifts; a new finger takes the lowest free number, 0, while 1 is still down.
  finger(SDL_FINGERUP, 41, 0.25f, 0.2f);
  s.frame();
  EXPECT_EQ(s.touch(0)->phase, Phase::Ended);
  finger(SDL_FINGERDOWN, 43, 0.5f, 0.5f);
  s.frame();
  ASSERT_TRUE(s.touch(0));
  EXPECT_EQ(s.touch(0)->phase, Phase::Began);
  EXPECT_EQ(s.touch(0)->position, Vec2(500, 250));
  EXPECT_EQ(s.touch(1)->phase, Phase::Stationary);
  EXPECT_EQ(s.events.fingers_down(), 2u);
}

TEST(Fingers, TheMouseIsTouchZeroOnlyWhileNoFingerIsDown) {
  Events sdl;
  ASSERT_TRUE(sdl.ok) << SDL_GetError();
  TouchScreen s;
  finger(SDL_FINGERDOWN, 1, 0.1f, 0.1f);
  s.frame();
  // A mouse press while a finger is down is not a touch, nor is the mouse SDL makes of a
  // finger (it would count every finger twice).
  mouse_button(SDL_MOUSEBUTTONDOWN, 600, 100);
  mouse_button(SDL_MOUSEBUTTONDOWN, 100, 50, SDL_TOUCH_MOUSEID);
  s.frame();
  EXPECT_EQ(s.input.touches().size(), 1u);
  EXPECT_EQ(s.touch(0)->position, Vec2(100, 450)) << "touch 0 is still the finger";
  mouse_button(SDL_MOUSEBUTTONUP, 600, 100);
  finger(SDL_FINGERUP, 1, 0.1f, 0.1f);
  s.frame();
  s.frame();
  EXPECT_TRUE(s.input.touches().empty());

  // No finger down: the left button is touch 0, and SDL's mouse-made finger is not a finger.
  mouse_button(SDL_MOUSEBUTTONDOWN, 300, 100);
  finger(SDL_FINGERDOWN, 9, 0.3f, 0.2f, SDL_MOUSE_TOUCHID);
  s.frame();
  ASSERT_EQ(s.input.touches().size(), 1u);
  EXPECT_EQ(s.touch(0)->position, Vec2(300, 400));
  // A finger while the mouse holds touch 0 is touch 1.
  finger(SDL_FINGERDOWN, 2, 0.9f, 0.9f);
  mouse_motion(320, 100);
  s.frame();
  ASSERT_TRUE(s.touch(1));
  EXPECT_EQ(s.touch(1)->phase, Phase::Began);
  EXPECT_EQ(s.touch(0)->phase, Phase::Moved);
}

TEST(Fingers, ATapWithinOneFrameIsSeenHeldForAFrameThenLifted) {
  Events sdl;
  ASSERT_TRUE(sdl.ok) << SDL_GetError();
  for (bool with_finger : {false, true}) {
    SCOPED_TRACE(with_finger ? "finger" : "mouse");
    TouchScreen s;
    if (with_finger) {
      finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f);
      finger(SDL_FINGERUP, 5, 0.5f, 0.5f);
    } else {
      mouse_button(SDL_MOUSEBUTTONDOWN, 500, 250);
      mouse_button(SDL_MOUSEBUTTONUP, 500, 250);
    }
    s.frame();
    ASSERT_TRUE(s.touch(0));
    EXPECT_EQ(s.touch(0)->phase, Phase::Began);
    s.frame();
    ASSERT_TRUE(s.touch(0));
    EXPECT_EQ(s.touch(0)->phase, Phase::Ended);
    s.frame();
    EXPECT_EQ(s.touch(0), nullptr);
  }
}

TEST(Fingers, LosingTheFocusCancelsEveryTouchAndLetsEveryKeyGo) {
  Events sdl;
  ASSERT_TRUE(sdl.ok) << SDL_GetError();
  TouchScreen s;
  finger(SDL_FINGERDOWN, 1, 0.1f, 0.1f);
  key(SDL_KEYDOWN, SDLK_w);
  s.frame();
  window_event(SDL_WINDOWEVENT_FOCUS_LOST);
  en::WindowInput in;
  s.input.begin_frame();
  s.events.poll(s.target, in);
  EXPECT_TRUE(in.focus_lost);
  ASSERT_EQ(in.touches.size(), 1u);
  EXPECT_EQ(in.touches[0].phase, Phase::Cancelled) << "no click: another window took the touch";
  EXPECT_EQ(in.keys_released, std::vector<std::string>{"w"});
  EXPECT_TRUE(in.keys_down.empty());
}

TEST(Fingers, ATouchThatBeginsOnTheOverlayOrWhilePausedNeverReachesTheGame) {
  Events sdl;
  ASSERT_TRUE(sdl.ok) << SDL_GetError();
  TouchScreen s;
  s.overlay = [](Vec2 p) { return p.x < 200; };  // a window down the left side
  // The very first click on the overlay, and the drag that follows it into the game.
  mouse_button(SDL_MOUSEBUTTONDOWN, 100, 100);
  s.frame();
  mouse_motion(600, 100);
  s.frame();
  mouse_button(SDL_MOUSEBUTTONUP, 600, 100);
  s.frame();
  EXPECT_TRUE(s.input.touches().empty());
  EXPECT_TRUE(s.router.withheld().empty()) << "forgotten once it ended";
  // A finger beside it is the game's.
  finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f);
  s.frame();
  EXPECT_EQ(s.input.touches().size(), 1u);
  finger(SDL_FINGERUP, 3, 0.5f, 0.5f);
  s.frame();
  // Paused: a touch that begins is kept from the game even after it resumes.
  finger(SDL_FINGERDOWN, 4, 0.5f, 0.5f);
  s.frame(/*paused=*/true);
  s.frame();
  finger(SDL_FINGERMOTION, 4, 0.6f, 0.5f);
  s.frame();
  EXPECT_TRUE(s.input.touches().empty());
}

// ------------------------------------------------------------------ the windowed runtime

// The real game at 1280 x 720 in a hidden window that reads pushed SDL events as a shown one.
struct WindowedGame {
  test::Game g{1280, 720, 0};
  std::string why;
  bool ok = false;
  WindowedGame() {
    ok = g.rt->open_window(&why) && g.rt->open_overlay();
    if (ok) g.rt->read_hidden_window_input(true);
  }
  ~WindowedGame() { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }
  void click(const dh::Rect& r) {
    const int x = int(r.x + r.w / 2), y = int(r.y + r.h / 2);
    mouse_motion(x, y);
    mouse_button(SDL_MOUSEBUTTONDOWN, x, y);
    g.step();
    mouse_button(SDL_MOUSEBUTTONUP, x, y);
    g.step(2);
  }
};

TEST(OverlayClicks, TheFirstClickOnAnOverlayWindowDoesNotPressTheButtonUnderIt) {
  WindowedGame wg;
  if (!wg.ok) GTEST_SKIP() << "no OpenGL context here: " << wg.why;
  wg.g.step(2);
  const dh::Rect salir = wg.g.button("Salir");
  const auto state = en::overlay_docking(1280, 720)[en::kState];
  ASSERT_TRUE(state.contains(salir.x + salir.w / 2, salir.y + salir.h / 2)) << "the State window lies over Salir";

  // The overlay just opened, then drawn: both before and after its windows were first drawn.
  for (int drawn_frames : {0, 2}) {
    wg.g.rt->overlay()->set_visible(true);
    wg.g.step(drawn_frames);
    wg.click(salir);
    EXPECT_FALSE(wg.g.world().quit_requested()) << "after " << drawn_frames << " frames with the overlay";
    EXPECT_TRUE(wg.g.world().input().touches().empty());
  }
  // The same click with the overlay closed is the game's.
  wg.g.rt->overlay()->set_visible(false);
  wg.g.step();
  wg.click(salir);
  EXPECT_TRUE(wg.g.world().quit_requested());
}

TEST(OverlayClicks, TheDockedWindowsFitTheSmallestWindowAndDoNotOverlap) {
  for (auto [w, h] :
       {std::pair{float(en::kMinWindowWidth), float(en::kMinWindowHeight)}, {1280.0f, 720.0f}, {1920.0f, 1080.0f}}) {
    SCOPED_TRACE(std::to_string(int(w)) + "x" + std::to_string(int(h)));
    const auto r = en::overlay_docking(w, h);
    for (size_t i = 0; i < r.size(); ++i) {
      EXPECT_GE(r[i].x, 0);
      EXPECT_GE(r[i].y, 0);
      EXPECT_LE(r[i].x + r[i].w, w) << "pane " << i;
      EXPECT_LE(r[i].y + r[i].h, h) << "pane " << i;
      for (size_t j = i + 1; j < r.size(); ++j) {
        const bool apart = r[i].x + r[i].w <= r[j].x || r[j].x + r[j].w <= r[i].x || r[i].y + r[i].h <= r[j].y ||
                           r[j].y + r[j].h <= r[i].y;
        EXPECT_TRUE(apart) << "panes " << i << " and " << j;
      }
    }
    EXPECT_GT(r[en::kObjects].x - (r[en::kState].x + r[en::kState].w), 150) << "the game keeps the middle";
  }
}

TEST(PointerLock, TheGameLocksThePointerAndEscapeFocusOrTheOverlayAlwaysLetItGo) {
  WindowedGame wg;
  if (!wg.ok) GTEST_SKIP() << "no OpenGL context here: " << wg.why;
  en::Window& win = *wg.g.rt->window();
  dh::engine::World& w = wg.g.world();
  // A play scene with no menu (Escape does not quit there) whose camera locks the pointer.
  auto enter = [&](const char* file) {
    w.load_scene_json({{"objects", nlohmann::json::array()}}, file);
    w.cursor_locked = true;
    wg.g.step();
  };
  enter("play.json");
  EXPECT_TRUE(win.pointer_locked());
  // Locked, the mouse still touches where it points (y up), so it can press the controls.
  mouse_button(SDL_MOUSEBUTTONDOWN, 10, 10);
  wg.g.step();
  ASSERT_TRUE(w.input().find_touch(0));
  EXPECT_EQ(w.input().find_touch(0)->position, Vec2(10, 710));
  mouse_button(SDL_MOUSEBUTTONUP, 10, 10);
  wg.g.step(2);

  // The overlay holds it free while open and gives it back when it closes.
  key(SDL_KEYDOWN, SDLK_F1);
  wg.g.step();
  EXPECT_FALSE(win.pointer_locked());
  key(SDL_KEYDOWN, SDLK_F1);
  wg.g.step();
  EXPECT_TRUE(win.pointer_locked());

  // Escape or another window taking the focus let it go for the rest of the scene: the mouse
  // then touches where it points (the on-screen controls work), and clicks don't take it back.
  for (auto release : {std::function<void()>([] { key(SDL_KEYDOWN, SDLK_ESCAPE); }),
                       std::function<void()>([] { window_event(SDL_WINDOWEVENT_FOCUS_LOST); })}) {
    release();
    wg.g.step();
    EXPECT_FALSE(win.pointer_locked());
    EXPECT_TRUE(w.cursor_locked) << "the game still asks for it";
    mouse_button(SDL_MOUSEBUTTONDOWN, 100, 200);
    wg.g.step();
    ASSERT_TRUE(w.input().find_touch(0));
    EXPECT_EQ(w.input().find_touch(0)->position, Vec2(100, 520));
    mouse_button(SDL_MOUSEBUTTONUP, 100, 200);
    wg.g.step(2);
    EXPECT_FALSE(win.pointer_locked());
    enter("next.json");  // the next scene that asks locks it again
    EXPECT_TRUE(win.pointer_locked());
  }
  // A scene that does not ask (a menu after the level) starts with the pointer free.
  w.load_scene(0);
  EXPECT_FALSE(w.cursor_locked);
  wg.g.step();
  EXPECT_FALSE(win.pointer_locked());
}

// In the horde level, whose camera locks the pointer, mouse clicks press the on-screen controls
// where they are drawn: two clicks on Shoot fire two shots.
TEST(PointerLock, LockedClicksPressTheHordeControls) {
  WindowedGame wg;
  if (!wg.ok) GTEST_SKIP() << "no OpenGL context here: " << wg.why;
  dh::engine::World& w = wg.g.world();
  w.load_scene(2);
  wg.g.step(2);
  ASSERT_TRUE(wg.g.rt->window()->pointer_locked());
  std::optional<dh::Rect> shoot;
  for (auto& d : w.gui().last_list())
    if (d.kind == dh::gui::DrawKind::Button && d.text == "Shoot") shoot = d.rect;
  ASSERT_TRUE(shoot);
  wg.click(*shoot);
  wg.click(*shoot);
  EXPECT_EQ(state::controlador.balas, 98);
}

TEST(PointerLock, WithTheMouseAloneTheLeftButtonHoldsTheStickWhileTheRightOneShoots) {
  WindowedGame wg;
  if (!wg.ok) GTEST_SKIP() << "no OpenGL context here: " << wg.why;
  dh::engine::World& w = wg.g.world();
  w.load_scene(2);
  wg.g.step(2);
  // The stick's rest point is 200 pixels in from the bottom-left corner.
  mouse_motion(200, 520);
  mouse_button(SDL_MOUSEBUTTONDOWN, 200, 520);
  wg.g.step();
  mouse_motion(200, 400);
  wg.g.step();
  const dh::Joystick* stick = dh::Joystick::first();
  ASSERT_TRUE(stick);
  EXPECT_GT(stick->value().y, 0) << "the left button drags the stick up";
  for (int shot = 0; shot < 2; ++shot) {
    mouse_button(SDL_MOUSEBUTTONDOWN, 200, 400, 0, SDL_BUTTON_RIGHT);
    wg.g.step();
    mouse_button(SDL_MOUSEBUTTONUP, 200, 400, 0, SDL_BUTTON_RIGHT);
    wg.g.step(2);
  }
  EXPECT_EQ(state::controlador.balas, 98) << "each right click is a shot";
  EXPECT_GT(stick->value().y, 0) << "and the stick stays held";
  mouse_button(SDL_MOUSEBUTTONUP, 200, 400);
  wg.g.step();
  EXPECT_EQ(stick->value(), (Vec2{0, 0}));
}

// ------------------------------------------------------------------ pacing and sizes

TEST(FramePacing, FramesStartAtMostMaxFpsTimesASecondAndLateOnesAreNotMadeUp) {
  en::FramePacer p;
  p.set_max_fps(50);  // 20 ms a frame
  EXPECT_EQ(p.wait_after_frame(1.000), 0) << "the first frame sets the beat";
  EXPECT_NEAR(p.wait_after_frame(1.002), 0.018, 1e-9) << "a 2 ms frame waits out the rest";
  EXPECT_NEAR(p.wait_after_frame(1.025), 0.015, 1e-9) << "it started at 1.020";
  EXPECT_EQ(p.wait_after_frame(1.090), 0) << "a 50 ms frame starts the next at once";
  EXPECT_NEAR(p.wait_after_frame(1.092), 0.018, 1e-9) << "and the beat starts over from it";
  p.set_max_fps(0);
  EXPECT_EQ(p.wait_after_frame(1.093), 0) << "0: no cap";
}

TEST(WindowSize, AWindowIsNeverSmallerThanTheMenusNorLargerThanTheScreen) {
  struct Case {
    int want_w, want_h, usable_w, usable_h, w, h;
  };
  const int mw = en::kMinWindowWidth, mh = en::kMinWindowHeight;
  for (const Case& c : {Case{1280, 720, 1920, 1050, 1280, 720}, Case{640, 480, 1920, 1050, mw, mh},
                        Case{3000, 2000, 1920, 1050, 1920, 1050}, Case{1280, 720, 0, 0, 1280, 720},
                        Case{1280, 720, 1024, 600, 1024, 600}}) {
    const auto [w, h] = en::fit_window_size(c.want_w, c.want_h, mw, mh, c.usable_w, c.usable_h);
    EXPECT_EQ(w, c.w) << c.want_w << "x" << c.want_h << " on " << c.usable_w << "x" << c.usable_h;
    EXPECT_EQ(h, c.h) << c.want_w << "x" << c.want_h << " on " << c.usable_w << "x" << c.usable_h;
  }
  // At the smallest window every menu's lowest button is whole on the screen.
  test::Game g(mw, mh);
  for (int scene : {0, 1, 3, 4, 5, 6, 7, 8}) {
    g.world().load_scene(scene);
    g.step(2);
    for (const auto& d : g.world().gui().last_list())
      if (d.kind == dh::gui::DrawKind::Button) {
        EXPECT_LE(d.rect.y + d.rect.h, float(mh)) << "scene " << scene << " " << d.text;
        EXPECT_LE(d.rect.x + d.rect.w, float(mw)) << "scene " << scene << " " << d.text;
      }
  }
}

// ------------------------------------------------------------------ menus by keyboard

void press_key(test::Game& g, const std::string& k) {
  g.step_with([&](dh::engine::InputState& in) { in.key_down(k); });
  g.step_with([&](dh::engine::InputState& in) { in.key_up(k); });
}

TEST(MenuKeys, ArrowsAndTabMoveTheFocusRoundTheButtonsInTheOrderTheyAreDrawn) {
  test::Game g(1280, 720, 0);
  g.step();
  auto focused = [&]() -> std::string {
    for (const auto& d : g.world().gui().last_list())
      if (d.kind == dh::gui::DrawKind::Button && d.focused) return d.text;
    return "(none)";
  };
  EXPECT_EQ(focused(), "(none)") << "no focus until a key asks for one";
  struct Step {
    const char* key;
    const char* focus;
  };
  for (const Step& s : {Step{"down", "Jugar"}, Step{"down", "Privacy Policy"}, Step{"tab", "Salir"},
                        Step{"down", "Jugar"}, Step{"up", "Salir"}, Step{"up", "Privacy Policy"}}) {
    press_key(g, s.key);
    EXPECT_EQ(focused(), s.focus) << "after " << s.key;
  }
  g.step_with([&](dh::engine::InputState& in) {
    in.key_down("left_shift");
    in.key_down("tab");
  });
  EXPECT_EQ(focused(), "Jugar") << "Shift+Tab goes back";
}

// A snapshot of what a menu press did: every shared field, the scene asked for, quit.
nlohmann::json outcome(test::Game& g) {
  nlohmann::json d = g.rt->dump();
  return {{"state", d["state"]},
          {"scene", g.world().scene_index()},
          {"quit", g.world().quit_requested()},
          {"urls", g.world().opened_urls()},
          {"clicks", dh::audio::play_count("click")}};
}

TEST(MenuKeys, EnterOrSpaceOnTheFocusedButtonDoesExactlyWhatATapOnItDoes) {
  struct Case {
    int scene;
    int downs;  // presses of Down to reach the button
    const char* label;
    const char* key;
  };
  for (const Case& c :
       {Case{0, 1, "Jugar", "return"}, Case{0, 2, "Privacy Policy", "space"}, Case{1, 1, "JugarN1", "return"},
        Case{8, 1, "Next Round", "keypad_enter"}, Case{4, 2, "Salir", "space"}}) {
    SCOPED_TRACE(c.label);
    nlohmann::json tapped, pressed;
    {
      test::Game g(1280, 720, c.scene);
      g.step();
      g.click(g.button(c.label));
      g.step();
      tapped = outcome(g);
    }
    {
      test::Game g(1280, 720, c.scene);
      g.step();
      for (int i = 0; i < c.downs; ++i) press_key(g, "down");
      press_key(g, c.key);
      g.step();
      pressed = outcome(g);
    }
    EXPECT_EQ(pressed, tapped);
    EXPECT_EQ(tapped["clicks"], 1) << "a click sounds once";
  }
}

TEST(MenuKeys, ScenesWithOnScreenControlsKeepTheirKeys) {
  test::Game g(1280, 720, 0);
  g.step();
  // The same menu with an on-screen control: Space and the arrows belong to the controls.
  nlohmann::json scene = {{"objects", {{{"name", "Menu"}, {"components", {{{"type", "inicio"}}}}}}},
                          {"controls", {{{"name", "jump"}, {"rect", {0, 0, 10, 10}}, {"caption", "J"}}}}};
  g.world().load_scene_json(scene, "menu_with_controls.json");
  g.step();
  press_key(g, "down");
  press_key(g, "space");
  g.step();
  EXPECT_EQ(g.world().scene_index(), -1);
  EXPECT_EQ(g.world().gui().focus(), std::nullopt);
}

// ------------------------------------------------------------------ desktop services

TEST(Browser, ADesktopWithoutAnOpenerSaysSoInTheLog) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "dh_path_with_opener";
  std::filesystem::create_directories(dir);
  const auto opener = dir / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nexit 0\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  EXPECT_EQ(en::find_on_path("xdg-open", "/nonexistent:" + dir.string()), opener.string());
  EXPECT_EQ(en::find_on_path("xdg-open", ""), "");
  EXPECT_EQ(en::find_on_path("xdg-open", "/nonexistent"), "");

  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  setenv("PATH", "/nonexistent", 1);
  dh::engine::LogStore log;
  en::open_in_browser("https://example.com/privacy-policy", log);
  setenv("PATH", saved.c_str(), 1);
  ASSERT_EQ(log.total(), 1u);
  EXPECT_NE(log.lines().front().find("https://example.com/privacy-policy"), std::string::npos);
  EXPECT_NE(log.lines().front().find("no program to open it"), std::string::npos) << log.lines().front();
}

TEST(Settings, TheFrameCapAndTheVolumeAreSettingsWithTheirRanges) {
  const auto dir = std::filesystem::path(::testing::TempDir());
  auto load = [&](const std::string& text) {
    const auto f = dir / "dh_window_settings.json";
    std::ofstream(f) << text;
    return dh::engine::load_settings(f.string());
  };
  const dh::engine::Settings defaults = load("{}");
  EXPECT_EQ(defaults.values["window"]["max_fps"], 60);
  EXPECT_EQ(defaults.values["audio"]["volume"], 0.8);
  const dh::engine::Settings set = load(R"({"window": {"max_fps": 0}, "audio": {"volume": 0.25}})");
  EXPECT_EQ(set.values["window"]["max_fps"], 0);
  EXPECT_EQ(set.values["window"]["width"], 1280) << "the other window settings keep their defaults";
  EXPECT_EQ(set.values["audio"]["volume"], 0.25);
  for (auto [text, field] : {std::pair{R"({"window": {"max_fps": -1}})", "window.max_fps"},
                             {R"({"audio": {"volume": 2}})", "audio.volume"},
                             {R"({"audio": {"loudness": 1}})", "audio.loudness"}}) {
    try {
      load(text);
      ADD_FAILURE() << text << " was accepted";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(field), std::string::npos) << e.what();
    }
  }
}

TEST(Fonts, ABrokenFontFileIsNamedAndTheGameDrawsWithAnotherFont) {
  const auto assets = std::filesystem::path(::testing::TempDir()) / "dh_broken_font";
  std::filesystem::create_directories(assets / "fonts");
  const auto bad = assets / "fonts" / "DejaVuSans.ttf";
  std::ofstream(bad) << "this is not a font at all, just some text in a file";
  EXPECT_NE(en::check_font_file(bad.string()), "");
  EXPECT_NE(en::check_font_file((assets / "fonts" / "missing.ttf").string()), "");
  EXPECT_EQ(en::check_font_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), "");

  en::WindowOptions o;
  o.width = 320;
  o.height = 200;
  o.hidden = true;
  o.asset_root = assets.string();
  std::vector<std::string> lines;
  o.log = [&](const std::string& l) { lines.push_back(l); };
  std::string why;
  auto window = en::Window::create(o, &why);
  if (!window) GTEST_SKIP() << "no OpenGL context here: " << why;
  dh::engine::render::Frame f;
  f.width = 320;
  f.height = 200;
  dh::gui::DrawCmd label;
  label.kind = dh::gui::DrawKind::Label;
  label.rect = {10, 10, 300, 40};
  label.clip = {0, 0, 320, 200};
  label.text = "Jugar";
  label.font_size = 24;
  label.color = {1, 1, 1, 1};
  f.gui.push_back(label);
  window->present(f);  // draws instead of stopping on the broken atlas
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.front().find(bad.string()), std::string::npos) << lines.front();
}

}  // namespace
