// The scene indices and animation codes the code names agree with the data files that give
// them meaning: scenes/index.json and assets/anim/*.json. A renumbered scene or clip shows up
// here, not as a menu that opens the wrong level or a zombie that walks when it should fall.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "duel/drivers.h"
#include "flow/scene_index.h"
#include "horde/roster.h"
#include "horde/survivor.h"
#include "support.h"

namespace {

nlohmann::json read_json(const std::string& relative) {
  std::ifstream in(test::root() + "/" + relative);
  return nlohmann::json::parse(in);
}

TEST(NamedCodes, SceneIndicesOpenTheirFiles) {
  namespace s = flow::scenes;
  const auto table = read_json("scenes/index.json");
  const struct {
    int index;
    const char* file;
  } rows[] = {
      {s::kTitle, "inicio.json"},      {s::kLoadN1, "loadn1.json"}, {s::kHorde, "horde.json"},
      {s::kGameOver, "gameover.json"}, {s::kLoadN2, "loadn2.json"}, {s::kLoadN3, "loadn3.json"},
      {s::kInter2, "inter2.json"},     {s::kInter3, "inter3.json"}, {s::kInter1, "inter1.json"},
      {s::kDuel2, "duel2.json"},       {s::kDuel3, "duel3.json"},
  };
  EXPECT_EQ(table["first"], s::kTitle);
  EXPECT_EQ(table["scenes"].size(), std::size(rows)) << "every scene of the table has its name";
  for (const auto& r : rows) {
    const std::string key = std::to_string(r.index);
    ASSERT_TRUE(table["scenes"].contains(key)) << r.file;
    EXPECT_EQ(table["scenes"][key], r.file) << "scene " << key;
  }
  EXPECT_TRUE(s::is_duel(s::kDuel2) && s::is_duel(s::kDuel3));
  EXPECT_FALSE(s::is_duel(s::kHorde) || s::is_duel(s::kLoadN2));
}

TEST(NamedCodes, AnimationCodesPlayTheirClips) {
  const struct {
    const char* set;
    int code;
    const char* clip;
  } rows[] = {
      {"fighter", duel::fighter_code::kIdle, "idle"},
      {"fighter", duel::fighter_code::kWalk, "walk"},
      {"fighter", duel::fighter_code::kKnockedDown, "knocked_down"},
      {"fighter", duel::fighter_code::kPowerMove, "power_move"},
      {"survivor", horde::survivor_code::kIdle, "idle"},
      {"survivor", horde::survivor_code::kStrafeRight, "strafe_right"},
      {"survivor", horde::survivor_code::kStrafeLeft, "strafe_left"},
      {"survivor", horde::survivor_code::kJump, "jump"},
      {"survivor", horde::survivor_code::kWalk, "walk"},
      {"survivor", horde::survivor_code::kWalkBack, "walk_back"},
      {"survivor", horde::survivor_code::kFall, "fall"},
      {"zombie", horde::zombie_code::kIdle, "idle"},
      {"zombie", horde::zombie_code::kLurch, "lurch"},
      {"zombie", horde::zombie_code::kFlinch, "flinch"},
      {"zombie", horde::zombie_code::kFall, "fall"},
  };
  for (const auto& r : rows) {
    const auto set = read_json(std::string("assets/anim/") + r.set + ".json");
    const std::string key = std::to_string(r.code);
    ASSERT_TRUE(set["clips"].contains(key)) << r.set << " has no clip for code " << key;
    EXPECT_EQ(set["clips"][key], r.clip) << r.set << " code " << key;
  }
  // The menus stand every figure up with one code: the fighters', the survivor's and the
  // zombies' standing codes must be that one.
  EXPECT_EQ(horde::survivor_code::kIdle, duel::fighter_code::kIdle);
  EXPECT_EQ(horde::zombie_code::kIdle, duel::fighter_code::kIdle);
}

}  // namespace
