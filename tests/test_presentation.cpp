// What a player sees and hears of an event: effects coloured as they are named, a hit that
// flashes the figure and sounds, clips that sound as they start.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/ads/ads_house.h"
#include "engine/render/effect_colors.h"
#include "engine/render/renderer.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/effects.h"
#include "platform/model_view.h"
#include "state/state.h"
#include "support.h"

namespace {

using dh::Color;
namespace fs = std::filesystem;

// Sums the red, green and blue differences and leaves alpha out, so equal colours give 0 and
// channels within 0 to 1 give at most 3. Orange {1, 0.55, 0.1} against blue {0.2, 0.55, 1} gives
// 0.8 + 0 + 0.9 = 1.7, far over the 0.5 allowed below, while a slightly different shade still
// passes.
float distance(Color a, Color b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

TEST(EffectColours, AnEffectsNameSaysItsColour) {
  struct Case {
    const char* name;
    std::optional<Color> color;
  };
  const Color orange{1.0f, 0.55f, 0.1f, 1}, blue{0.2f, 0.55f, 1.0f, 1}, purple{0.7f, 0.3f, 1.0f, 1};
  // Where a name holds two colours the first one counts: OrangeBlue is orange, PurpleBlue is
  // purple. DarkOrange has a shade of its own, and a colour word at the start of a name, as in
  // Red_box_Spark, gives no colour.
  for (const Case& c :
       {Case{"vfx_Projectile_BulletSkill01_Orange", orange}, Case{"vfx_Projectile_Orb14_Blue(Clone)", blue},
        Case{"vfx_Projectile_Fireball08_OrangeBlue", orange}, Case{"vfx_Projectile_Orb16_PurpleBlue", purple},
        Case{"vfx_Projectile_Orb15_DarkOrange", Color{0.85f, 0.35f, 0.05f, 1}},
        Case{"vfx_Projectile_Arrow02_Red", Color{1.0f, 0.15f, 0.1f, 1}}, Case{"vfx_hit_spark", std::nullopt},
        Case{"Red_box_Spark", std::nullopt}}) {
    EXPECT_EQ(dh::engine::color_from_name(c.name), c.color) << c.name;
  }
}

TEST(EffectColours, EveryShippedProjectileIsTheColourItIsNamedFor) {
  // Counts the ModelView components compared, so that an empty folder or a changed name prefix
  // cannot let the loop pass without checking anything.
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(test::root()) / "scenes" / "templates")) {
    const std::string name = entry.path().stem().string();
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    if (name.rfind("vfx_Projectile_", 0) != 0) continue;
    const nlohmann::json t = nlohmann::json::parse(std::ifstream(entry.path()));
    const auto named = dh::engine::color_from_name(name);
    ASSERT_TRUE(named) << name << " names no colour";
    for (const auto& c : t["components"]) {
      if (c["type"] != "ModelView") continue;
      // A missing "particles" key reads as false and fails here, so a projectile template has to
      // ask for particles explicitly.
      EXPECT_TRUE(c.value("particles", false)) << name << " is drawn as particles";
      // A component without a "color" key is compared by the default colour of a fresh ModelView,
      // so leaving the key out passes only if that default is close to the named colour.
      Color drawn = dh::ModelView().color;
      if (c.contains("color")) drawn = {c["color"][0], c["color"][1], c["color"][2], 1};
      EXPECT_LT(distance(drawn, *named), 0.5f) << name;
      ++checked;
    }
  }
  EXPECT_GT(checked, 5);
}

TEST(WorldLabels, FarLabelsShrinkLikeTheirFiguresAndTheFarthestAreNotDrawn) {
  struct Case {
    float size, distance, pixels;
  };
  // Labels keep their full size up to distance 10, then the expected size is size * 10 / distance:
  // 24 at 20 gives 12, and 24 at 30 gives 8. At 31 the same formula would still give about 7.7,
  // but 0 is expected, meaning the label is not drawn.
  for (const Case& c :
       {Case{24, 2, 24}, Case{24, 10, 24}, Case{24, 20, 12}, Case{24, 30, 8}, Case{24, 31, 0}, Case{18, 100, 0}}) {
    EXPECT_FLOAT_EQ(dh::engine::world_label_pixels(c.size, c.distance), c.pixels) << c.size << " at " << c.distance;
  }
}

