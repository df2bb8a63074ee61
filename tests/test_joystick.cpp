// The joystick widget: its values from touches, keys and scenarios, and what it draws.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/controls/joystick_system.h"
#include "platform/catalogue.h"
#include "platform/joystick.h"
#include "support.h"

namespace {

using dh::Vec2;
using dh::input::Phase;

// Writes down what the first joystick reads at each entry point of a frame.
class StickReader : public dh::Component {
 public:
  std::vector<Vec2> seen;
  void physics_step() override { read(); }
  void tick() override { read(); }
  void late_tick() override { read(); }
  static void describe(dh::ComponentDef<StickReader>&) {}

 private:
  void read() {
    const dh::Joystick* j = dh::Joystick::first();
    seen.push_back(j ? j->value() : Vec2{99, 99});
  }
};

struct JoystickTest : ::testing::Test {
  test::Bare bare;
  JoystickTest() {
    if (!dh::catalogue().find("StickReader")) dh::catalogue().add<StickReader>("StickReader");
    // Drawn after the controls, read after anything that may take touches: the runtime's order.
    bare.world->add_system(std::make_unique<dh::engine::JoystickOverlay>());
    bare.world->add_system(std::make_unique<dh::engine::JoystickInput>());
  }
  dh::engine::World& w() { return *bare.world; }
  void load(nlohmann::json stick = nlohmann::json::object()) {
    stick["type"] = "Joystick";
    bare.load({{"objects",
                {{{"name", "Stick"}, {"components", {stick}}},
                 {{"name", "Reader"}, {"components", {{{"type", "StickReader"}}}}}}}});
  }
  dh::Joystick& stick() { return *w().resolve("Stick")->find<dh::Joystick>(); }
  // One frame of 1/60 s, with input fed after last frame's input has aged.
  void step(const std::function<void(dh::engine::InputState&)>& feed = {}) {
    w().input().begin_frame();
    if (feed) feed(w().input());
    w().frame(1.0f / 60.0f);
  }
  void touch(int id, Phase p, Vec2 at) {
    step([&](dh::engine::InputState& in) { in.touch(id, p, at); });
  }
  Vec2 rest() { return stick().rest_point(w().screen_width(), w().screen_height()); }
};

TEST_F(JoystickTest, ReadsExactlyZeroAtRestAndAfterARelease) {
  load();
  step();
  step();
  EXPECT_EQ(stick().horizontal(), 0.0f);
  EXPECT_EQ(stick().vertical(), 0.0f);
  EXPECT_FALSE(stick().dragging());

  for (Phase end : {Phase::Ended, Phase::Cancelled}) {
    touch(0, Phase::Began, rest() + Vec2{3, 1});
    touch(0, Phase::Moved, rest() + Vec2{57.3f, -21.9f});
    ASSERT_NE(stick().horizontal(), 0.0f);
    // The frame the finger lifts the stick is already back at rest, not at its last reading.
    touch(0, end, rest() + Vec2{57.3f, -21.9f});
    EXPECT_EQ(stick().value(), (Vec2{0, 0}));
    step();
    EXPECT_EQ(stick().value(), (Vec2{0, 0}));
    EXPECT_FALSE(stick().dragging());
  }
}

TEST_F(JoystickTest, ADragReadsItsDisplacementInRadiiHeldWithinFive) {
  struct Case {
    const char* anchor;
    float radius;
    Vec2 begin, to;  // offsets from the rest point, pixels with y up
    Vec2 want;
  };
  const Case cases[] = {
      {"bottom-left", 40, {0, 0}, {80, -40}, {2, -1}},
      {"bottom-left", 40, {0, 0}, {0, 120}, {0, 3}},          // up the screen is positive vertical
      {"bottom-left", 40, {0, 0}, {-200, 0}, {-5, 0}},        // exactly at the limit
      {"bottom-left", 40, {0, 0}, {0, 300}, {0, 5}},          // past it: held at five radii
      {"bottom-left", 40, {0, 0}, {300, -400}, {3, -4}},      // clamped by length, direction kept
      {"bottom-left", 20, {10, 10}, {50, 30}, {2.5f, 1.5f}},  // measured from the rest point, not the first touch
      {"bottom-right", 40, {0, 0}, {-60, 20}, {-1.5f, 0.5f}},
      {"top-left", 40, {0, 0}, {40, 40}, {1, 1}},
      {"top-right", 40, {-90, 0}, {-120, 0}, {-3, 0}},  // began near the base's rim
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.anchor) + " to " + std::to_string(c.to.x) + "," + std::to_string(c.to.y));
    load({{"anchor", c.anchor}, {"radius", c.radius}});
    touch(0, Phase::Began, rest() + c.begin);
    touch(0, Phase::Moved, rest() + c.to);
    EXPECT_NEAR(stick().horizontal(), c.want.x, 1e-5f);
    EXPECT_NEAR(stick().vertical(), c.want.y, 1e-5f);
    EXPECT_LE(glm::length(stick().value()), 5.0f + 1e-5f);
    touch(0, Phase::Ended, rest() + c.to);
  }
}

