// Sound sources, the synthesized sounds and their mixer; animators with animation sets; the
// box-figure rigs they pose.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "engine/audio/audio_system.h"
#include "engine/render/rigs.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/catalogue.h"
#include "state/state.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// nlohmann::json reads a brace list as an object when each element is a two-item list starting
// with a string, and as an array otherwise. The extra braces at the call sites therefore make
// components an array of one object, which the scene format needs even for a single component.
json object(const std::string& name, json components) {
  return {{"name", name}, {"components", std::move(components)}};
}

// ------------------------------------------------------------------------------------- audio

struct AudioTest : ::testing::Test {
  test::Bare bare;
  // Added before any scene is loaded; audio() dereferences what the world returns, so the system
  // has to be there first. GoogleTest builds the fixture anew for each test, so each one gets its
  // own world and system.
  AudioTest() { bare.world->add_system(std::make_unique<dh::engine::AudioSystem>()); }
  // Neither lookup is checked, so path must name a live object that carries an AudioSource.
  dh::AudioSource& source(const std::string& path) { return *bare.world->resolve(path)->find<dh::AudioSource>(); }
  dh::engine::AudioSystem& audio() { return *bare.world->system<dh::engine::AudioSystem>(); }
};

TEST_F(AudioTest, HeadlessPlaysAreCountedPerSourceAndPerSound) {
  // Gun and Other share one sound, so the counts per source (1 and 2) can be told from the count
  // per sound (3).
  bare.load({{"objects",
              {object("Gun", {{{"type", "AudioSource"}, {"sound", "shot"}, {"play_on_start", true}}}),
               object("Other", {{{"type", "AudioSource"}, {"sound", "shot"}}}),
               object("Quiet", {{{"type", "AudioSource"}, {"sound", "zombie"}}})}}});
  EXPECT_EQ(source("Gun").plays(), 0) << "play_on_start waits for the scene to start";
  bare.step();
  EXPECT_EQ(source("Gun").plays(), 1);
  bare.step(3);
  EXPECT_EQ(source("Gun").plays(), 1) << "once, not every frame";

  // The public operation a control or scenario calls.
  const auto* op = source("Other").info()->operation("play");
  // An assertion rather than an expectation, because the next line dereferences the operation.
  ASSERT_NE(op, nullptr);
  op->call(source("Other"));
  op->call(source("Other"));
  // Played by name with no source involved, so it adds to the count of "click" and to no source's
  // plays().
  dh::audio::play("click");
  EXPECT_EQ(source("Other").plays(), 2);
  EXPECT_EQ(source("Quiet").plays(), 0);
  // One play from Gun at the scene start plus two from Other's operation.
  EXPECT_EQ(dh::audio::play_count("shot"), 3);
  EXPECT_EQ(dh::audio::play_count("click"), 1);
  EXPECT_EQ(dh::audio::play_count("zombie"), 0);
  EXPECT_FALSE(audio().device_open());
  const json r = audio().report();
  EXPECT_EQ(r["plays"]["shot"], 3);
  EXPECT_EQ(r["device"], "none");
}

TEST_F(AudioTest, ALoopGoesUntilStoppedOrItsObjectSleepsOrGoes) {
  bare.load({{"objects",
              {object("Horde", {{{"type", "AudioSource"}, {"sound", "zombie"}, {"loop", true}}}),
               object("Radio", {{{"type", "AudioSource"}, {"sound", "win"}, {"loop", true}}})}}});
  bare.step();
  dh::AudioSource& a = source("Horde");
  a.play();
  EXPECT_TRUE(a.looping());
  a.play();  // restarts rather than layering a second copy
  // Two play() calls in a row leave one loop; a layered copy would make this 2.
  EXPECT_EQ(audio().report()["loops"], 1);
  a.stop();
  EXPECT_FALSE(a.looping());

  a.play();
  // The loop is looked at only after the next step, so the rule tested is that it has ended once a
  // frame has run, not that set_active() itself ends it.
  bare.world->resolve("Horde")->set_active(false);
  bare.step();
  EXPECT_FALSE(a.looping());
  source("Radio").play();
  // The source goes with its object, so what follows asks the system for its loop count instead of
  // touching Radio's AudioSource again.
  dh::remove_now(bare.world->resolve("Radio"));
  bare.step();
  EXPECT_EQ(audio().report()["loops"], 0);
  // Two plays before stop() and one after it. The reference still holds because Horde was put to
  // sleep, not removed.
  EXPECT_EQ(a.plays(), 3);
}