TEST(Hits, AProjectileThatHitsSoundsAndFlashesTheFigureItHit) {
  test::Game g;
  dh::engine::World& w = g.world();
  w.load_scene_json({{"objects", nlohmann::json::array()}}, "hits.json");
  dh::Object* shot = w.create("vfx_Projectile_Orb14_Blue(Clone)");
  shot->add<dh::ProjectileMover>();
  dh::Object* fighter = w.create("enemy");
  dh::Object* body = w.create("Body", fighter);
  auto* model = &body->add<dh::ModelView>();
  auto* silent = &w.create("Silent")->add<dh::ProjectileMover>();
  silent->hit_sound = "";
  g.step();
  // Play counts are compared with a baseline taken just before the event, so sounds played earlier
  // do not affect the result.
  const int hits = dh::audio::play_count("hit");
  EXPECT_EQ(model->flash_amount(), 0);

  // The contact is handed to the world directly, so the test needs no colliders and no flight. It
  // names the parent figure, while the model that must flash sits on its child.
  w.deliver_contact(*shot, *fighter, {0, 1, 0});
  EXPECT_EQ(dh::audio::play_count("hit"), hits + 1);
  EXPECT_FLOAT_EQ(model->flash_amount(), 1) << "the model on the figure's child lights up";
  g.step(5);  // 5/60 s of the 0.15 s flash
  // Five steps are 0.0833 s, so a linear fade over 0.15 s leaves 1 - 0.556 = 0.444. Five more make
  // 0.167 s, past the end, where the amount must be exactly 0 and not negative.
  EXPECT_NEAR(model->flash_amount(), 1 - (5.0f / 60) / 0.15f, 1e-3);
  g.step(5);
  EXPECT_EQ(model->flash_amount(), 0);

  w.deliver_contact(silent->object(), *fighter, {0, 1, 0});
  EXPECT_EQ(dh::audio::play_count("hit"), hits + 1) << "hit_sound \"\" is silent";
}

struct AnimFile {
  fs::path root = fs::path(::testing::TempDir()) / "dh_anim_sounds";
  AnimFile() { fs::create_directories(root / "assets" / "anim"); }
  std::string write(const std::string& name, const std::string& text) {
    const fs::path p = root / "assets" / "anim" / (name + ".json");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned. Writing the same name again replaces the earlier file, which the loop over
    // bad sets relies on.
    std::ofstream(p) << text;
    return p.string();
  }
};

TEST(ClipSounds, AClipSoundsEachTimeItStartsAndNotWhileItPlays) {
  test::Game g;
  dh::engine::World& w = g.world();
  w.load_scene_json({{"objects", {{{"name", "Z"}, {"components", {{{"type", "Animator"}, {"set", "zombie"}}}}}}}},
                    "clips.json");
  g.step();
  auto* an = w.resolve("Z")->find<dh::Animator>();
  const int groans = dh::audio::play_count("zombie");
  // The count is read with no step in between, so the sound has to start inside set_int itself.
  an->set_int("estado", 1);  // wakes and chases
  EXPECT_EQ(dh::audio::play_count("zombie"), groans + 1);
  an->set_int("estado", 1);
  EXPECT_EQ(dh::audio::play_count("zombie"), groans + 1) << "the clip goes on: no new groan";
  // Leaving state 1 and coming back restarts its clip, which makes the second groan over the
  // baseline.
  an->set_int("estado", 3);
  an->set_int("estado", 1);
  EXPECT_EQ(dh::audio::play_count("zombie"), groans + 2);
}

TEST(ClipSounds, ABadSoundInASetIsAnErrorNamingTheFileAndTheClip) {
  AnimFile f;
  struct Case {
    const char* text;
    const char* says;
  };
  // One case for each way to go wrong: a sound that does not exist, a clip the set does not list,
  // and a "sounds" value that is an array instead of an object.
  for (const Case& c : {Case{R"({"clips": {"0": "idle"}, "sounds": {"idle": "trumpet"}})", "sounds.idle"},
                        Case{R"({"clips": {"0": "idle"}, "sounds": {"dance": "hit"}})", "sounds.dance"},
                        Case{R"({"clips": {"0": "idle"}, "sounds": ["hit"]})", "sounds"}}) {
    const std::string path = f.write("bad_sounds", c.text);
    try {
      dh::load_animation_set(path);
      // ADD_FAILURE records the failure without leaving the loop, so the remaining cases still
      // run.
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  // The keys of "sounds" are clip names such as "punch", not the state numbers that key "clips".
  const dh::AnimationSet ok = dh::load_animation_set(f.write("good", R"({"clips": {"0": "idle", "1": "punch"},
      "sounds": {"punch": "punch"}})"));
  EXPECT_EQ(ok.sounds.at("punch"), "punch");
}

}  // namespace

namespace {

TEST(BadAssets, ABrokenHouseAdFileIsNamedAndTheBuiltInAdShowsInstead) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file at all
  };
  for (const Case& c :
       {Case{"missing", nullptr}, Case{"not json", "{\"creatives\": ["}, Case{"empty list", R"({"creatives": []})"},
        Case{"no headline", R"({"creatives": [{"subline": "x"}]})"}}) {
    SCOPED_TRACE(c.name);
    const fs::path root = fs::path(::testing::TempDir()) / "dh_bad_house" / c.name;
    fs::create_directories(root / "assets" / "ads");
    const fs::path file = root / "assets" / "ads" / "house.json";
    // The temporary folder can outlive a run, so an old file is removed first; otherwise the
    // "missing" case could find one. Removing a file that is not there is no error.
    fs::remove(file);
    if (c.text) std::ofstream(file) << c.text;
    dh::engine::WorldOptions o;
    o.root = root.string();
    dh::engine::World w(o);
    dh::engine::HouseAds ads(w);
    // Exactly one line is expected, so neither building the world nor falling back to the built-in
    // ad may log anything more.
    ASSERT_EQ(w.log().total(), 1u);
    EXPECT_NE(w.log().lines().front().find(file.string()), std::string::npos) << w.log().lines().front();
    EXPECT_EQ(ads.report()["creatives"], 1) << "the built-in ad";
  }
}

}  // namespace