TEST_F(JoystickTest, TheRestPointIsMeasuredFromItsAnchorCorner) {
  const std::pair<const char*, Vec2> cases[] = {
      {"bottom-left", {220, 220}}, {"bottom-right", {1060, 220}}, {"top-left", {220, 500}}, {"top-right", {1060, 500}}};
  for (auto& [anchor, want] : cases) {
    load({{"anchor", anchor}});
    EXPECT_EQ(rest(), want) << anchor;  // 1280 x 720, touch pixels with y up
  }
}

TEST_F(JoystickTest, OnlyATouchBegunInsideTheBaseDragsAndItIsFollowedToTheEnd) {
  load();  // base radius 100 pixels
  // Began outside the base: sliding onto it later does not grab the stick.
  touch(0, Phase::Began, rest() + Vec2{0, 101});
  touch(0, Phase::Moved, rest() + Vec2{10, 10});
  EXPECT_EQ(stick().value(), (Vec2{0, 0}));
  touch(0, Phase::Ended, rest());

  // Touch 1 drags; touch 0 tapping elsewhere and a third finger landing on the base change nothing.
  touch(1, Phase::Began, rest() + Vec2{5, 5});
  touch(1, Phase::Moved, rest() + Vec2{400, 0});  // far outside the base, still followed
  touch(0, Phase::Began, {900, 600});
  touch(2, Phase::Began, rest());
  EXPECT_EQ(stick().value(), (Vec2{5, 0}));
  touch(0, Phase::Ended, {900, 600});
  EXPECT_EQ(stick().value(), (Vec2{5, 0}));
  touch(1, Phase::Ended, rest() + Vec2{400, 0});
  EXPECT_EQ(stick().value(), (Vec2{0, 0}));

  // A quick thumb: down on the base and off it within one frame is a drag from where it landed;
  // one that lands outside and slides onto the base within the frame is not.
  step([&](dh::engine::InputState& in) {
    in.touch(3, Phase::Began, rest());
    in.touch(3, Phase::Moved, rest() + Vec2{-400, 0});
  });
  EXPECT_EQ(stick().value(), (Vec2{-5, 0}));
  touch(3, Phase::Ended, rest());
  step([&](dh::engine::InputState& in) {
    in.touch(4, Phase::Began, rest() + Vec2{0, 150});
    in.touch(4, Phase::Moved, rest());
  });
  EXPECT_EQ(stick().value(), (Vec2{0, 0}));
}

TEST_F(JoystickTest, EveryEntryPointOfAFrameSeesTheSameValueFromTheFrameTheTouchBegins) {
  load({{"radius", 10}});
  step();
  auto& seen = w().resolve("Reader")->find<StickReader>()->seen;
  const std::pair<Phase, Vec2> frames[] = {
      {Phase::Began, {20, 0}}, {Phase::Moved, {0, -30}}, {Phase::Stationary, {0, -30}}, {Phase::Ended, {0, -30}}};
  const Vec2 want[] = {{2, 0}, {0, -3}, {0, -3}, {0, 0}};
  bool saw_a_physics_step = false;
  for (int i = 0; i < 4; ++i) {
    seen.clear();
    touch(0, frames[i].first, rest() + frames[i].second);
    // Frames of 1/60 s with 0.02 s physics steps: some frames run a step before the tick.
    saw_a_physics_step |= seen.size() > 2;
    for (Vec2 v : seen) EXPECT_EQ(v, want[i]) << "frame " << i;
  }
  EXPECT_TRUE(saw_a_physics_step);
}