TEST_F(AudioTest, UnknownSoundsAndVolumesOutOfRangeAreLoadErrors) {
  // Each component comes with the "Component.field" name its error must carry. The two volumes
  // miss the accepted range on either side, one above and one below.
  const std::pair<json, std::string> cases[] = {
      {{{"type", "AudioSource"}, {"sound", "laser"}}, "AudioSource.sound"},
      {{{"type", "AudioSource"}, {"sound", "hit"}, {"volume", 1.5}}, "AudioSource.volume"},
      {{{"type", "AudioSource"}, {"sound", "hit"}, {"volume", -0.1}}, "AudioSource.volume"},
  };
  for (auto& [component, field] : cases) {
    try {
      bare.load({{"objects", {object("Speaker", {component})}}});
      // Reached only when the load did not throw; it prints the component that was wrongly
      // accepted.
      ADD_FAILURE() << component.dump();
    } catch (const dh::engine::LoadError& e) {
      EXPECT_EQ(e.object(), "Speaker");
      EXPECT_EQ(e.field(), field);
    }
  }
}

TEST(Audio, TheDumpOfAHeadlessRunListsThePlays) {
  test::Game game;
  game.world().load_scene_json(
      {{"objects", {object("Boom", {{{"type", "AudioSource"}, {"sound", "explosion"}, {"play_on_start", true}}})}}},
      "boom.json");
  // A play_on_start source plays once its scene has started, so frames have to run before the dump
  // has a play to show.
  game.step(2);
  const json d = game.rt->dump();
  EXPECT_EQ(d["systems"]["audio"]["plays"]["explosion"], 1);
}

TEST(Sounds, EveryBuiltInSoundIsShortAudibleBoundedAndItsOwn) {
  // Holds whole buffers compared sample by sample. Two names with identical samples would collapse
  // into one entry and leave the set smaller than the list of names at the end.
  std::set<std::vector<float>> distinct;
  for (const char* name : {"shot", "orb", "fireball", "explosion", "hit", "zombie", "pickup", "click", "win", "lose"})
    EXPECT_TRUE(dh::audio::known_sound(name)) << name;
  for (const std::string& name : dh::audio::sound_names()) {
    SCOPED_TRACE(name);
    const dh::engine::SoundBuffer b = dh::engine::synthesize(name);
    // Samples divided by samples per second gives the length, which has to lie between 0.03 and
    // 1.5 seconds.
    const float seconds = float(b.size()) / float(dh::engine::kSampleRate);
    EXPECT_GE(seconds, 0.03f);
    EXPECT_LE(seconds, 1.5f);
    float peak = 0, energy = 0;
    for (float s : b) {
      // Checked before the peak is updated: std::max(peak, NaN) returns peak, so a NaN would slip
      // through the peak limit below.
      ASSERT_TRUE(std::isfinite(s));
      peak = std::max(peak, std::abs(s));
      energy += s * s;
    }
    EXPECT_LE(peak, 1.0f);
    // The root mean square of the samples: the square root of their summed squares over their
    // number. A single loud sample in a long buffer raises the peak but hardly moves this value.
    EXPECT_GT(std::sqrt(energy / float(b.size())), 0.02f) << "audible, not near silence";
    // After the last sample the output falls to silence, so a large final value would be heard as
    // a jump.
    EXPECT_LT(std::abs(b.back()), 0.01f) << "ends without a click";
    // Compared exactly, without a tolerance, so a sound that uses noise has to produce the same
    // noise on each call.
    EXPECT_EQ(b, dh::engine::synthesize(name)) << "the same samples every run";
    distinct.insert(b);
  }
  EXPECT_EQ(distinct.size(), dh::audio::sound_names().size());
  // An unknown name gives an empty buffer, not an exception.
  EXPECT_TRUE(dh::engine::synthesize("laser").empty());
}

