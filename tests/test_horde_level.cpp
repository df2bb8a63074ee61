// The horde level as shipped (scenes/horde.json, scene 2): its start gives a new player room to
// look around and try the stick before anything can reach the survivor.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/text_label.h"
#include "state/state.h"
#include "support.h"

namespace {

// Put on the survivor by the test: remembers the name of everything it touches.
class TouchLog : public dh::Component {
 public:
  std::set<std::string> names;
  void contact_began(const dh::Contact& c) override { names.insert(c.other_name); }
};

struct HordeStart {
  test::Game game{1280, 720, 2};
  TouchLog* log = nullptr;
  HordeStart() {
    dh::Object* player = game.world().resolve("player");
    if (!player) {
      ADD_FAILURE() << "scene 2 has no object named \"player\"";
      return;
    }
    log = &player->add<TouchLog>();
    game.step();
  }
  // Everything the survivor touched besides the floor.
  std::set<std::string> other_touches() const {
    std::set<std::string> s = log ? log->names : std::set<std::string>{};
    s.erase("Plane");
    return s;
  }
};

std::string list(const std::set<std::string>& s) {
  std::string out;
  for (auto& n : s) out += (out.empty() ? "" : ", ") + n;
  return out.empty() ? "nothing" : out;
}

// What a player is told: the goal at the start (gone after a while), the gun in hand, and
// plainly when it is empty, until a pickup gives bullets again.
TEST(HordeLevel, TheHudSaysTheGoalTheGunAndAnEmptyGun) {
  HordeStart h;
  dh::engine::World& w = h.game.world();
  auto text = [&](const char* path) { return w.resolve(path)->find<dh::TextLabel>()->text; };
  EXPECT_EQ(text("HUD/Pista"), "Shoot the 6 red targets before they cross the red line, then reach the gate");
  EXPECT_EQ(text("HUD/Arma"), "Rifle");
  const dh::Color normal = w.resolve("HUD/Arma")->find<dh::TextLabel>()->color;
  state::controlador.balas = 0;
  h.game.step();
  EXPECT_EQ(text("HUD/Arma"), "Rifle: out of bullets: pick up a weapon");
  EXPECT_NE(w.resolve("HUD/Arma")->find<dh::TextLabel>()->color, normal);
  state::controlador.Arma = 2;
  state::controlador.balas = 30;
  h.game.step();
  EXPECT_EQ(text("HUD/Arma"), "Shotgun");
  EXPECT_EQ(w.resolve("HUD/Arma")->find<dh::TextLabel>()->color, normal);
  h.game.step(10 * 60);
  EXPECT_EQ(w.resolve("HUD/Pista"), nullptr) << "the hint goes after 10 s";
}

TEST(HordeLevel, StandingStillForTenSecondsNothingTouchesTheSurvivor) {
  HordeStart h;
  ASSERT_NE(h.log, nullptr);
  h.game.step(10 * 60);
  EXPECT_EQ(h.log->names.count("Plane"), 1u) << "the survivor stands on the floor, so the log hears contacts";
  EXPECT_EQ(h.other_touches(), std::set<std::string>{}) << "touched: " << list(h.other_touches());
  EXPECT_FALSE(state::controlador.perdio);
  EXPECT_FALSE(state::controlador.gano);
  EXPECT_EQ(h.game.rt->world().scene_index(), 2);
}

TEST(HordeLevel, WalkingThreeSecondsAnyWayFromTheStartTouchesOnlyTheFloor) {
  const struct {
    const char* way;
    dh::Vec2 stick;  // horizontal, vertical
    dh::Vec3 heading;
  } ways[] = {{"forward", {0, 5}, {0, 0, 1}},
              {"back", {0, -5}, {0, 0, -1}},
              {"right", {5, 0}, {1, 0, 0}},
              {"left", {-5, 0}, {-1, 0, 0}}};
  for (const auto& w : ways) {
    HordeStart h;
    ASSERT_NE(h.log, nullptr);
    const dh::Vec3 start = h.game.world().resolve("player")->world_position();
    h.game.world().stick = w.stick;
    h.game.step(3 * 60);
    h.game.world().stick.reset();
    const dh::Vec3 walked = h.game.world().resolve("player")->world_position() - start;
    EXPECT_EQ(h.other_touches(), std::set<std::string>{}) << w.way << ": touched " << list(h.other_touches());
    EXPECT_GT(glm::dot(walked, w.heading), 25.0f)
        << w.way << ": the survivor did not get far, so the test proves little";
    EXPECT_FALSE(state::controlador.perdio) << w.way;
  }
}

}  // namespace

namespace {

// The shipped zombie template refuses what would break the roster: a slot outside 2..45, or a
// slot whose role a second object already carries.
TEST(HordeLevel, ZombieInstancesOutsideTheSlotsOrSharingOneAreRefused) {
  test::Bare bare;
  bare.world->templates().load_folder(test::root() + "/scenes/templates");
  const nlohmann::json floor = {{"name", "Plane"}};
  const struct {
    const char* what;
    nlohmann::json zombies;
    const char* message;
  } cases[] = {
      {"slot 46",
       {{{"instance", "Zombie"}, {"params", {{"slot", 46}}}}},
       "horde.json: object 'Horde/children[0]': field 'params.slot': 46 is outside 2 to 45"},
      {"slot 1",
       {{{"instance", "Zombie"}, {"params", {{"slot", 1}}}}},
       "horde.json: object 'Horde/children[0]': field 'params.slot': 1 is outside 2 to 45"},
      {"slot 17 twice",
       {{{"instance", "Zombie"}, {"params", {{"slot", 17}}}}, {{"instance", "Zombie"}, {"params", {{"slot", 17}}}}},
       "horde.json: object 'Horde/Zombie (instance of 'Zombie' at Horde/children[1], params {\"slot\":17})': field "
       "'components[5].type': Z17 may be on one object of a scene only"},
  };
  for (const auto& c : cases) {
    const nlohmann::json scene = {{"settings", {{"layers", {"floor", "zombie"}}}},
                                  {"objects", {floor, {{"name", "Horde"}, {"children", c.zombies}}}}};
    try {
      bare.world->load_scene_json(scene, "horde.json");
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const dh::engine::LoadError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.what << ":\n  " << e.what();
    }
  }
}

}  // namespace