TEST_F(JoystickTest, KeysPushTheStickToTheRimWhileNoTouchDragsIt) {
  load();
  const float d = 5.0f / std::sqrt(2.0f);
  const std::pair<std::vector<std::string>, Vec2> cases[] = {
      {{"w"}, {0, 5}},      {{"up"}, {0, 5}},          {{"s"}, {0, -5}},     {{"down"}, {0, -5}},
      {{"a"}, {-5, 0}},     {{"left"}, {-5, 0}},       {{"d"}, {5, 0}},      {{"right"}, {5, 0}},
      {{"d", "w"}, {d, d}}, {{"a", "down"}, {-d, -d}}, {{"a", "d"}, {0, 0}}, {{"w", "up"}, {0, 5}},
  };
  for (auto& [keys, want] : cases) {
    step([&](dh::engine::InputState& in) {
      for (auto& k : keys) in.key_down(k);
    });
    EXPECT_NEAR(stick().horizontal(), want.x, 1e-5f) << keys[0];
    EXPECT_NEAR(stick().vertical(), want.y, 1e-5f) << keys[0];
    step([&](dh::engine::InputState& in) {
      for (auto& k : keys) in.key_up(k);
    });
    EXPECT_EQ(stick().value(), (Vec2{0, 0}));
  }
  // A finger on the stick wins over a held key.
  step([](dh::engine::InputState& in) { in.key_down("d"); });
  touch(0, Phase::Began, rest());
  touch(0, Phase::Moved, rest() + Vec2{0, 40});
  EXPECT_EQ(stick().value(), (Vec2{0, 1}));
}

TEST_F(JoystickTest, AScenarioStickOverridesEverythingUntilLetGo) {
  load();
  w().stick = Vec2{3, -1.5f};
  step();
  EXPECT_EQ(stick().value(), (Vec2{3, -1.5f}));
  touch(0, Phase::Began, rest());
  touch(0, Phase::Moved, rest() + Vec2{-80, 0});
  step([](dh::engine::InputState& in) { in.key_down("w"); });
  EXPECT_EQ(stick().value(), (Vec2{3, -1.5f}));
  w().stick.reset();  // what "stick 0 0" does
  step();
  EXPECT_EQ(stick().value(), (Vec2{-2, 0})) << "the finger still dragging takes over again";
}

TEST_F(JoystickTest, DrawsItsBaseAndKnobAfterTheComponentsAndNotWhileAsleep) {
  load();
  touch(0, Phase::Began, rest());
  touch(0, Phase::Moved, rest() + Vec2{1000, 0});  // full deflection to the right
  const auto& list = w().gui().last_list();
  const dh::gui::DrawCmd* base = nullptr;
  const dh::gui::DrawCmd* knob = nullptr;
  for (auto& d : list) {
    if (d.kind == dh::gui::DrawKind::Box && d.style == "circle") base = &d;
    if (d.kind == dh::gui::DrawKind::Box && d.style == "knob") knob = &d;
  }
  ASSERT_TRUE(base && knob);
  // GUI pixels have y down: the rest point (220, 220 from the bottom) is at (220, 500).
  EXPECT_EQ(base->rect, (dh::Rect{120, 400, 200, 200}));
  EXPECT_LT(base, knob) << "the knob is drawn over the base";
  // At full deflection the knob's centre sits on the drawn base's rim.
  EXPECT_NEAR(knob->rect.x + knob->rect.w / 2, 320, 1e-3f);
  EXPECT_NEAR(knob->rect.y + knob->rect.h / 2, 500, 1e-3f);

  w().resolve("Stick")->set_active(false);
  step();
  EXPECT_EQ(stick().value(), (Vec2{0, 0}));
  EXPECT_EQ(dh::Joystick::first(), nullptr);
  for (auto& d : w().gui().last_list()) EXPECT_TRUE(d.style != "circle" && d.style != "knob");
}

TEST_F(JoystickTest, BadDesignerFieldsAreLoadErrorsNamingTheField) {
  const std::pair<nlohmann::json, std::string> cases[] = {
      {{{"anchor", "middle"}}, "Joystick.anchor"},
      {{{"radius", 0}}, "Joystick.radius"},
      {{{"base_radius", -5}}, "Joystick.base_radius"},
  };
  for (auto& [fields, field] : cases) {
    try {
      load(fields);
      ADD_FAILURE() << "loaded with " << fields.dump();
    } catch (const dh::engine::LoadError& e) {
      EXPECT_EQ(e.object(), "Stick");
      EXPECT_EQ(e.field(), field);
    }
  }
}

}  // namespace