TEST(Mixer, AddsVoicesAtTheirVolumeLoopsAndDropsFinishedOnes) {
  using dh::engine::Mixer;
  // Five different values, so each mixed sample shows which position of the buffer it came from.
  // Both voices share this one constant buffer.
  auto ramp = std::make_shared<const dh::engine::SoundBuffer>(dh::engine::SoundBuffer{0.1f, 0.2f, 0.3f, 0.4f, 0.5f});
  Mixer m;
  const unsigned once = m.start(ramp, 0.5f, false);
  const unsigned loop = m.start(ramp, 1.0f, true);
  EXPECT_NE(once, loop);
  std::vector<float> out(8, 0.0f);
  // Eight samples outlast the five of the ramp, so one call covers both endings. Sample 0 is 0.1 *
  // 0.5 + 0.1 = 0.15; at sample 5 the one-shot is over and the loop gives 0.1 again.
  m.mix(out.data(), 8);
  // Both voices for five samples, then only the loop, started again from its first sample.
  const std::vector<float> want = {0.15f, 0.3f, 0.45f, 0.6f, 0.75f, 0.1f, 0.2f, 0.3f};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(out[i], want[i], 1e-6f) << i;
  // The one-shot ran out during mix(), which drops it without a call to stop().
  EXPECT_FALSE(m.playing(once));
  EXPECT_TRUE(m.playing(loop));
  // Mixing adds to what is already there, so several sounds and the caller's buffer combine.
  std::vector<float> more(2, 1.0f);
  // After eight samples the loop stands at index 8 mod 5 = 3, so it adds 0.4 and 0.5 to the ones
  // already there. The sums pass 1.0, which shows that mix() does not clamp.
  m.mix(more.data(), 2);
  EXPECT_NEAR(more[0], 1.4f, 1e-6f);
  EXPECT_NEAR(more[1], 1.5f, 1e-6f);
  // Takes effect at once, with no further mix() needed. The one-shot is already gone, so no voice
  // is left.
  m.stop(loop);
  EXPECT_EQ(m.voice_count(), 0u);

  // Past the voice limit the oldest one-shot makes room; loops are kept.
  const unsigned kept = m.start(ramp, 1, true);
  const unsigned first = m.start(ramp, 1, false);
  // Counts from 2 because kept and first already hold two places; the loop fills the mixer exactly
  // to its limit.
  for (size_t i = 2; i < Mixer::kMaxVoices; ++i) m.start(ramp, 1, false);
  // One voice too many: first, the oldest one-shot, gives up its place and the total stays at the
  // limit.
  const unsigned extra = m.start(ramp, 1, false);
  EXPECT_EQ(m.voice_count(), Mixer::kMaxVoices);
  EXPECT_TRUE(m.playing(kept));
  EXPECT_FALSE(m.playing(first));
  EXPECT_TRUE(m.playing(extra));
}