namespace {

TEST(StateSounds, ASoundPlaysWhenAFieldTurnsToItsValueOnce) {
  test::Game g;
  dh::engine::World& w = g.world();
  // These state fields are globals that outlive a single test, so their starting values are set
  // before the scene loads.
  state::player.perdio = false;
  state::controlador.gano = true;  // already won when the scene starts: no sound for that
  w.load_scene_json({{"objects",
                      {{{"name", "Sounds"},
                        {"components",
                         {{{"type", "StateSound"}, {"field", "player.perdio"}, {"value", "true"}, {"sound", "lose"}},
                          {{"type", "StateSound"}, {"field", "controlador.gano"}, {"value", "true"}, {"sound", "win"}},
                          {{"type", "StateSound"},
                           {"field", "game.mensaje"},
                           {"value", "YOU LOSE THE ROUND"},
                           {"sound", "hit"}}}}}}}},
                    "state_sounds.json");
  // Lets the components run with the starting values before the baselines are read, so a sound
  // wrongly played for the field that is already true would show up in neither count below.
  g.step(2);
  const int lose = dh::audio::play_count("lose"), win = dh::audio::play_count("win"),
            hit = dh::audio::play_count("hit");
  state::player.perdio = true;
  state::game.mensaje = "YOU LOSE THE ROUND";
  g.step(3);
  EXPECT_EQ(dh::audio::play_count("lose"), lose + 1) << "once, not every frame it stays true";
  EXPECT_EQ(dh::audio::play_count("hit"), hit + 1) << "texts compare as they are";
  EXPECT_EQ(dh::audio::play_count("win"), win);
  state::player.perdio = false;
  // A frame runs while the field is false, so the next true is a change of its own.
  g.step();
  state::player.perdio = true;
  g.step();
  EXPECT_EQ(dh::audio::play_count("lose"), lose + 2) << "again after it turned back";

  // Each entry has one wrong part, an unknown field or an unknown sound, and the error must
  // mention that part. The first entry spells out std::tuple because the list's element type
  // cannot be deduced from bare braces.
  for (auto [field, sound, says] :
       {std::tuple{"player.muerto", "lose", "field"}, {"player.perdio", "trumpet", "sound"}}) {
    try {
      w.load_scene_json(
          {{"objects",
            {{{"name", "S"},
              {"components", {{{"type", "StateSound"}, {"field", field}, {"value", "true"}, {"sound", sound}}}}}}}},
          "bad_state_sound.json");
      ADD_FAILURE() << field << " " << sound << " was accepted";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("bad_state_sound.json"), std::string::npos) << e.what();
    }
  }
}

}  // namespace

namespace {

TEST(ShippedSounds, TheShippedDuelAndHordeSoundTheirEvents) {
  {
    test::Game g(1280, 720, 10);
    g.step(600);  // ten seconds of the computer fighter attacking
    const auto plays = g.rt->dump()["systems"]["audio"]["plays"];
    int blows = 0;
    // A sound that was never played may have no entry, so it counts as 0. Any one of the four
    // blows is enough, since which ones the fighter chooses is not fixed here.
    for (const char* s : {"punch", "kick", "fireball", "orb"}) blows += plays.value(s, 0);
    EXPECT_GT(blows, 0) << plays.dump();
    EXPECT_GT(plays.value("hit", 0), 0) << plays.dump();
  }
  {
    test::Game g(1280, 720, 2);
    g.step(2);
    // An ASSERT, because without an accepted press the shot count below would mean nothing. The
    // button is then held for three steps before its release.
    ASSERT_TRUE(g.world().system<dh::engine::ControlsSystem>()->press("shoot"));
    g.step(3);
    g.world().system<dh::engine::ControlsSystem>()->release("shoot");
    // Both slot bounds are inclusive. The flags are set after the game is running, and the three
    // steps that follow give the zombies time to wake and groan.
    for (int n = state::kFirstSlot; n <= state::kLastSlot; ++n) state::Z[n].activado = true;
    g.step(3);
    const auto plays = g.rt->dump()["systems"]["audio"]["plays"];
    EXPECT_GT(plays.value("shot", 0), 0) << plays.dump();
    EXPECT_GT(plays.value("zombie", 0), 0) << "woken zombies groan: " << plays.dump();
  }
}

}  // namespace
