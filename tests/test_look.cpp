// How figures and menu screens look, where the look is data: joint offsets in animation sets,
// clips the scene shows for a moment of the game, and the menus' shade and styled texts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/frame_models.h"
#include "engine/render/model.h"
#include "platform/animator.h"
#include "platform/model_view.h"
#include "state/state.h"
#include "support.h"

namespace {

using nlohmann::json;

// Mesh names separated by commas, given as the hide field of both figures below. Model and hidden
// meshes are then the same for the two, and only their animation sets differ.
const char* kZombieHide = "1H_Axe_Offhand,Barbarian_Round_Shield,1H_Axe,2H_Axe,Mug,Barbarian_Hat";

// Where a node of the figure's model is in model space, as the frame posed it.
dh::Vec3 posed_node(const dh::engine::Model& m, const dh::engine::render::Frame& f, const char* node) {
  // The frame holds one matrix for each palette entry rather than for each node, so the node's
  // index is first looked up among the palette nodes. The figure read is the last one added to the
  // frame, so the caller must have added one before calling.
  const int n = dh::engine::find_node(m, node);
  for (size_t e = 0; e < m.palette_nodes.size(); ++e)
    if (m.palette_nodes[e] == n) {
      // A palette matrix is the node's global matrix times the entry's offset. Multiplying by the
      // inverse of the offset on the right cancels it and leaves the global matrix, whose fourth
      // column is the node's position.
      const dh::Mat4 global = f.joints[f.skinned.back().first_joint + e] * glm::inverse(m.palette_offsets[e]);
      return dh::Vec3(global[3]);
    }
  // A node without a palette entry has no matrix in the frame to work back from. The failure is
  // recorded and the origin returned, so the calling test runs on with a meaningless position but
  // is already marked as failed.
  ADD_FAILURE() << node << " moves no vertex";
  return {};
}

TEST(JointOffsets, AZombieHoldsItsArmsOutAheadThroughItsWalkAndAFighterSwingsItsArms) {
  game::register_all_components();
  dh::engine::WorldOptions o;
  o.root = test::root();
  dh::engine::World w(o);
  w.load_scene_json({{"objects",
                      {{{"name", "Zombie"},
                        {"components",
                         {{{"type", "ModelView"}, {"model", "models/Barbarian.glb"}, {"hide", kZombieHide}},
                          {{"type", "Animator"}, {"set", "zombie"}}}}},
                       {{"name", "Fighter"},
                        {"components",
                         {{{"type", "ModelView"}, {"model", "models/Barbarian.glb"}, {"hide", kZombieHide}},
                          {{"type", "Animator"}, {"set", "fighter"}}}}}}}},
                    "scenes/look.json");
  dh::Object* zombie = w.resolve("Zombie");
  dh::Object* fighter = w.resolve("Fighter");
  zombie->find<dh::Animator>()->set_int("estado", 1);   // chasing
  fighter->find<dh::Animator>()->set_int("estado", 6);  // walking in
  const auto model = dh::engine::cached_model(test::root() + "/assets/models/Barbarian.glb");
  // The callback receives the log lines of the frame models, and any line at all fails the test.
  dh::engine::FrameModels frame(test::root(), [](const std::string& l) { ADD_FAILURE() << l; });
  // Through a whole stride, after the walk has blended in.
  for (int i = 0; i < 90; ++i) {
    w.frame(1.0f / 60);
    // The first 30 frames, half a second, are left to the blend. After that every tenth frame is
    // measured: 30, 40, 50, 60, 70 and 80.
    if (i < 30 || i % 10) continue;
    for (auto [who, ahead] : {std::pair{zombie, true}, std::pair{fighter, false}}) {
      dh::engine::render::Frame f;
      frame.begin(f);
      // This has to be an ASSERT, since posed_node reads the last skinned entry and there would be
      // none if nothing was added. The identity matrix leaves the figure unmoved, so z can be
      // compared directly between its joints.
      ASSERT_TRUE(frame.add(*who, *who->find<dh::ModelView>(), who->find<dh::Animator>(), dh::Mat4(1.0f), 0, f));
      const float chest = posed_node(*model, f, "chest").z;
      // A walk swings one hand forward as the other goes back; a zombie reaches with both.
      const float nearer = std::min(posed_node(*model, f, "hand.l").z, posed_node(*model, f, "hand.r").z) - chest;
      if (ahead)
        EXPECT_GT(nearer, 0.3f) << who->name() << " at frame " << i;
      else
        EXPECT_LT(nearer, 0.2f) << who->name() << " at frame " << i;
    }
  }
}

TEST(JointOffsets, BadOffsetsAreRefusedNamingTheSetTheClipAndTheJoint) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "dh_joint_offsets";
  // Leftovers must go first, because the plain copy below reports an error for a file that already
  // exists at its destination.
  fs::remove_all(dir);
  fs::create_directories(dir / "assets" / "anim");
  fs::copy(fs::path(test::root()) / "assets" / "models", dir / "assets" / "models");
  game::register_all_components();
  dh::engine::WorldOptions o;
  o.root = dir.string();
  dh::engine::World w(o);
  const json scene = {
      {"objects",
       {{{"name", "Zombie"},
         {"components",
          {{{"type", "ModelView"}, {"model", "models/Barbarian.glb"}}, {{"type", "Animator"}, {"set", "zombie"}}}}}}}};
  // Rewrites the world's own copy of the zombie set with the given offsets on its "lurch" clip.
  // The cases count only because each scene load reads the file again, and the temporary stream
  // has closed it by the time this returns.
  auto set = [&](const json& offsets) {
    const json j = {{"clips", {{"0", "idle"}, {"1", "lurch"}}},
                    {"model_clips", {{"lurch", {{"clip", "Walking_C"}, {"offsets", offsets}}}}}};
    std::ofstream(dir / "assets" / "anim" / "zombie.json") << j.dump();
  };
  set({{"upperarm.l", {0, 0, -90}}, {"upperarm.r", {0, 0, 90}}});
  // Sound offsets load first, which shows that the copied assets and the scene are in order and
  // that a refusal below comes from the offsets alone.
  EXPECT_NO_THROW(w.load_scene_json(scene, "scenes/look.json"));