TEST(AudioDevice, OpensOnTheDummyDriverAndPlaysThere) {
  // Set before the device is opened, since SDL looks at this variable when its audio starts. The
  // last argument, 1, replaces a value that is already set.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  test::Bare bare;
  bare.world->add_system(std::make_unique<dh::engine::AudioSystem>());
  dh::engine::AudioSystem& sys = *bare.world->system<dh::engine::AudioSystem>();
  // The last log line serves as the failure message. The empty check is needed because back() on
  // an empty container is undefined.
  ASSERT_TRUE(sys.open_device()) << (bare.world->log().lines().empty() ? "" : bare.world->log().lines().back());
  EXPECT_TRUE(sys.device_open());
  EXPECT_NE(sys.start("explosion", 1, false, nullptr), 0u);
  EXPECT_EQ(sys.voices(), 1u);
  // An id of 0 means that nothing was started. The unknown name is logged, and "explosion" keeps
  // its count of 1.
  EXPECT_EQ(sys.start("no-such-sound", 1, false, nullptr), 0u);
  EXPECT_EQ(sys.count("explosion"), 1);
  EXPECT_EQ(bare.world->log().count("audio: no sound named 'no-such-sound'"), 1u);
}

TEST(AudioDevice, WithoutAUsableDeviceItSaysSoOnceAndStaysSilent) {
  const char* before = std::getenv("SDL_AUDIODRIVER");
  // Copied into a string because the setenv() below may invalidate the storage getenv() points to.
  // After that, before serves only to tell unset from set.
  const std::string saved = before ? before : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  test::Bare bare;
  bare.world->add_system(std::make_unique<dh::engine::AudioSystem>());
  dh::engine::AudioSystem& sys = *bare.world->system<dh::engine::AudioSystem>();
  EXPECT_FALSE(sys.open_device());
  EXPECT_FALSE(sys.device_open());
  size_t said = 0;
  // rfind with position 0 can match only at the start of the line, so this is a prefix test that
  // adds 0 or 1. The opening bracket keeps out the "audio: no sound named" lines.
  for (auto& l : bare.world->log().lines()) said += l.rfind("audio: no sound (", 0) == 0;
  EXPECT_EQ(said, 1u);
  EXPECT_NE(sys.start("hit", 1, false, nullptr), 0u) << "plays go on, counted, unheard";
  EXPECT_EQ(sys.count("hit"), 1);
  // With no device to consume them, no voices pile up, although start() returned an id and counted
  // the play.
  EXPECT_EQ(sys.voices(), 0u);
  // Puts the variable back for the tests that follow in this process. Unset and empty are
  // different states, hence the two branches.
  if (before)
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
}

// ---------------------------------------------------------------------------------- animator

struct AnimatorTest : ::testing::Test {
  test::Bare bare;
  // Neither lookup is checked, so the path must name a live object with an Animator.
  dh::Animator& animator(const std::string& path) { return *bare.world->resolve(path)->find<dh::Animator>(); }
  void load_one(const std::string& set, const std::string& clip = "") {
    json a = {{"type", "Animator"}, {"set", set}};
    // An empty clip leaves the key out altogether, so the component is loaded as if the scene had
    // not mentioned it.
    if (!clip.empty()) a["clip"] = clip;
    bare.load({{"objects", {object("Hero", {a})}}});
  }
};

TEST_F(AnimatorTest, TheShippedSetsMapTheGameCodesToClips) {
  struct Case {
    const char* set;
    int value;
    const char* clip;
  };
  // Codes have meaning only within a set: 1 is a punch for the fighter, a step to the right for
  // the survivor and a lurch for the zombie.
  const Case cases[] = {
      {"fighter", 0, "idle"},       {"fighter", 1, "punch"},         {"fighter", 2, "kick"},
      {"fighter", 4, "cast"},       {"fighter", 6, "walk"},          {"fighter", 8, "knocked_down"},
      {"fighter", 9, "power_move"}, {"survivor", 1, "strafe_right"}, {"survivor", 2, "strafe_left"},
      {"survivor", 3, "jump"},      {"survivor", 10, "walk"},        {"survivor", 11, "walk_back"},
      {"survivor", 500, "fall"},    {"zombie", 1, "lurch"},          {"zombie", 3, "flinch"},
      {"zombie", 4, "fall"},
  };
  for (const Case& c : cases) {
    // Loads a new Hero for each row, so that each starts from the clip of 0. The reference has to
    // be taken again after it.
    load_one(c.set);
    dh::Animator& a = animator("Hero");
    EXPECT_EQ(a.current_clip(), "idle") << c.set << ": before any value, the clip of 0";
    a.set_int("estado", c.value);
    EXPECT_EQ(a.current_clip(), c.clip) << c.set << " " << c.value;
    EXPECT_EQ(a.get_int("estado"), c.value);
  }
}

