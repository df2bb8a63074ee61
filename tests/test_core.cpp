// Engine rules: the frame order, spawning, removal, activation, references.

#include <gtest/gtest.h>

#include "platform/catalogue.h"
#include "platform/gui.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "state/state.h"
#include "support.h"

namespace {

// Global because the engine creates the probes itself and no test hands them a place to write. All
// probes and spawners append here, so the order of the entries is the order of the calls.
std::vector<std::string> g_calls;

// Records every entry point it receives as "name:event".
class Probe : public dh::Component {
 public:
  std::string label;
  // The label is already in the entry, so this relies on fields being filled from the scene before
  // created() runs.
  void created() override { g_calls.push_back(label + ":created"); }
  void started() override { g_calls.push_back(label + ":started"); }
  void tick() override { g_calls.push_back(label + ":tick"); }
  void physics_step() override { g_calls.push_back(label + ":physics"); }
  void late_tick() override { g_calls.push_back(label + ":late"); }
  void gui() override { g_calls.push_back(label + ":gui"); }
  void removed() override { g_calls.push_back(label + ":removed"); }
  static void describe(dh::ComponentDef<Probe>& d) { d.field("label", &Probe::label); }
};

// Spawns a copy of its template on its first tick and removes objects on request.
class Spawner : public dh::Component {
 public:
  const dh::Template* what = nullptr;
  // A Ref turns empty once its object is gone, which is what lets tick() tell the two kinds of
  // removal apart.
  dh::Ref<dh::Object> victim;
  bool now = false;
  void tick() override {
    // done_ limits the spawner to a single copy, however many frames it ticks.
    if (what && !done_) {
      done_ = true;
      // The quaternion takes w first, so this is no rotation.
      dh::Object* o = dh::spawn(*what, {1, 2, 3}, dh::Quat{1, 0, 0, 0});
      g_calls.push_back("spawned:" + o->name());
    }
    if (victim) {
      now ? dh::remove_now(victim.get()) : dh::remove(victim.get());
      // Read after the call: "gone" when remove_now() has already emptied the Ref, "alive" when
      // remove() has only marked the object for the end of the frame.
      g_calls.push_back(std::string("after-remove:") + (victim ? "alive" : "gone"));
    }
  }
  static void describe(dh::ComponentDef<Spawner>& d) {
    d.field("what", &Spawner::what).field("victim", &Spawner::victim).field("now", &Spawner::now);
  }

 private:
  bool done_ = false;
};

// Begins and ends GUI groups as told, then draws a label at (10, 10) of where it stands.
class Grouper : public dh::Component {
 public:
  // Set apart from each other so that a scene can leave groups open (2 and 1) or close one too
  // many (1 and 2).
  int begins = 0, ends = 0;
  void gui() override {
    for (int i = 0; i < begins; ++i) dh::gui::begin_group({100, 100, 50, 50});
    dh::gui::label({10, 10, 40, 20}, "grouper");
    for (int i = 0; i < ends; ++i) dh::gui::end_group();
  }
  static void describe(dh::ComponentDef<Grouper>& d) {
    d.field("begins", &Grouper::begins).field("ends", &Grouper::ends);
  }
};

struct Core : ::testing::Test {
  test::Bare bare;
  Core() {
    // The catalogue outlives the fixture, which is built again for every test, so the types are
    // added only the first time. Probe stands for both, as they are added together.
    if (!dh::catalogue().find("Probe")) {
      dh::catalogue().add<Probe>("Probe");
      dh::catalogue().add<Spawner>("Spawner");
    }
    // Entries left by an earlier test would otherwise upset the exact comparisons.
    g_calls.clear();
  }
  static nlohmann::json probe(const std::string& name, const std::string& label, bool active = true) {
    return {{"name", name}, {"active", active}, {"components", {{{"type", "Probe"}, {"label", label}}}}};
  }
  size_t count(const std::string& s) const { return size_t(std::count(g_calls.begin(), g_calls.end(), s)); }
  // Position of the first matching entry, or -1 if there is none.
  long index(const std::string& s) const {
    auto it = std::find(g_calls.begin(), g_calls.end(), s);
    return it == g_calls.end() ? -1 : long(it - g_calls.begin());
  }
};

TEST_F(Core, FrameRunsEntryPointsInOrderAndStartsBeforeTheFirstStep) {
  bare.load({{"objects", {probe("A", "a"), probe("B", "b")}}});
  // created() runs at load for every object in file order; nothing else yet.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a:created", "b:created"}));
  // Drops the entries from loading, so the next comparison holds only what the frame itself calls.
  g_calls.clear();
  bare.step(1, 0.02f);  // exactly one physics step
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a:started", "b:started", "a:physics", "b:physics", "a:tick", "b:tick",
                                               "a:late", "b:late", "a:gui", "b:gui"}));
}

