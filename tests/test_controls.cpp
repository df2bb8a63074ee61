// On-screen controls: a touch that begins on one presses it until that touch ends, a bound
// desktop key presses it while held, and each press and release calls its operations once.

#include <gtest/gtest.h>

#include "platform/catalogue.h"
#include "support.h"

namespace {

using dh::input::Phase;
using nlohmann::json;

// Counts the calls of its two operations.
class Trigger : public dh::Component {
 public:
  int downs = 0, ups = 0;
  void down() { ++downs; }
  void up() { ++ups; }
  static void describe(dh::ComponentDef<Trigger>& d) { d.op("down", &Trigger::down).op("up", &Trigger::up); }
};

struct Controls : ::testing::Test {
  test::Bare bare;
  Trigger* t = nullptr;
  Controls() {
    if (!dh::catalogue().find("Trigger")) dh::catalogue().add<Trigger>("Trigger");
    // 100 x 80 pixels, 20 from the right and 30 from the bottom of a 1280 x 720 screen.
    bare.load({{"objects", {{{"name", "Gun"}, {"components", {{{"type", "Trigger"}}}}}}},
               {"controls",
                {{{"name", "shoot"},
                  {"rect", {20, 30, 100, 80}},
                  {"anchor", "bottom-right"},
                  {"caption", "Shoot"},
                  {"key", "space"},
                  {"press", {"Gun/Trigger.down"}},
                  {"release", {"Gun/Trigger.up"}}}}}});
    t = bare.world->resolve("Gun")->find<Trigger>();
  }
  // One frame with a touch event fed first (pixels, y up).
  void touch(int id, Phase p, dh::Vec2 at) {
    bare.world->input().begin_frame();
    bare.world->input().touch(id, p, at);
    bare.world->frame(1.0f / 60);
  }
};

TEST_F(Controls, ATouchBegunInsidePressesUntilThatTouchEnds) {
  // The rectangle spans x 1160..1260 and, y up, 30..110.
  touch(1, Phase::Began, {1200, 70});
  EXPECT_EQ(t->downs, 1);
  touch(1, Phase::Moved, {600, 400});  // sliding off does not release it
  touch(2, Phase::Began, {1210, 60});  // a second finger on a held control does nothing
  EXPECT_EQ(t->downs, 1);
  EXPECT_EQ(t->ups, 0);
  touch(2, Phase::Ended, {1210, 60});
  EXPECT_EQ(t->ups, 0) << "only the finger that pressed it releases it";
  touch(1, Phase::Ended, {600, 400});
  EXPECT_EQ(t->ups, 1);
  touch(3, Phase::Began, {1100, 70});  // left of the rectangle
  EXPECT_EQ(t->downs, 1);
}

TEST_F(Controls, ABoundKeyPressesWhileHeldAndTheControlIsDrawnAtItsCorner) {
  bare.world->input().begin_frame();
  bare.world->input().key_down("space");
  bare.world->frame(1.0f / 60);
  EXPECT_EQ(t->downs, 1);
  const auto& list = bare.world->gui().last_list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].text, "Shoot");
  EXPECT_EQ(list[0].rect, (dh::Rect{1160, 610, 100, 80}));
  EXPECT_TRUE(list[0].held);
  bare.step(2);
  EXPECT_EQ(t->downs, 1) << "held, not pressed again";
  bare.world->input().begin_frame();
  bare.world->input().key_up("space");
  bare.world->frame(1.0f / 60);
  EXPECT_EQ(t->ups, 1);
}

TEST_F(Controls, PressAndReleaseByNameCallAtOnceAndASleepingTargetIsSkipped) {
  auto* controls = bare.world->system<dh::engine::ControlsSystem>();
  EXPECT_TRUE(controls->press("shoot"));
  EXPECT_EQ(t->downs, 1);
  EXPECT_TRUE(controls->release("shoot"));
  EXPECT_EQ(t->ups, 1);
  EXPECT_FALSE(controls->press("jump"));
  bare.world->resolve("Gun")->set_active(false);
  controls->press("shoot");
  EXPECT_EQ(t->downs, 1) << "an inactive object's operations are not called";
}

}  // namespace