TEST_F(AnimatorTest, AValueWithNoClipKeepsTheClipAndAClipRestartsOnlyWhenItChanges) {
  load_one("fighter");
  dh::Animator& a = animator("Hero");
  a.set_int("estado", 6);
  bare.step(30);
  EXPECT_EQ(a.current_clip(), "walk");
  // Thirty frames bring the walk to half a second, 1/60 s each. No frame runs before the second
  // check of this time, so a restart in between would read 0.
  EXPECT_NEAR(a.clip_time(), 0.5f, 1e-4f);

  a.set_int("estado", 6);   // set again every tick by the drivers: the walk goes on
  a.set_int("estado", 70);  // no clip for 70: still walking, still the same walk
  a.set_int("other", 2);    // not the set's parameter
  EXPECT_EQ(a.current_clip(), "walk");
  EXPECT_NEAR(a.clip_time(), 0.5f, 1e-4f);
  EXPECT_EQ(a.get_int("estado"), 70) << "the value is kept even without a clip";

  a.set_int("estado", 4);
  EXPECT_EQ(a.current_clip(), "cast");
  // Exactly 0, because the change of clip resets the time inside set_int(), before another frame
  // runs.
  EXPECT_EQ(a.clip_time(), 0.0f);
  // Six frames make 0.1 s. Codes 4 and 3 both map to "cast", so the time surviving the next call
  // shows that a restart depends on the clip, not on the code.
  bare.step(6);
  a.set_int("estado", 3);  // another code with the same clip: no restart
  EXPECT_EQ(a.current_clip(), "cast");
  EXPECT_NEAR(a.clip_time(), 0.1f, 1e-4f);
}

TEST_F(AnimatorTest, TheClipFieldPicksTheFirstClipAndNoSetKeepsParametersOnly) {
  // The clip field wins over the set's clip for 0, which would be "idle".
  load_one("zombie", "fall");
  EXPECT_EQ(animator("Hero").current_clip(), "fall");
  bare.load({{"objects", {object("Plain", {{{"type", "Animator"}}})}}});
  dh::Animator& a = animator("Plain");
  a.set_int("estado", 3);
  EXPECT_EQ(a.get_int("estado"), 3);
  EXPECT_EQ(a.current_clip(), "");
}