TEST_F(Core, PhysicsStepsFollowTheFixedStepAccumulator) {
  bare.load({{"objects", {probe("A", "a")}}});
  // 6/60 s is 0.1 s, which holds five steps of 0.02 s, so one of the six frames passes without a
  // physics step while each still ticks once.
  bare.step(6, 1.0f / 60.0f);  // 0.1 s of frames: five 0.02 s steps
  EXPECT_EQ(count("a:physics"), 5u);
  EXPECT_EQ(count("a:tick"), 6u);
  EXPECT_NEAR(dh::time::now(), 0.1, 1e-6);
}

TEST_F(Core, InactiveObjectsStartOnFirstActivationAndGetNoEntryPointsBefore) {
  // Only the parent is inactive. The child's own flag is true, so it is kept asleep through its
  // parent alone.
  bare.load({{"objects", {{{"name", "Parent"}, {"active", false}, {"children", {probe("Child", "c")}}}}}});
  bare.step(2);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"c:created"}));  // created even when inactive
  bare.world->resolve("Parent")->set_active(true);
  bare.step(1);
  // Entry 0 is c:created, so started() is the very next call, ahead of the first physics step and
  // tick.
  EXPECT_EQ(index("c:started"), 1);
  EXPECT_EQ(count("c:tick"), 1u);
  // Asleep again, the child gets no second tick, and both counts stay at 1.
  bare.world->resolve("Parent")->set_active(false);
  bare.step(1);
  EXPECT_EQ(count("c:tick"), 1u);
  EXPECT_EQ(count("c:started"), 1u);
}

TEST_F(Core, SpawnNamesTheCopyAndItStartsAndTicksFromTheNextFrame) {
  // Added before the scene loads, because Gun's "what" field names the template.
  bare.world->templates().add(probe("Bullet", "bullet"), "bullet.json");
  bare.load({{"objects", {{{"name", "Gun"}, {"components", {{{"type", "Spawner"}, {"what", "Bullet"}}}}}}}});
  bare.step(1);
  // created() runs during the spawn call; the copy gets nothing else in the frame it was made.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"bullet:created", "spawned:Bullet(Clone)"}));
  dh::Object* copy = bare.world->resolve("Bullet(Clone)");
  ASSERT_NE(copy, nullptr);
  // The copy stands at the top level, so its world position is exactly the one given to spawn().
  EXPECT_EQ(copy->parent(), nullptr);
  EXPECT_EQ(copy->world_position(), (dh::Vec3{1, 2, 3}));
  g_calls.clear();
  // A frame of 0.02 s brings one physics step. Gun ticks too but adds no entry: it has made its
  // copy and has no victim.
  bare.step(1, 0.02f);
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"bullet:started", "bullet:physics", "bullet:tick", "bullet:late", "bullet:gui"}));
}

