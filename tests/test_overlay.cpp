// The developer overlay's logic, headless: where the debug drawing puts its lines, how the log
// console folds repeats, how an edited text becomes a field value (and when it is refused),
// and the runtime's pause / step / time scale. One offscreen picture with the overlay open.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>

#include "engine/devtools/overlay.h"
#include "engine/navigation/nav_world.h"
#include "picture.h"
#include "platform/animator.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/text_label.h"
#include "support.h"

namespace {

using dh::Vec3;
using nlohmann::json;
namespace en = dh::engine;

// The comparison includes the tolerance itself, and a NaN in either point makes it false, so a
// broken transform fails a check instead of passing it.
bool near(Vec3 a, Vec3 b, float tol = 1e-4f) { return glm::length(a - b) <= tol; }

// ------------------------------------------------------------------------ collider wireframes

struct Wireframes : ::testing::Test {
  // GoogleTest builds a new fixture for every test, so each one starts with its own world; cases
  // looped inside one test share it.
  test::Bare bare;
  // One object holding a collider, optionally under a turned and scaled parent, so the world
  // transform is more than a position.
  dh::Object* load(json collider, json rotation = {0, 0, 0}, json scale = {1, 1, 1}) {
    json child = {{"name", "Shape"},
                  {"position", {1, 2, 3}},
                  {"rotation", rotation},
                  {"scale", scale},
                  {"components", {collider}}};
    // The holder's scale is the same on all three axes, so it doubles and turns the child without
    // shearing it. That keeps boxes rectangular even when the child has a rotation of its own.
    bare.load({{"objects",
                {{{"name", "Holder"},
                  {"position", {-4, 0.5, 2}},
                  {"rotation", {0, 30, 0}},
                  {"scale", {2, 2, 2}},
                  {"children", {child}}}}}});
    // The world owns the returned object. The pointer must not be used after the holder is
    // removed, which the tests do at the end of a case.
    return bare.world->resolve("Holder/Shape");
  }
  // The object must hold a Collider, since the result of find is dereferenced unchecked. The body
  // goes in as a pointer because the objects made by load have none. The tests on this fixture
  // check geometry only, so one colour serves them all.
  static std::vector<dh::engine::render::Line> lines_of(dh::Object& o) {
    std::vector<dh::engine::render::Line> out;
    en::append_collider_lines(*o.find<dh::Collider>(), o.find<dh::RigidBody>(), en::debug_colors::kStaticCollider, out);
    return out;
  }
  // The fourth component is 1 so that the matrix applies its translation as well as its rotation
  // and scale.
  static Vec3 world(const dh::Object& o, Vec3 local) { return Vec3(o.world_matrix() * glm::vec4(local, 1.0f)); }
};

// Works out the eight corners independently through the object's world matrix, then names each
// line end by the corner it lands on. From those numbers it can check the shape of the wireframe
// without depending on the order in which the lines are written.
TEST_F(Wireframes, ABoxShowsItsTwelveEdgesBetweenTheCornersOfTheCollider) {
  struct Case {
    const char* what;
    json rotation, scale, size, center;
  } cases[] = {
      {"plain cube", {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}},
      {"long box, turned and scaled, off centre", {10, 45, -20}, {1, 0.5, 3}, {2, 1, 4}, {0.5, -1, 0.25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dh::Object* o =
        load({{"type", "Collider"}, {"shape", "box"}, {"size", c.size}, {"center", c.center}}, c.rotation, c.scale);
    ASSERT_NE(o, nullptr);
    const Vec3 size(c.size[0].get<float>(), c.size[1].get<float>(), c.size[2].get<float>());
    const Vec3 center(c.center[0].get<float>(), c.center[1].get<float>(), c.center[2].get<float>());
    // The corners where the object's own transform puts the box (scale, rotation, parents).
    std::vector<Vec3> corners;
    // The bits of i choose the sides: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is (1, -1,
    // 1), which in the second case gives the local point (0.5 + 1, -1 - 0.5, 0.25 + 2) = (1.5,
    // -1.5, 2.25). The edge check below relies on this numbering.
    for (int i = 0; i < 8; ++i) {
      const Vec3 sign(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
      corners.push_back(world(*o, center + 0.5f * size * sign));
    }
    const auto lines = lines_of(*o);
    ASSERT_EQ(lines.size(), 12u);
    std::map<int, int> uses;  // corner -> edges meeting there
    // Gives the number of the corner at p, or -1 when there is none. The tolerance is looser than
    // the default to absorb rounding in the transforms, yet far below the shortest world side in
    // the cases (1 x 0.5 x 2 = 1), so a point cannot match two corners.
    auto corner_of = [&](Vec3 p) {
      for (int i = 0; i < 8; ++i)
        if (near(p, corners[size_t(i)], 1e-3f)) return i;
      return -1;
    };
    for (const auto& l : lines) {
      const int a = corner_of(l.from), b = corner_of(l.to);
      // These two stop the test on a -1, which would otherwise go into the bit count and into the
      // map as if it were a corner.
      ASSERT_GE(a, 0) << "an edge starts off the box's corners";
      ASSERT_GE(b, 0) << "an edge ends off the box's corners";
      // Neighbouring corners differ in exactly one bit. Corners 1 and 5 give 4, one bit, an edge
      // along z; corners 0 and 3 give 3, two bits, a diagonal across a face. A line of no length
      // gives 0 and fails too.
      EXPECT_EQ(__builtin_popcount(unsigned(a ^ b)), 1) << "an edge runs along one side, not across a face";
      ++uses[a];
      ++uses[b];
    }
    // The map only holds corners that some line touched, so its size shows that none was missed.
    // Twelve lines have 24 ends, which is three for each of eight corners.
    ASSERT_EQ(uses.size(), 8u);
    for (auto& [corner, n] : uses) EXPECT_EQ(n, 3) << "corner " << corner;
    // Removing the holder takes the child with it, so the next case can load its own objects under
    // the same names.
    bare.world->remove_now(bare.world->resolve("Holder"));
  }
}

// Both shapes are checked by distance, not by counting lines, so the number of segments in a
// circle can change without touching the test.
TEST_F(Wireframes, RoundShapesStayOnTheSurfaceBulletUses) {
  // A sphere takes its object's largest scale; a capsule its largest across and its height
  // along y. The holder doubles everything.
  {
    SCOPED_TRACE("sphere");
    dh::Object* o =
        load({{"type", "Collider"}, {"shape", "sphere"}, {"radius", 0.5}, {"center", {0, 1, 0}}}, {0, 0, 0}, {1, 3, 1});
    // The offset goes through the full transform as well: one unit up becomes 1 x 3 x 2 = 6 units
    // above the object.
    const Vec3 centre = world(*o, {0, 1, 0});
    // Local radius 0.5, times the child's largest scale 3 (its y), times the holder's 2, makes 3.
    const float r = 0.5f * 3 * 2;
    const auto lines = lines_of(*o);
    ASSERT_FALSE(lines.empty());
    float top = -1e9f;
    for (const auto& l : lines) {
      EXPECT_NEAR(glm::length(l.from - centre), r, 1e-3f);
      EXPECT_NEAR(glm::length(l.to - centre), r, 1e-3f);
      // Tracks the highest line start. Chords between points on a circle dip below it, so the
      // height is only reached if a segment begins right at the top.
      top = std::max(top, l.from.y);
    }
    EXPECT_NEAR(top, centre.y + r, 1e-3f) << "a circle passes over the top";
    bare.world->remove_now(bare.world->resolve("Holder"));
  }
  {
    SCOPED_TRACE("capsule");
    // The quarter turn about z lays the capsule on its side, so drawing that used the world's y
    // axis instead of the object's would fail.
    dh::Object* o = load({{"type", "Collider"}, {"shape", "capsule"}, {"radius", 0.5}, {"height", 3}}, {0, 0, 90});
    // Total height 3 x 2 along the object's turned y axis, radius 0.5 x 2.
    const Vec3 centre = o->world_position();
    const Vec3 axis = glm::normalize(o->up());
    // The total height is 3 x 2 = 6, so half of it is 3. Taking off the cap radius 0.5 x 2 = 1
    // leaves 2 from the middle to each cap centre.
    const float r = 1.0f, half = 3.0f - r;  // cap centres at +-half along the axis
    float reach = 0;
    for (const auto& l : lines_of(*o)) {
      for (Vec3 p : {l.from, l.to}) {
        const float along = glm::dot(p - centre, axis);
        // Clamping finds the closest point of the core segment. A point 2.6 along the axis is
        // measured from the cap centre at 2, one at 1.2 from the axis right beside it, so one
        // distance check covers both caps and sides.
        const Vec3 nearest = centre + axis * std::clamp(along, -half, half);
        EXPECT_NEAR(glm::length(p - nearest), r, 1e-3f) << "every point is one radius from the core segment";
        reach = std::max(reach, std::abs(along));
      }
    }
    // The distance check alone would pass for a capsule drawn without its caps; the furthest point
    // has to reach 2 + 1 = 3.
    EXPECT_NEAR(reach, half + r, 1e-3f) << "the caps reach half the total height";
  }
}

// Uses the collider's own contains as the reference, so the outline and the hit test cannot drift
// apart. The object's scale and the collider's offset both differ from their neutral values, to
// bring them into the comparison.
TEST_F(Wireframes, A2DBoxOutlinesExactlyWhatItContains) {
  bare.load({{"objects",
              {{{"name", "Button"},
                {"position", {2, 3, 5}},
                {"scale", {2, 1, 1}},
                {"components", {{{"type", "Collider2D"}, {"size", {1.5, 0.5}}, {"offset", {0.25, -1}}}}}}}}});
  const auto* c = bare.world->resolve("Button")->find<dh::Collider2D>();
  std::vector<dh::engine::render::Line> lines;
  en::append_collider_2d_lines(*c, en::debug_colors::kCollider2d, lines);
  ASSERT_EQ(lines.size(), 4u);
  Vec3 mid(0);
  // Averages the four starting points, a quarter each. This is the centre as long as each corner
  // starts exactly one line, which a closed outline does.
  for (const auto& l : lines) mid += 0.25f * l.from;
  for (const auto& l : lines) {
    EXPECT_FLOAT_EQ(l.from.z, 5.0f);
    // A step of 0.01 towards the middle. All points share the same z, so the step stays in the
    // plane; adding it must land inside the box and subtracting it outside.
    const Vec3 inward = glm::normalize(mid - l.from) * 0.01f;
    EXPECT_TRUE(c->contains(l.from.x + inward.x, l.from.y + inward.y)) << "just inside a corner";
    EXPECT_FALSE(c->contains(l.from.x - inward.x, l.from.y - inward.y)) << "just outside a corner";
  }
}

// ------------------------------------------------------------------------ gathering the scene

struct Gathering : ::testing::Test {
  test::Bare bare;
  // Sets up one collider of each kind the drawing tells apart: static, dynamic, kinematic and
  // inactive. The floor's top is at y = 0 (-0.5 plus half of 1), and the wall covers x from -4 to
  // 4 between the walker at z = -5 and the far side.
  Gathering() {
    json floor = {{"name", "Floor"},
                  {"position", {0, -0.5, 0}},
                  {"components", {{{"type", "Collider"}, {"size", {20, 1, 20}}, {"walkable", true}}}}};
    json wall = {{"name", "Wall"},
                 {"position", {0, 1, 0}},
                 {"components", {{{"type", "Collider"}, {"size", {8, 2, 1}}, {"obstacle", true}}}}};
    json crate = {
        {"name", "Crate"}, {"position", {6, 3, 6}}, {"components", {{{"type", "Collider"}}, {{"type", "RigidBody"}}}}};
    json mover = {{"name", "Mover"},
                  {"position", {-6, 1, 6}},
                  {"components", {{{"type", "Collider"}}, {{"type", "RigidBody"}, {"kinematic", true}}}}};
    json off = {{"name", "Off"}, {"active", false}, {"components", {{{"type", "Collider"}}}}};
    json walker = {{"name", "Walker"},
                   {"position", {0, 0, -5}},
                   {"components", {{{"type", "NavAgent"}, {"radius", 0.4}, {"height", 1.8}}}}};
    // The navmesh entry in the settings is what gives the scene a mesh; the walkable floor and the
    // obstacle wall shape it for the mesh and path tests below.
    bare.world->load_scene_json(
        {{"settings", {{"navmesh", json::object()}}}, {"objects", {floor, wall, crate, mover, off, walker}}},
        "/tmp/dh_test_overlay_gather.json");
  }
  std::vector<dh::engine::render::Line> gather(en::DebugDrawToggles t) {
    std::vector<dh::engine::render::Line> out;
    en::gather_debug_lines(*bare.world, t, out);
    return out;
  }
  // Compares colours exactly, so lines are sorted into kinds by the same palette constants the
  // drawing uses.
  static size_t count(const std::vector<dh::engine::render::Line>& lines, dh::Color c) {
    return size_t(std::count_if(lines.begin(), lines.end(), [&](auto& l) { return l.color == c; }));
  }
};

TEST_F(Gathering, EachToggleAddsOnlyItsOwnKindOfLine) {
  EXPECT_TRUE(gather({}).empty()) << "nothing is drawn with every toggle off";

  const auto colliders = gather({.colliders = true});
  EXPECT_EQ(count(colliders, en::debug_colors::kStaticCollider), 24u) << "floor and wall; the inactive box is left out";
  EXPECT_EQ(count(colliders, en::debug_colors::kDynamicCollider), 12u);
  EXPECT_EQ(count(colliders, en::debug_colors::kKinematicCollider), 12u);
  // The three counts add up to 24 + 12 + 12 = 48, so the total proves that no line of another
  // colour slipped in.
  EXPECT_EQ(colliders.size(), 48u);

  const auto mesh = gather({.navmesh = true});
  ASSERT_FALSE(mesh.empty());
  EXPECT_EQ(count(mesh, en::debug_colors::kNavmesh), mesh.size());
  const auto* nav = bare.world->system<dh::engine::NavSystem>();
  for (const auto& l : mesh) {
    // Looks up the middle of each edge rather than its ends, with little room sideways and more in
    // height, so an edge that cut across a hole in the mesh would be found out.
    const auto p = nav->mesh()->nearest_point(0.5f * (l.from + l.to), Vec3(0.1f, 0.5f, 0.1f));
    ASSERT_TRUE(p.has_value()) << "a navmesh edge lies on the navmesh";
    EXPECT_LT(std::abs(l.from.y), 0.3f) << "on the floor's top";
  }
}

TEST_F(Gathering, AnAgentsPathRunsFromItRoundTheWallToItsDestination) {
  auto* agent = bare.world->resolve("Walker")->find<dh::NavAgent>();
  EXPECT_TRUE(gather({.agent_paths = true}).empty()) << "no destination, no path";
  agent->set_destination({0, 0, 5});
  // The path is not there as soon as the destination is set; the world has to run first. The
  // walker may have moved by then, so the path is compared with its current position and not with
  // where it started.
  bare.step(2);
  const auto path = gather({.agent_paths = true});
  ASSERT_GE(path.size(), 2u) << "the wall is in the way: the path bends";
  EXPECT_TRUE(near(path.front().from, agent->object().world_position(), 1e-3f));
  EXPECT_NEAR(path.back().to.x, 0, 0.2);
  EXPECT_NEAR(path.back().to.z, 5, 0.2);
  // The end of each segment must be the start of the next. With the checks on the first and last
  // points, this ties the whole line together.
  for (size_t i = 1; i < path.size(); ++i) EXPECT_TRUE(near(path[i - 1].to, path[i].from)) << "one unbroken line";
  float widest = 0;
  // The wall is 8 wide and centred on x = 0, so its ends are at -4 and 4. The absolute value lets
  // the path go round either one.
  for (const auto& l : path) widest = std::max(widest, std::abs(l.to.x));
  EXPECT_GT(widest, 4.0f) << "it bends round the end of the 8-wide wall";
}

TEST_F(Gathering, DebugRaysShowForTheFrameAfterTheyWereCast) {
  // The direction is not normalised: from (1, 1, 1), a direction of (0, 0, 3) ends at (1, 1, 4).
  dh::physics::debug_ray({1, 1, 1}, {0, 0, 3}, {1, 0, 0, 1});
  EXPECT_TRUE(gather({.rays = true}).empty()) << "rays of a frame still running are not shown yet";
  // Finishing a frame is what makes the rays cast during it visible. The second step below
  // finishes a frame without rays, which clears the picture again.
  bare.step(1);
  const auto rays = gather({.rays = true});
  ASSERT_EQ(rays.size(), 1u);
  EXPECT_TRUE(near(rays[0].from, {1, 1, 1}));
  EXPECT_TRUE(near(rays[0].to, {1, 1, 4})) << "the direction's length is the ray's";
  EXPECT_EQ(rays[0].color, (dh::Color{1, 0, 0, 1}));
  bare.step(1);
  EXPECT_TRUE(gather({.rays = true}).empty()) << "a ray shows for one frame";
}

// ------------------------------------------------------------------------ the log console

using Runs = std::vector<std::tuple<std::string, uint64_t, uint64_t>>;  // text, first line, count

// Turns runs into plain tuples, which compare with == and can be written as literals. The open
// parameter type lets it take both the result of collapse_log and the runs held by a LogView.
Runs runs_of(const auto& runs) {
  Runs out;
  for (const auto& r : runs) out.emplace_back(r.text, r.first, r.count);
  return out;
}

TEST(LogConsole, RepeatsFoldIntoOneLineWithACountAloneOrTakingTurns) {
  const std::deque<std::string> log = {"start", "tick", "tick", "tick", "Hit", "tick", "hit", "hit"};
  // Two debug lines taking turns every tick, then five different lines: the fifth pushes the
  // first out of the lines a repeat is looked for in, so it shows again.
  const std::deque<std::string> turns = {"RP5", "RP7", "RP5", "RP7", "RP5", "a", "b", "c", "d", "RP5", "RP7"};
  struct Case {
    const char* what;
    // A reference to one of the two logs above, which outlive the table.
    const std::deque<std::string>& log;
    std::string filter;
    bool collapse;
    Runs expected;
  } cases[] = {
      {"collapsed", log, "", true, {{"start", 10, 1}, {"tick", 11, 4}, {"Hit", 14, 1}, {"hit", 16, 2}}},
      {"every line",
       log,
       "",
       false,
       {{"start", 10, 1},
        {"tick", 11, 1},
        {"tick", 12, 1},
        {"tick", 13, 1},
        {"Hit", 14, 1},
        {"tick", 15, 1},
        {"hit", 16, 1},
        {"hit", 17, 1}}},
      // "Hit" and "hit" differ as lines but both match the filter, whatever its case.
      {"filtered, any case", log, "HIT", true, {{"Hit", 14, 1}, {"hit", 16, 2}}},
      // Folding looks at every line, so a count is the same with or without the filter.
      {"filtered counts", log, "tick", true, {{"tick", 11, 4}}},
      {"nothing matches", log, "zombie", true, {}},
      {"taking turns",
       turns,
       "",
       true,
       {{"RP5", 10, 3},
        {"RP7", 11, 2},
        {"a", 15, 1},
        {"b", 16, 1},
        {"c", 17, 1},
        {"d", 18, 1},
        {"RP5", 19, 1},
        {"RP7", 20, 1}}},
      {"taking turns, filtered", turns, "rp7", true, {{"RP7", 11, 2}, {"RP7", 20, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(runs_of(en::collapse_log(c.log, 10, c.filter, c.collapse)), c.expected);
  }
}

// LogView keeps its runs between updates, so its result could differ from folding the whole log
// again. The test feeds it step by step and compares it with a fresh fold or with runs worked out
// by hand.
TEST(LogConsole, TheLiveViewMatchesAFreshOneAsTheLogGrowsAndTheCapDropsOldLines) {
  dh::engine::LogStore store;
  en::LogView view;
  auto fresh = [&] { return runs_of(en::collapse_log(store.lines(), store.first_kept(), "", true)); };
  for (int i = 0; i < 3; ++i) store.write("tick");
  // update tells whether the runs changed; with no new lines and the same filter it returns false,
  // as checked further down.
  EXPECT_TRUE(view.update(store.lines(), store.first_kept(), "", true));
  for (int i = 0; i < 2; ++i) store.write("tick");
  view.update(store.lines(), store.first_kept(), "", true);
  EXPECT_EQ(runs_of(view.runs()), (Runs{{"tick", 0, 5}})) << "a run across two updates stays one run";
  EXPECT_FALSE(view.update(store.lines(), store.first_kept(), "", true)) << "nothing new, nothing changed";
  store.write("boom");
  store.write("tick");
  view.update(store.lines(), store.first_kept(), "", true);
  EXPECT_EQ(runs_of(view.runs()), fresh());
  view.update(store.lines(), store.first_kept(), "boom", true);
  EXPECT_EQ(runs_of(view.runs()), (Runs{{"boom", 5, 1}})) << "a new filter starts over";

  // The log's cap drops lines from the front: the view forgets them as a fresh view would.
  std::deque<std::string> capped = {"a", "a", "a", "b"};
  en::LogView live;
  live.update(capped, 0, "", true);
  capped.pop_front();
  capped.pop_front();
  capped.push_back("b");
  live.update(capped, 2, "", true);
  EXPECT_EQ(runs_of(live.runs()), (Runs{{"a", 2, 1}, {"b", 3, 2}}));
  EXPECT_EQ(runs_of(live.runs()), runs_of(en::collapse_log(capped, 2, "", true)));
}

// ------------------------------------------------------------------------ editing values

struct Editing : ::testing::Test {
  // The shared state is global to the process. Resetting it before and after each test keeps edits
  // from leaking in or out, even when a test stops early on an assertion.
  Editing() { state::reset_all(); }
  ~Editing() override { state::reset_all(); }
};

// Covers the ways a number can be refused: text left over after it ("1.5x"), the wrong kind ("2.5"
// for a whole number), nothing at all, a value that does not fit, and nan or inf. Empty text is
// refused for a number but is a valid string.
TEST_F(Editing, SharedFieldsTakeATextOfTheirTypeAndRefuseAnyOther) {
  struct Case {
    const char* field;
    const char* text;
    bool accepted;
    // For a refused text this is the value after a reset, such as 1 for game.round. The literals
    // carry the field's own type: 2.5f for game.xw, but 0.125 for game.Rki.
    state::Value after;  // the field's value afterwards
  } cases[] = {
      {"game.round", " 7 ", true, 7},
      {"game.round", "-3", true, -3},
      {"game.round", "+5", true, 5},  // typed by a person: one leading + is fine
      {"game.round", "0x10", false, 1},
      {"game.round", "2.5", false, 1},
      {"game.round", "abc", false, 1},
      {"game.round", "99999999999", false, 1},
      {"game.round", "", false, 1},
      {"game.xw", "2.5", true, 2.5f},
      {"game.xw", "4", true, 4.0f},
      {"game.xw", "1e-3", true, 0.001f},
      {"game.xw", "1.5x", false, 0.0f},
      {"game.xw", "nan", false, 0.0f},
      {"game.xw", "inf", false, 0.0f},
      {"game.xw", "1e39", false, 0.0f},  // past a float's range
      {"game.Rki", "0.125", true, 0.125},
      {"game.activado", "true", true, true},
      {"game.activado", "1", true, true},
      {"game.activado", "yes", false, false},
      {"game.cadena", "two words", true, std::string("two words")},
      {"game.cadena", "", true, std::string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- \"" + c.text + "\"");
    // Without this, a refused text would be compared with what an earlier case had stored.
    state::reset_all();
    std::string error;
    EXPECT_EQ(en::set_state_from_text(c.field, c.text, &error), c.accepted) << error;
    EXPECT_EQ(state::get(c.field), c.after);
    if (!c.accepted) {
      EXPECT_NE(error.find(c.field), std::string::npos) << "the reason names the field: " << error;
    } else {
      // What the overlay shows afterwards reads back as the same value.
      state::Value again;
      // Parses the displayed text back, so a display that dropped digits the parser needs would
      // fail here. The parser accepts a null error pointer when the reason is not wanted.
      ASSERT_TRUE(en::parse_state_value(state::find(c.field)->type, en::state_value_text(state::get(c.field)), &again,
                                        nullptr));
      EXPECT_EQ(again, c.after);
    }
  }
  std::string error;
  // A name that is not a shared field is refused with a message, in the same way as a bad value.
  EXPECT_FALSE(en::set_state_from_text("game.nope", "1", &error));
  EXPECT_NE(error.find("game.nope"), std::string::npos);
}

TEST_F(Editing, DesignerFieldsAreEditedByTheirTypeAndReferencesAreLeftToTheSceneFile) {
  test::Bare bare;
  const json scene = {{"objects",
                       {{{"name", "Box"},
                         {"components",
                          {{{"type", "Collider"}, {"size", {1, 2, 3}}},
                           {{"type", "TextLabel"}, {"text", "hi"}, {"color", {0.5, 0.5, 0.5, 0.25}}}}}}}}};
  // A refused edit leaves the whole value alone: "4 x 6" does not store the 4. Commas and spaces
  // both separate numbers on input, while the display uses spaces. A colour given as three numbers
  // keeps its alpha, so "1 0 0" on the label shows as "1 0 0 0.25".
  struct Case {
    const char* component;
    const char* field;
    const char* text;
    bool accepted;
    const char* shown;  // field_value_text afterwards
  } cases[] = {
      {"Collider", "size", "4, 5.5, 6", true, "4 5.5 6"},
      {"Collider", "size", "4 5", false, "1 2 3"},
      {"Collider", "size", "4 5 6 7", false, "1 2 3"},
      {"Collider", "size", "4 x 6", false, "1 2 3"},
      {"Collider", "radius", "0.1", true, "0.1"},
      {"Collider", "radius", "wide", false, "0.5"},
      {"Collider", "walkable", "true", true, "true"},
      {"Collider", "walkable", "2", false, "false"},
      {"Collider", "shape", "sphere", true, "sphere"},
      {"Collider", "shape", "cone", false, "box"},  // a ModelView shape, none of a Collider's
      {"TextLabel", "style", "outline", true, "outline"},
      {"Collider", "layer", "default", true, "default"},
      {"Collider", "mask", "default", false, "all"},  // a list: shown, set in the scene file
      {"TextLabel", "text", "a longer text", true, "a longer text"},
      {"TextLabel", "size", "18", true, "18"},
      {"TextLabel", "color", "1 0 0", true, "1 0 0 0.25"},
      {"TextLabel", "color", "0 1 0 1", true, "0 1 0 1"},
      {"TextLabel", "color", "red", false, "0.5 0.5 0.5 0.25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.component) + "." + c.field + " <- \"" + c.text + "\"");
    // Each case starts from the scene's values.
    bare.load(scene);
    // Points into the world just loaded, so it is looked up again for every case.
    dh::Component* target = nullptr;
    for (auto& comp : bare.world->resolve("Box")->components())
      if (comp->type_name() == c.component) target = comp.get();
    ASSERT_NE(target, nullptr);
    // The field description comes from the component's type and not from the instance, which is
    // why the calls below need both.
    const dh::FieldInfo* f = target->info()->field(c.field);
    ASSERT_NE(f, nullptr);
    std::string error;
    EXPECT_EQ(en::set_field_from_text(*target, *f, c.text, &error), c.accepted) << error;
    EXPECT_EQ(en::field_value_text(*target, *f), c.shown);
    if (!c.accepted) {
      EXPECT_NE(error.find(c.field), std::string::npos) << error;
    }
  }

  // Reference fields are shown but not edited here: they name objects and templates.
  int references = 0;
  // Walks the whole catalogue instead of naming types, so a component added later with a reference
  // field is covered without changing this test.
  for (const auto& info : dh::catalogue().entries()) {
    for (const dh::FieldInfo& f : info->fields) {
      if (f.type != dh::FieldType::Object && f.type != dh::FieldType::Template) continue;
      ++references;
      // The component is made straight from its factory and belongs to no object; the refusal has
      // to work without a world around it.
      auto component = info->factory();
      std::string error;
      EXPECT_FALSE(en::set_field_from_text(*component, f, "Anything", &error)) << info->name << "." << f.name;
      EXPECT_FALSE(en::field_editable(f.type));
    }
  }
  // Keeps the loop above from passing simply because it found nothing to check.
  EXPECT_GT(references, 0) << "the catalogue has reference fields to try";
}

// ------------------------------------------------------------------------ pause, step, time scale

TEST(FrameControls, APausedRunRunsNoWorldFrameAndAStepRunsExactlyOne) {
  test::Game g(1280, 720, 0);
  dh::engine::Runtime& rt = *g.rt;
  int commands = 0;  // how often the scenario hook ran
  // Runs one runtime frame with a hook that counts its own calls. Comparing that count with the
  // world's frame count shows whether the hook and the world stop and move together.
  auto frame = [&] {
    return rt.frame([&] {
      ++commands;
      return true;
    });
  };

  ASSERT_TRUE(frame());
  const int64_t start = g.world().frame_count();
  // Compared exactly, not within a tolerance: at the normal speed the scale must not introduce any
  // rounding.
  EXPECT_EQ(g.world().delta(), rt.options().dt) << "untouched controls leave dt exactly as it was";

  rt.set_paused(true);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(frame()) << "a paused run goes on";
  EXPECT_EQ(g.world().frame_count(), start);
  EXPECT_EQ(commands, 1) << "a scenario's next commands wait with the frame they belong to";

  // This only asks for a step. The world moves in the next call to frame, and the two calls after
  // that must leave it still again.
  rt.step_once();
  frame();
  EXPECT_EQ(g.world().frame_count(), start + 1);
  EXPECT_EQ(commands, 2);
  frame();
  frame();
  EXPECT_EQ(g.world().frame_count(), start + 1) << "one step, one frame";

  // The request is a flag and not a counter: two requests followed by two frames move the world
  // from start + 1 to start + 2, not to start + 3.
  rt.step_once();
  rt.step_once();
  frame();
  frame();
  EXPECT_EQ(g.world().frame_count(), start + 2) << "asking twice before a frame is still one step";

  rt.set_paused(false);
  frame();
  EXPECT_EQ(g.world().frame_count(), start + 3);
}

TEST(FrameControls, TheTimeScaleMultipliesEachFramesDtWithinItsRange) {
  test::Game g(1280, 720, 0);
  dh::engine::Runtime& rt = *g.rt;
  const float dt = rt.options().dt;
  // Each pair is the scale asked for and the one expected. The range is 0.1 to 4, so 10 becomes 4
  // and 0 becomes 0.1. NaN compares false with every bound and plain clamping would let it
  // through, so it has its own result, 1. Only the first entry has to spell out the pair type.
  for (auto [asked, used] : {std::pair{2.0f, 2.0f}, {0.5f, 0.5f}, {10.0f, 4.0f}, {0.0f, 0.1f}, {NAN, 1.0f}}) {
    rt.set_time_scale(asked);
    EXPECT_FLOAT_EQ(rt.time_scale(), used) << "asked " << asked;
    // The clock is read before the frame so that the check covers its advance as well as delta;
    // both must use the scaled dt.
    const double before = g.world().now();
    rt.frame();
    EXPECT_FLOAT_EQ(g.world().delta(), dt * used);
    EXPECT_NEAR(g.world().now() - before, double(dt * used), 1e-6);
  }
}

// ------------------------------------------------------------------------ the picture

using test::load_png;
using test::Picture;

// Casts a debug ray ahead of its object every tick (what aiming code does).
class Looker : public dh::Component {
 public:
  // A debug ray shows for one frame only, so it has to be cast again on every tick to stay in
  // view. It starts one unit above the object and is 4 long, the length of the vector passed in.
  void tick() override {
    dh::physics::debug_ray(object().world_position() + Vec3(0, 1, 0), object().forward() * 4.0f, {1, 0.2f, 0.2f, 1});
  }
  // The component has no fields for a scene to set.
  static void describe(dh::ComponentDef<Looker>&) {}
};

// A small yard: floor, crates, a pillar, four zombies walking to the gate, a camera above.
json yard() {
  // Builds one block whose collider and model share a size, so the wireframe should lie on the
  // drawn cube. The flag selects which key is set to true: walkable for ground, obstacle for
  // things the navmesh goes round.
  auto box = [](const char* name, json pos, json size, json color, bool walkable) {
    return json{{"name", name},
                {"position", pos},
                {"components",
                 {{{"type", "Collider"}, {"size", size}, {walkable ? "walkable" : "obstacle", true}},
                  {{"type", "ModelView"}, {"shape", "cube"}, {"size", size}, {"color", color}}}}};
  };
  json objects = {
      {{"name", "Camera"},
       {"position", {0, 13, -15}},
       {"rotation", {40, 0, 0}},
       {"components", {{{"type", "Camera"}, {"main", true}}}}},
      box("Floor", {0, -0.5, 0}, {24, 1, 24}, {0.35, 0.4, 0.3, 1}, true),
      box("Crate1", {-3, 0.75, 1}, {1.5, 1.5, 1.5}, {0.6, 0.45, 0.25, 1}, false),
      box("Crate2", {3.5, 0.75, -1}, {1.5, 1.5, 1.5}, {0.6, 0.45, 0.25, 1}, false),
      box("Fence", {0, 1, 4}, {7, 2, 0.5}, {0.5, 0.5, 0.55, 1}, false),
      {{"name", "Pillar"},
       {"position", {-6, 1.5, -3}},
       {"components",
        {{{"type", "Collider"}, {"shape", "capsule"}, {"radius", 0.6}, {"height", 3}, {"obstacle", true}},
         {{"type", "ModelView"}, {"shape", "capsule"}, {"size", {1.2, 1.5, 1.2}}, {"color", {0.7, 0.7, 0.75, 1}}}}}},
      {{"name", "Ball"},
       {"position", {5, 4, 3}},
       {"components",
        {{{"type", "Collider"}, {"shape", "sphere"}, {"radius", 0.5}},
         {{"type", "RigidBody"}},
         {{"type", "ModelView"}, {"shape", "sphere"}, {"color", {0.9, 0.3, 0.2, 1}}}}}}};
  // The zombies stand at x = -6, -2, 2 and 6. Their colliders are centred at 0.9, half the height
  // of 1.8, which puts the object's position at the feet.
  for (int i = 0; i < 4; ++i) {
    objects.push_back(
        {{"name", "Zombie" + std::to_string(i + 1)},
         {"position", {-6 + 4 * i, 0, -7}},
         {"components",
          {{{"type", "Collider"}, {"shape", "capsule"}, {"radius", 0.4}, {"height", 1.8}, {"center", {0, 0.9, 0}}},
           {{"type", "RigidBody"}, {"kinematic", true}},
           {{"type", "NavAgent"}, {"speed", 2}, {"radius", 0.4}, {"height", 1.8}},
           {{"type", "Animator"}, {"set", "zombie"}},
           {{"type", "ModelView"}, {"shape", "rig:zombie"}, {"color", {0.3, 0.6, 0.3, 1}}},
           {{"type", "TextLabel"}, {"text", "100"}, {"size", 18}, {"offset", {0, 2.3, 0}}},
           {{"type", "Looker"}}}}});
  }
  return {{"settings", {{"grid", true}, {"navmesh", json::object()}}}, {"objects", objects}};
}

// Takes several pictures of one frozen world, so any difference between them comes from the
// overlay. Sample points are compared instead of a stored reference picture.
TEST(OverlayPicture, TheOverlayDocksToTheSidesAndLeavesTheMiddleToTheGame) {
  test::Game g(1280, 720);
  // The type must be known before the yard is loaded, because the scene names it. The catalogue is
  // shared by the whole process, so the check avoids adding it twice when the test is repeated.
  if (!dh::catalogue().find("Looker")) dh::catalogue().add<Looker>("Looker");
  std::string why;
  // A machine without a graphics context skips the test instead of failing it.
  if (!g.rt->open_window(&why)) GTEST_SKIP() << "no OpenGL context here: " << why;
  EXPECT_EQ(g.rt->overlay(), nullptr) << "a headless run never makes the overlay by itself";
  g.world().load_scene_json(yard(), (std::filesystem::temp_directory_path() / "dh_overlay_yard.json").string());
  for (int i = 0; i < 4; ++i) {
    dh::Object* z = g.world().resolve("Zombie" + std::to_string(i + 1));
    // The targets lie at x = -4, -1.5, 1 and 3.5 on the far side of the fence, so the walkers have
    // paths to show in the debug picture.
    z->find<dh::NavAgent>()->set_destination({-4.0f + 2.5f * float(i), 0, 8});
    z->find<dh::Animator>()->set_int("estado", 1);
  }
  for (int i = 0; i < 3; ++i) g.world().log().write("Zombie reached the fence");
  g.world().log().write("controlador: weapon 2 picked up");
  ASSERT_TRUE(g.rt->open_overlay());
  // Lets the world run before it is paused, so that the walkers have paths and the rays of a
  // finished frame are there to draw.
  g.step(60);
  // Taken only after open_overlay has succeeded; before that the pointer is null, as checked
  // above.
  en::DevOverlay& overlay = *g.rt->overlay();
  const auto dir = std::filesystem::temp_directory_path();
  auto shoot = [&](const std::string& name) {
    g.rt->frame();  // paused: draws the same world again, with the overlay as it is now
    g.rt->frame();  // ImGui sizes new windows on their first frame
    const std::string path = (dir / name).string();
    EXPECT_TRUE(g.rt->screenshot(path, &why)) << why;
    return load_png(path);
  };
  // The pause must come before the first picture. Otherwise the zombies and the ball would move
  // between shots and the comparisons would mean nothing.
  g.rt->set_paused(true);
  const Picture game = shoot("dh_overlay_closed.png");
  overlay.set_visible(true);
  overlay.select(g.world().resolve("Zombie2"));
  const Picture open = shoot("dh_overlay_open.png");
  ASSERT_EQ(open.w, 1280);
  ASSERT_EQ(open.h, 720);
  // Allows a small difference, summed over the three colour channels: 2 + 2 + 1 = 5 still counts
  // as the same, 2 + 2 + 2 = 6 does not.
  auto same = [](std::array<int, 3> a, std::array<int, 3> b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 6;
  };
  // Samples 16 rows by 11 columns, 176 points in all, between x = 420 and 820. Every one must
  // match, so a window reaching into the middle is caught if it covers a sample point.
  int middle_same = 0, middle = 0;
  for (int y = 40; y < 680; y += 40)
    for (int x = 420; x < 860; x += 40, ++middle) middle_same += same(game.at(x, y), open.at(x, y));
  EXPECT_EQ(middle_same, middle) << "the middle of the picture is the game's";
  // One column of 16 samples on each side, 150 pixels in from either edge of the 1280-wide
  // picture. More than 16 x 3 / 4 = 12 must change, which leaves room for gaps between windows and
  // for pixels that happen to match.
  int left_changed = 0, right_changed = 0, side = 0;
  for (int y = 40; y < 680; y += 40, ++side) {
    left_changed += !same(game.at(150, y), open.at(150, y));
    right_changed += !same(game.at(1130, y), open.at(1130, y));
  }
  EXPECT_GT(left_changed, side * 3 / 4) << "windows down the left";
  EXPECT_GT(right_changed, side * 3 / 4) << "windows down the right";

  // Every kind of debug drawing on: the lines cross the game's part of the picture. This is
  // the picture to look at.
  overlay.toggles() = {.colliders = true, .navmesh = true, .agent_paths = true, .rays = true};
  const Picture debug = shoot("dh_overlay_debug.png");
  // Compares with the open overlay and not with the bare game, so only the lines count. They are
  // thin, so the grid is finer here, a sample every 10 pixels.
  int drawn = 0;
  for (int y = 20; y < 700; y += 10)
    for (int x = 420; x < 860; x += 10) drawn += !same(open.at(x, y), debug.at(x, y));
  EXPECT_GT(drawn, 20) << "debug lines cross the game's picture";
  // The four toggles stay on, so this also shows that hiding the overlay is enough to stop the
  // debug lines.
  overlay.set_visible(false);
  const Picture closed = shoot("dh_overlay_closed_again.png");
  // Compared without tolerance. This can hold because the paused world has not changed since the
  // first picture.
  EXPECT_EQ(closed.rgb, game.rgb) << "closing the overlay takes its windows and lines away";
}

}  // namespace