TEST(AnimatorSets, ABadSetIsALoadErrorNamingTheObjectAndTheField) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  const fs::path root = fs::temp_directory_path() / ("dh_anim_" + std::to_string(::getpid()));
  fs::create_directories(root / "assets" / "anim");
  auto write = [&](const std::string& name, const std::string& text) {
    // The temporary stream is destroyed at the end of the statement, which closes the file, so its
    // text is complete before a load reads it.
    std::ofstream(root / "assets" / "anim" / (name + ".json")) << text;
  };
  write("good", R"({"parameter": "estado", "clips": {"0": "idle", "-1": "fall"}})");
  // From here on each file breaks one rule: JSON cut short, a clip name the rigs lack, a key that
  // is no integer, an unknown field, an array at the top, and no clips at all.
  write("broken", R"({"clips": {"0": "idle",)");
  write("typo", R"({"clips": {"0": "idel"}})");
  write("key", R"({"clips": {"one": "idle"}})");
  write("extra", R"({"clips": {"0": "idle"}, "speed": 2})");
  write("list", R"(["idle"])");
  write("noclips", R"({"parameter": "estado"})");

  // This test builds its own World, so the component types are registered before a scene names
  // one.
  game::register_all_components();
  dh::engine::WorldOptions o;
  o.root = root.string();
  dh::engine::World w(o);
  auto scene = [](const std::string& set, const std::string& clip = "") {
    json a = {{"type", "Animator"}, {"set", set}};
    if (!clip.empty()) a["clip"] = clip;
    // Hero sits under a parent so that the errors have to report the whole path, "Rig/Hero", and
    // not just the object's name.
    return json{{"objects", {{{"name", "Rig"}, {"children", {object("Hero", {a})}}}}}};
  };
  // Shows that the directory and the scene work with a valid set, so the failures below come from
  // the sets themselves.
  w.load_scene_json(scene("good"), "ok.json");
  EXPECT_EQ(w.resolve("Rig/Hero")->find<dh::Animator>()->current_clip(), "idle");

  // Each set comes with a piece of text its message must contain. "missing" has no file at all,
  // and "../good" is turned down for its folder part.
  const std::pair<const char*, const char*> cases[] = {
      {"missing", "cannot open"}, {"broken", "invalid JSON"}, {"typo", "idel"},     {"key", "integer"},
      {"extra", "speed"},         {"list", "JSON object"},    {"noclips", "clips"}, {"../good", "folders"},
  };
  for (auto& [set, says] : cases) {
    try {
      // The same world takes every case in turn, so a failed load has to leave it able to load
      // again.
      w.load_scene_json(scene(set), "level.json");
      ADD_FAILURE() << set << " loaded";
    } catch (const dh::engine::LoadError& e) {
      // The error names the scene that refers to the set, not the set's own file; the message text
      // tells what is wrong inside it.
      EXPECT_EQ(e.file(), "level.json") << set;
      EXPECT_EQ(e.object(), "Rig/Hero") << set;
      EXPECT_EQ(e.field(), "Animator.set") << set;
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
    }
  }
  // Templates are checked when the library reads them, not at their first spawn.
  try {
    // Nothing is spawned here, so the exception can only come from add(). The template is its own
    // root, hence the plain path "Walker".
    w.templates().add(object("Walker", {{{"type", "Animator"}, {"set", "typo"}}}), "walker.json");
    ADD_FAILURE() << "a template with a bad set was taken";
  } catch (const dh::engine::LoadError& e) {
    EXPECT_EQ(e.file(), "walker.json");
    EXPECT_EQ(e.object(), "Walker");
    EXPECT_EQ(e.field(), "Animator.set");
  }
  try {
    // The set itself is valid, so the blame has to fall on the clip field.
    w.load_scene_json(scene("good", "moonwalk"), "level.json");
    ADD_FAILURE() << "an unknown clip loaded";
  } catch (const dh::engine::LoadError& e) {
    EXPECT_EQ(e.field(), "Animator.clip");
  }
  fs::remove_all(root);
}

TEST_F(AnimatorTest, ACopyMadeAtRunTimeWithABadSetLogsAndGoesOn) {
  dh::Object* o = bare.world->create("Spawned");
  auto& a = o->add<dh::Animator>();
  // Assigned after add(), past the checks a scene load makes, so the bad name first matters when a
  // value is set.
  a.animation_set = "no_such_set";
  EXPECT_NO_THROW(a.set_int("estado", 1));
  // A second, different value gives the animator another chance to report the set; the count below
  // has to stay at one.
  EXPECT_NO_THROW(a.set_int("estado", 2));
  EXPECT_EQ(a.current_clip(), "");
  EXPECT_EQ(a.get_int("estado"), 2);
  size_t lines = 0;
  for (auto& l : bare.world->log().lines()) lines += l.find("no_such_set") != std::string::npos;
  EXPECT_EQ(lines, 1u) << "reported once, not on every change";
}