TEST_F(Core, RemoveWaitsForTheEndOfTheFrameAndRemoveNowIsImmediate) {
  for (bool now : {false, true}) {
    g_calls.clear();
    // Target comes before Killer and has already ticked when it is removed, so the late tick is
    // the call that tells the two ways apart.
    bare.load({{"objects",
                {probe("Target", "t"),
                 {{"name", "Killer"}, {"components", {{{"type", "Spawner"}, {"victim", "Target"}, {"now", now}}}}}}}});
    bare.step(1);
    if (now) {
      // removed() runs inside remove_now(), before that call returns.
      EXPECT_LT(index("t:removed"), index("after-remove:gone"));
      EXPECT_EQ(count("t:late"), 0u) << "gone at once: no late tick";
    } else {
      EXPECT_LT(index("after-remove:alive"), index("t:removed"));
      EXPECT_EQ(count("t:late"), 1u) << "still there for the rest of the frame";
      EXPECT_EQ(index("t:removed"), long(g_calls.size()) - 1) << "removed at the end of the frame";
    }
    EXPECT_EQ(bare.world->resolve("Target"), nullptr);
  }
}

TEST_F(Core, RemovingAParentRemovesItsChildrenAndRefsTurnEmpty) {
  bare.load({{"objects", {{{"name", "P"}, {"children", {probe("C", "c")}}}}}});
  dh::Ref<dh::Object> child = bare.world->resolve("P/C");
  // Has to hold a child first, or finding the Ref empty later would prove nothing.
  ASSERT_TRUE(child);
  dh::remove(bare.world->resolve("P"));
  bare.step(1);
  EXPECT_FALSE(child);
  // Only the parent was passed to remove(); the child's component still hears of it, and just
  // once.
  EXPECT_EQ(count("c:removed"), 1u);
}

TEST_F(Core, SceneLoadAfterTheFrameRemovesTheOldSceneAndKeepsSharedState) {
  bare.load({{"objects", {probe("Old", "old")}}});
  bare.step(1);
  // Lives outside the world, so replacing the scene must leave it alone.
  state::game.nivel = 3;
  g_calls.clear();
  // A load asked for in a frame happens after that frame: this is what a button does.
  bare.world->load_scene_json({{"objects", {probe("New", "new")}}}, "b.json");
  // The old scene is taken down completely before the new one is created.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"old:removed", "new:created"}));
  EXPECT_EQ(state::game.nivel, 3);
}

TEST_F(Core, TransformsComposeThroughParents) {
  dh::Object* p = bare.world->create("P");
  dh::Object* c = bare.world->create("C", p);
  p->set_local_position({10, 0, 0});
  // Turns the parent's forward direction from +z to +x.
  p->set_local_rotation(dh::euler_degrees({0, 90, 0}));
  c->set_local_position({0, 0, 2});
  // A child 2 ahead of a parent that faces +x sits 2 along +x.
  EXPECT_NEAR(c->world_position().x, 12, 1e-5);
  EXPECT_NEAR(c->world_position().z, 0, 1e-5);
  EXPECT_NEAR(c->forward().x, 1, 1e-5);
  c->set_world_position({0, 0, 0});
  // The origin lies 10 behind the parent, which stands at x = 10 facing +x, so along the child's
  // local z that is -10.
  EXPECT_NEAR(c->local_position().z, -10, 1e-4);
  // Cancels the parent's 90 degrees, so the child faces the world's +z again.
  c->rotate_y(-90);
  EXPECT_NEAR(c->forward().z, 1, 1e-5);
  const dh::Vec3 e = dh::to_euler_degrees(dh::euler_degrees({30, 45, 10}));
  EXPECT_NEAR(e.x, 30, 1e-3);
  EXPECT_NEAR(e.y, 45, 1e-3);
  EXPECT_NEAR(e.z, 10, 1e-3);
}

TEST_F(Core, SuppliedDrawsComeFirstThenTheSeededGenerator) {
  dh::engine::GameRandom seeded;
  seeded.seed(1);
  // The reference sequence, drawn from a generator with the same seed and no supplied draws.
  const float first = seeded.value(), second = seeded.value();
  dh::engine::GameRandom r;
  r.seed(1);
  r.push_draws({0.25f, 1.0f});
  EXPECT_EQ(r.value(), 0.25f);
  EXPECT_EQ(r.value(), 1.0f);
  // Had the supplied draws used up the seeded sequence, this would be its third value instead of
  // its first.
  EXPECT_EQ(r.value(), first) << "the seeded sequence resumes where it was";
  EXPECT_EQ(r.value(), second);
  for (int i = 0; i < 1000; ++i) {
    const float v = r.value();
    ASSERT_GE(v, 0.0f);
    // 1.0 itself is allowed, so code that scales a draw to an index has to handle the upper end.
    ASSERT_LE(v, 1.0f);
  }
}

}  // namespace