  struct Case {
    json offsets;
    // The field must match exactly, while says need only occur somewhere in the message. The
    // "tail" row names ModelView.model instead of Animator.set: its three angles are well formed,
    // and the fault shows only against the model's joints.
    std::string field, says;
  } cases[] = {
      {json::array({1, 2, 3}), "Animator.set", "model_clips.lurch.offsets"},
      {{{"upperarm.l", {0, 90}}}, "Animator.set", "model_clips.lurch.offsets.upperarm.l"},
      {{{"upperarm.l", {0, 0, 270}}}, "Animator.set", "from -180 to 180"},
      {{{"upperarm.l", {0, "up", 0}}}, "Animator.set", "model_clips.lurch.offsets.upperarm.l"},
      {{{"tail", {0, 0, 30}}}, "ModelView.model", "models/Barbarian.glb has no joint \"tail\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    set(c.offsets);
    try {
      w.load_scene_json(scene, "scenes/look.json");
      ADD_FAILURE() << "loaded";
    } catch (const dh::engine::LoadError& e) {
      EXPECT_EQ(e.file(), "scenes/look.json");
      EXPECT_EQ(e.object(), "Zombie");
      EXPECT_EQ(e.field(), c.field) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  fs::remove_all(dir);
}

// ------------------------------------------------------------------------------ StateClip

TEST(StateClips, TheDuelShowsWhoWonTheRoundAndAHitWithoutTouchingTheCodes) {
  test::Game g(1280, 720, 10);
  g.step(2);
  // These references are kept across the steps below, which is sound only as long as the scene is
  // not loaded again and its components stay in place.
  dh::Animator& player = *g.world().resolve("Player")->find<dh::Animator>();
  dh::Animator& ai = *g.world().resolve("Enemy")->find<dh::Animator>();
  EXPECT_EQ(player.current_clip(), "idle");

  // A hit on the player fighter: a flinch for a moment, then the code's clip again.
  state::player.vida -= 10;
  g.step();
  EXPECT_EQ(player.current_clip(), "flinch");
  g.step(30);
  EXPECT_EQ(player.current_clip(), "idle") << "the flinch lasts its seconds";

  // The AI fighter knocked out: it lies still (its code stays 8, whose own clip gets up again)
  // and the player fighter cheers.
  state::enemy.perdio = true;
  g.step(2);
  EXPECT_EQ(ai.get_int("estado"), 8);
  EXPECT_EQ(ai.current_clip(), "knocked_out");
  EXPECT_EQ(player.current_clip(), "cheer");

  // Both down: the round goes to the AI fighter, and so do the poses.
  state::player.perdio = true;
  // The enemy's flag is still set from before, so both are true now. The clips swap compared with
  // the checks above, which shows that the player's loss outranks the enemy's.
  g.step(2);
  EXPECT_EQ(player.current_clip(), "knocked_out");
  EXPECT_EQ(ai.current_clip(), "cheer");
}

TEST(StateClips, TheFirstHolderShowsAndAReleaseGoesBackToTheLatestCode) {
  test::Bare bare;
  bare.load({{"objects",
              {{{"name", "Hero"},
                {"components",
                 {{{"type", "Animator"}, {"set", "fighter"}},
                  {{"type", "StateClip"}, {"field", "player.perdio"}, {"value", "true"}, {"clip", "knocked_out"}},
                  {{"type", "StateClip"}, {"field", "game.palomitawarrio"}, {"value", "1"}, {"clip", "cheer"}}}}}}}});
  dh::Animator& a = *bare.world->resolve("Hero")->find<dh::Animator>();
  bare.step();
  state::game.palomitawarrio = 1;
  bare.step();
  EXPECT_EQ(a.current_clip(), "cheer");
  state::player.perdio = true;
  // The cheer took hold a step earlier, yet the knocked_out holder wins because it comes first in
  // the component list. Order on the object decides, not order in time.
  bare.step();
  EXPECT_EQ(a.current_clip(), "knocked_out") << "the holder first on the object shows";
  // The code changes without a step in between, so the checks that follow see its immediate
  // effect: the number is stored at once, but the held clip stays.
  a.set_int("estado", 6);
  EXPECT_EQ(a.current_clip(), "knocked_out") << "a code waits while a clip is held";
  EXPECT_EQ(a.get_int("estado"), 6);
  state::player.perdio = false;
  // One hold ends while the other still applies, so the clip falls to the next holder and not yet
  // to the code. Only when the second field is cleared as well does code 6 show its own clip,
  // "walk".
  bare.step();
  EXPECT_EQ(a.current_clip(), "cheer");
  state::game.palomitawarrio = 0;
  bare.step();
  EXPECT_EQ(a.current_clip(), "walk") << "back to the clip of the code set meanwhile";
}

// ------------------------------------------------------------------------------ menu look

TEST(MenuLook, ABackdropFigurePosedAFewTimesASecondLeavesTheFramesBetweenUnchanged) {
  test::Bare bare;
  bare.load({{"objects",
              {{{"name", "Hero"},
                {"components", {{{"type", "Animator"}, {"set", "fighter"}, {"clip", "idle"}, {"pose_rate", 12}}}}}}}});
  const dh::Animator& a = *bare.world->resolve("Hero")->find<dh::Animator>();
  int poses = 0;
  // A value below any clip time, so the first frame is counted as a pose too.
  float last = -1;
  for (int i = 0; i < 60; ++i) {
    bare.step();
    if (a.shown_clip_time() != last) ++poses;
    last = a.shown_clip_time();
    EXPECT_LE(a.shown_clip_time(), a.clip_time());
    // The shown time may trail the running clip by up to one pose interval, 1/12 of a second or
    // five frames at 60 a second. The small extra term allows for float rounding.
    EXPECT_GT(a.shown_clip_time(), a.clip_time() - 1.0f / 12 - 1e-4f);
  }
  EXPECT_NEAR(poses, 12, 1) << "a second of frames at 60 a second shows 12 poses";
}

TEST(MenuLook, BadLookFieldsAreRefusedNamingObjectAndField) {
  test::Bare bare;
  struct Case {
    // A row holds the object's whole component list, because a StateClip is judged together with
    // the Animator beside it: "cheer" is accepted with the fighter set, refused with the zombie
    // set, and refused with no Animator at all.
    json components;
    std::string field, says;
  } cases[] = {
      {{{{"type", "TextLabel"}, {"screen", true}, {"style", "fancy"}}}, "TextLabel.style", "\"fancy\""},
      {{{{"type", "TextLabel"}, {"style", "logo"}}}, "TextLabel.style", "screen"},
      {{{{"type", "ScreenShade"}, {"color", {0, 0, 0, 2}}}}, "ScreenShade.color", "0 to 1"},
      {{{{"type", "ScreenShade"}, {"panel", {1.5, 0}}}}, "ScreenShade.panel", "fraction"},
      {{{{"type", "ScreenShade"}, {"floor", {0.9, 0.5}}}}, "ScreenShade.floor", "solid part"},
      {{{{"type", "Animator"}, {"set", "fighter"}, {"pose_rate", -1}}}, "Animator.pose_rate", "poses a second"},
      {{{{"type", "Animator"}, {"set", "fighter"}},
        {{"type", "StateClip"}, {"field", "player.perdio"}, {"value", "yes"}, {"clip", "cheer"}}},
       "StateClip.value",
       "true or false"},
      {{{{"type", "Animator"}, {"set", "fighter"}},
        {{"type", "StateClip"}, {"field", "player.lost"}, {"value", "true"}, {"clip", "cheer"}}},
       "StateClip.field",
       "player.lost"},
      {{{{"type", "Animator"}, {"set", "fighter"}},
        {{"type", "StateClip"}, {"field", "player.perdio"}, {"value", "true"}, {"clip", "moonwalk"}}},
       "StateClip.clip",
       "moonwalk"},
      {{{{"type", "Animator"}, {"set", "zombie"}},
        {{"type", "StateClip"}, {"field", "player.perdio"}, {"value", "true"}, {"clip", "cheer"}}},
       "StateClip.clip",
       "shows no \"cheer\" on a model"},
      {{{{"type", "StateClip"}, {"field", "player.perdio"}, {"value", "true"}, {"clip", "cheer"}}},
       "StateClip",
       "needs an Animator"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    try {
      bare.load({{"objects", {{{"name", "Look"}, {"components", c.components}}}}});
      ADD_FAILURE() << "loaded";
    } catch (const dh::engine::LoadError& e) {
      EXPECT_EQ(e.object(), "Look");
      // When a neighbouring component is what is missing, the field is the bare component name, as
      // in the last row; the other rows name one field after a dot.
      EXPECT_EQ(e.field(), c.field) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