TEST(AnimatorSets, EveryShippedSetNamesOnlyClipsTheRigsPose) {
  const auto& clips = dh::engine::rig_clips();
  int sets = 0;
  for (auto& f : fs::directory_iterator(fs::path(test::root()) / "assets" / "anim")) {
    if (f.path().extension() != ".json") continue;
    ++sets;
    const dh::AnimationSet s = dh::load_animation_set(f.path().string());
    EXPECT_EQ(s.parameter, "estado") << f.path();
    for (auto& [v, c] : s.clips) EXPECT_NE(std::find(clips.begin(), clips.end(), c), clips.end()) << c;
  }
  // Keeps the test from passing on an empty directory, where the loop would check nothing. The
  // fighter, survivor and zombie sets make three.
  EXPECT_GE(sets, 3);
}

// -------------------------------------------------------------------------------------- rigs

// Figure-space centre of each box a pose makes (the model matrix is the identity).
std::vector<dh::Vec3> centres(dh::engine::Rig rig, const char* clip, float t) {
  std::vector<dh::engine::render::MeshInstance> out;
  dh::engine::pose_rig(rig, dh::Mat4(1.0f), {0.8f, 0.2f, 0.2f, 1}, clip, t, out);
  std::vector<dh::Vec3> c;
  // glm matrices are stored by column, and column 3 holds the translation, which is the centre of
  // the box.
  for (auto& m : out) c.push_back(dh::Vec3(m.model[3]));
  return c;
}

TEST(Rigs, EveryClipPosesAFigureOnTheGround) {
  for (auto r : {dh::engine::Rig::Fighter, dh::engine::Rig::Zombie, dh::engine::Rig::Survivor}) {
    for (const std::string& clip : dh::engine::rig_clips()) {
      // The start of a clip, a moment within it and a late time, so that a pose is also checked
      // long after it began.
      for (float t : {0.0f, 0.37f, 2.0f}) {
        SCOPED_TRACE(clip + " at " + std::to_string(t));
        std::vector<dh::engine::render::MeshInstance> out;
        dh::engine::pose_rig(r, dh::Mat4(1.0f), {0.8f, 0.2f, 0.2f, 1}, clip, t, out);
        ASSERT_GE(out.size(), 6u) << "torso, head, two arms, two legs at least";
        for (auto& m : out) {
          for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) ASSERT_TRUE(std::isfinite(m.model[i][j]));
          const dh::Vec3 c(m.model[3]);
          // Every part stays near the figure's own 2 x 2 x 2 box: nothing flies off or sinks
          // into the ground (y = -1), even half-way through a fall.
          EXPECT_GT(c.y, -1.05f);
          // Distance from the figure's vertical axis, height left out. A 2 x 2 footprint has its
          // corners at about 1.41, so 1.5 leaves a small margin.
          EXPECT_LT(glm::length(dh::Vec2(c.x, c.z)), 1.5f);
        }
      }
    }
  }
}