namespace {

// An hour of play logs hundreds of thousands of lines, many with numbers in them: the log keeps
// the last ones, and counts stay exact for the texts that are watched.
// A component that leaves a group open (or closes one it never opened) must not move or clip
// what the components after it draw; it is named in the log once, however many frames it runs.
TEST(GuiPass, UnbalancedGuiGroupsAreClosedAfterTheComponentAndNamedOnce) {
  // Registered here because this test does not use the Core fixture, which adds only Probe and
  // Spawner.
  if (!dh::catalogue().find("Grouper")) dh::catalogue().add<Grouper>("Grouper");
  struct Case {
    const char* what;
    int begins, ends;
    bool logged;
  } cases[] = {{"balanced", 2, 2, false}, {"left open", 2, 1, true}, {"closed twice", 1, 2, true}};
  for (const Case& c : cases) {
    test::Bare b;
    b.load({{"objects",
             {{{"name", "Bad"}, {"components", {{{"type", "Grouper"}, {"begins", c.begins}, {"ends", c.ends}}}}},
              {{"name", "After"}, {"components", {{{"type", "Grouper"}}}}}}}});
    // Three frames, so a message written in each one would be counted three times below.
    b.step(3);
    const auto& list = b.world->gui().last_list();
    // The list holds the last frame only: the label of Bad, then that of After, which opens and
    // closes no groups itself.
    ASSERT_EQ(list.size(), 2u) << c.what;
    EXPECT_EQ(list[1].rect.x, 10) << c.what << ": the next component draws at the top level";
    EXPECT_EQ(list[1].rect.y, 10) << c.what;
    size_t named = 0;
    for (const std::string& l : b.world->log().lines())
      if (l.find("Grouper on 'Bad'") != std::string::npos) ++named;
    EXPECT_EQ(named, c.logged ? 1u : 0u) << c.what;
  }
}

TEST(LogStore, StaysBoundedAndCountsWatchedTextsExactlyPastTheCap) {
  dh::engine::LogStore log;
  log.write("start");
  // Watched after its line was written, so the count has to pick up that line from those still
  // kept.
  log.watch("start");
  log.watch("tick");
  // Each round writes two lines, so more than twice the cap goes in, and the early lines are
  // certain to be dropped.
  const size_t n = dh::engine::LogStore::kMaxKept + 500;
  for (size_t i = 0; i < n; ++i) {
    log.write("tick");
    // The number makes each of these texts different, as in the play logs, while "tick" repeats.
    log.write("Vertical" + std::to_string(i) + " Horizontal:0");
  }
  // The total includes dropped lines: "start" plus two for each round.
  EXPECT_EQ(log.total(), 1 + 2 * n);
  EXPECT_EQ(log.lines().size(), dh::engine::LogStore::kMaxKept);
  EXPECT_EQ(log.lines().back(), "Vertical" + std::to_string(n - 1) + " Horizontal:0");
  EXPECT_EQ(log.count("start"), 1u) << "watched: counted though it left the kept lines";
  // n is larger than the cap, so this number cannot come from counting the kept lines.
  EXPECT_EQ(log.count("tick"), n);
  EXPECT_EQ(log.count("Vertical" + std::to_string(n - 1) + " Horizontal:0"), 1u) << "unwatched: among the kept";
  EXPECT_EQ(log.count("Vertical0 Horizontal:0"), 0u) << "unwatched and dropped";

  dh::engine::LogStore fresh;
  for (int i = 0; i < 3; ++i) fresh.write("hit");
  EXPECT_EQ(fresh.count("hit"), 3u) << "nothing dropped yet: every count is exact";
  // The three earlier lines are counted once when the watch begins, and the next write makes four.
  fresh.watch("hit");
  fresh.write("hit");
  EXPECT_EQ(fresh.count("hit"), 4u) << "a watch starts from the kept lines";
}

}  // namespace