TEST(Rigs, PosesFollowTheClipAndItsTime) {
  using dh::engine::Rig;
  auto top = [](const std::vector<dh::Vec3>& c) {
    // Starts below any height a pose may have, so the first centre replaces it. The result is the
    // highest box centre, not the top edge of a box.
    float y = -10;
    for (auto& p : c) y = std::max(y, p.y);
    return y;
  };
  // Standing, the head is the highest part; knocked down or fallen, everything lies low.
  EXPECT_GT(top(centres(Rig::Fighter, "idle", 0.5f)), 0.7f);
  EXPECT_LT(top(centres(Rig::Fighter, "knocked_down", 1.0f)), -0.3f);
  EXPECT_LT(top(centres(Rig::Zombie, "fall", 1.0f)), -0.3f);
  EXPECT_GT(top(centres(Rig::Fighter, "knocked_down", 0.0f)), 0.7f) << "the fall takes time";
  // A walk moves with time; a clip the rigs don't know is the idle pose.
  EXPECT_NE(centres(Rig::Survivor, "walk", 0.1f), centres(Rig::Survivor, "walk", 0.3f));
  // Both sides use the same time, because the idle pose may itself move.
  EXPECT_EQ(centres(Rig::Zombie, "no-such-clip", 0.4f), centres(Rig::Zombie, "idle", 0.4f));
  EXPECT_NE(centres(Rig::Fighter, "punch", 0.2f), centres(Rig::Fighter, "kick", 0.2f));
  // The model matrix places the figure: a copy moved 5 units along x is the same pose there.
  std::vector<dh::engine::render::MeshInstance> moved;
  dh::engine::pose_rig(Rig::Fighter, glm::translate(dh::Mat4(1.0f), dh::Vec3{5, 0, 0}), {1, 1, 1, 1}, "kick", 0.2f,
                       moved);
  const auto here = centres(Rig::Fighter, "kick", 0.2f);
  // Must hold before the loop below indexes both lists with one counter.
  ASSERT_EQ(moved.size(), here.size());
  for (size_t i = 0; i < here.size(); ++i) EXPECT_NEAR(dh::Vec3(moved[i].model[3]).x, here[i].x + 5, 1e-4f);
}

}  // namespace

// A character whose code is written into an animation global moves only if the driver that
// forwards that global sits on its object: without it the model glides in its first pose. Every
// shipped scene is loaded and each object with an Animator and a code writer is checked.
TEST(AnimationDrivers, EveryAnimatedObjectWhoseCodeGoesThroughADriverCarriesIt) {
  // The component that writes a character's code, and the driver that forwards it.
  auto driver_for = [](const std::string& writer) -> std::string {
    if (writer == "controlador" || writer == "player") return "playercontroller";
    if (writer == "enemy" || writer == "Zombie") return "enemycontroller";
    // "Z12" gives "EC12". The cast is there because isdigit() is undefined for negative char
    // values.
    if (writer.size() > 1 && writer[0] == 'Z' && std::isdigit(static_cast<unsigned char>(writer[1])))
      return "EC" + writer.substr(1);
    return "";
  };
  int checked = 0;
  // Copied into a map of its own because the Game it comes from is a temporary, gone at the end of
  // this statement.
  const std::map<int, std::string> scenes = test::Game().world().scene_files();
  for (const auto& [index, file] : scenes) {
    test::Game g(1280, 720, index);
    for (dh::Object* o : g.world().objects()) {
      if (!o->find<dh::Animator>()) continue;
      // A set, so a component type that an object carries twice is checked once.
      std::set<std::string> types;
      for (auto& c : o->components()) types.insert(std::string(c->type_name()));
      for (const std::string& t : types) {
        const std::string driver = driver_for(t);
        if (driver.empty()) continue;
        // Counts pairs of object and writer, so an object with two writers counts twice.
        ++checked;
        EXPECT_TRUE(types.count(driver)) << file << ": object '" << o->name() << "' has " << t
                                         << " and an Animator but no " << driver;
      }
    }
  }
  // Guards against a pass that checks nothing, as would happen if the type names stopped matching
  // driver_for.
  EXPECT_GT(checked, 44) << "the survivor, the fighters and every zombie are checked";
}

// The single zombie of the horde level plays the codes its chaser writes: hit, then fallen.
TEST(AnimationDrivers, TheSingleZombieFlinchesAndFalls) {
  test::Game g(1280, 720, 2);
  g.step();
  dh::Object* z = g.world().resolve("@Zombiecolision");
  ASSERT_NE(z, nullptr);
  for (auto [code, clip] : {std::pair{3, "flinch"}, std::pair{4, "fall"}}) {
    // Writes the shared state and leaves the Animator alone, so the clip changes only if a driver
    // forwards the code during the next frame. 3 and 4 are the codes the zombie set maps to these
    // clips.
    state::enemycontroller.estado = code;
    g.step();
    EXPECT_EQ(z->find<dh::Animator>()->current_clip(), clip) << code;
  }
}
