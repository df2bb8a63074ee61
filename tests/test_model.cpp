// glTF models on the CPU: what a file holds comes out as parts, palette entries and clips; a
// pose sampled at a key time is that key; joint matrices move vertices the way the skin says;
// and a broken or hostile file is an error naming the file, never a crash.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "cube_mesh.h"
#include "engine/render/model.h"
#include "engine/render/model_culling.h"
#include "engine/render/model_lod.h"
#include "engine/scene/scene_loader.h"
#include "platform/animator.h"
#include "platform/model_view.h"
#include "support.h"

namespace {

using dh::Mat4;
using dh::Quat;
using dh::Vec3;
using dh::engine::Model;
using nlohmann::json;

std::string base64(const std::string& in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
    for (int k = 18; k >= 0; k -= 6) out += t[(v >> k) & 63];
  }
  if (i + 1 == in.size()) {
    const unsigned v = (unsigned char)in[i] << 16;
    out += std::string{t[(v >> 18) & 63], t[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
    out += std::string{t[(v >> 18) & 63], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
  }
  return out;
}

template <class T>
void put(std::string& b, std::initializer_list<T> vs) {
  for (T v : vs) b.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// A two-bone figure: "root" at the origin, "bone" one unit up; "body" is a triangle skinned to
// both, "hat" a triangle hung rigidly on the bone. Clip "move" slides the bone 2 units along x
// over one second (linear) and turns it a quarter turn about y at 0.5 s (step).
json tiny_model() {
  std::string b;
  put<float>(b, {0, 0, 0, 1, 0, 0, 0, 2, 0});                      // 0: body positions
  put<uint8_t>(b, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});           // 36: joints
  put<float>(b, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});             // 48: weights
  put<uint16_t>(b, {0, 1, 2, 0});                                  // 96: indices (+pad)
  put<float>(b, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,  0, 1,  // 104: inverse binds
                 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1});
  put<float>(b, {0, 1});              // 232: times
  put<float>(b, {0, 1, 0, 2, 1, 0});  // 240: translations
  const float s = std::sqrt(0.5f);
  put<float>(b, {0, 0, 0, 1, 0, s, 0, s});           // 264: rotations (x y z w)
  put<float>(b, {0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 0});  // 296: hat positions
  auto view = [](int off, int len) { return json{{"buffer", 0}, {"byteOffset", off}, {"byteLength", len}}; };
  auto acc = [](int v, int type, int count, const char* t) {
    return json{{"bufferView", v}, {"componentType", type}, {"count", count}, {"type", t}};
  };
  return {
      {"asset", {{"version", "2.0"}}},
      {"scene", 0},
      {"scenes", {{{"nodes", {0, 2}}}}},
      {"nodes",
       {{{"name", "root"}, {"children", {1}}},
        {{"name", "bone"}, {"translation", {0, 1, 0}}, {"children", {3}}},
        {{"name", "body"}, {"mesh", 0}, {"skin", 0}},
        {{"name", "hat"}, {"mesh", 1}, {"translation", {0, 0.5, 0}}}}},
      {"skins", {{{"joints", {0, 1}}, {"inverseBindMatrices", 4}}}},
      {"meshes",
       {{{"name", "body"},
         {"primitives", {{{"attributes", {{"POSITION", 0}, {"JOINTS_0", 1}, {"WEIGHTS_0", 2}}}, {"indices", 3}}}}},
        {{"name", "hat"}, {"primitives", {{{"attributes", {{"POSITION", 8}}}}}}}}},
      {"animations",
       {{{"name", "move"},
         {"samplers",
          {{{"input", 5}, {"output", 6}, {"interpolation", "LINEAR"}},
           {{"input", 5}, {"output", 7}, {"interpolation", "STEP"}}}},
         {"channels",
          {{{"sampler", 0}, {"target", {{"node", 1}, {"path", "translation"}}}},
           {{"sampler", 1}, {"target", {{"node", 1}, {"path", "rotation"}}}}}}}}},
      {"buffers", {{{"byteLength", b.size()}, {"uri", "data:application/octet-stream;base64," + base64(b)}}}},
      {"bufferViews",
       {view(0, 36), view(36, 12), view(48, 48), view(96, 6), view(104, 128), view(232, 8), view(240, 24),
        view(264, 32), view(296, 36)}},
      {"accessors",
       {acc(0, 5126, 3, "VEC3"), acc(1, 5121, 3, "VEC4"), acc(2, 5126, 3, "VEC4"), acc(3, 5123, 3, "SCALAR"),
        acc(4, 5126, 2, "MAT4"), acc(5, 5126, 2, "SCALAR"), acc(6, 5126, 2, "VEC3"), acc(7, 5126, 2, "VEC4"),
        acc(8, 5126, 3, "VEC3")}},
  };
}

Model parse(const json& j) { return dh::engine::parse_model("tiny.gltf", j.dump()); }

void expect_near(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

size_t node(const Model& m, const std::string& name) {
  for (size_t i = 0; i < m.nodes.size(); ++i)
    if (m.nodes[i].name == name) return i;
  ADD_FAILURE() << "no node " << name;
  return 0;
}

Vec3 moved(const Mat4& m, Vec3 p) { return Vec3(m * glm::vec4(p, 1)); }

TEST(Model, ReadsPartsPaletteAndClips) {
  const Model m = parse(tiny_model());
  ASSERT_EQ(m.parts.size(), 2u);
  EXPECT_EQ(m.parts[0].name, "body");
  EXPECT_EQ(m.parts[1].name, "hat");
  EXPECT_EQ(m.parts[1].first_index, 3u);
  EXPECT_EQ(m.part("hat"), 1);
  EXPECT_EQ(m.part("cape"), -1);
  // Two skin joints, then the hat's own entry following its node.
  ASSERT_EQ(m.palette_nodes.size(), 3u);
  EXPECT_EQ(m.nodes[size_t(m.palette_nodes[2])].name, "hat");
  for (int k = 0; k < 4; ++k) EXPECT_EQ(m.vertices[3].joints[k], 2);
  ASSERT_NE(m.clip("move"), nullptr);
  EXPECT_FLOAT_EQ(m.clip("move")->duration, 1.0f);
  EXPECT_EQ(m.clip("Move"), nullptr);  // names match exactly
  expect_near(m.bounds_max, Vec3(1, 2, 0));
  // A figure is measured by the parts it draws (its shadow, culling and detail follow what is
  // shown, not a prop it puts away); with nothing hidden, or everything, the whole model counts.
  Vec3 lo, hi;
  m.shown_bounds(uint64_t(1) << 0, &lo, &hi);  // only the hat shown
  expect_near(lo, Vec3(0, 1.5f, 0));
  expect_near(hi, Vec3(0.5f, 2, 0));
  for (const uint64_t hidden : {uint64_t(0), uint64_t(3)}) {
    m.shown_bounds(hidden, &lo, &hi);
    expect_near(lo, m.bounds_min);
    expect_near(hi, m.bounds_max);
  }
}

TEST(Model, PoseAtAGivenTimeFollowsTheKeys) {
  const Model m = parse(tiny_model());
  const auto& clip = *m.clip("move");
  const float s = std::sqrt(0.5f);
  struct Case {
    float time;
    bool loop;
    Vec3 translation;
    bool turned;
  } cases[] = {
      {0.0f, false, {0, 1, 0}, false},    {1.0f, false, {2, 1, 0}, true},    {0.5f, false, {1, 1, 0}, false},
      {0.25f, false, {0.5, 1, 0}, false}, {5.0f, false, {2, 1, 0}, true},    {-1.0f, false, {0, 1, 0}, false},
      {1.25f, true, {0.5, 1, 0}, false},  {0.75f, true, {1.5, 1, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "t=" << c.time << " loop=" << c.loop);
    dh::engine::ModelPose pose;
    dh::engine::rest_pose(m, pose);
    dh::engine::sample_clip(clip, c.time, c.loop, pose);
    expect_near(pose.translation[node(m, "bone")], c.translation);
    // Step keys hold the first key up to the second key's time.
    const Quat want = c.turned ? Quat(s, 0, s, 0) : Quat(1, 0, 0, 0);
    EXPECT_NEAR(std::abs(glm::dot(pose.rotation[node(m, "bone")], want)), 1.0f, 1e-5f);
    // Nodes the clip does not animate keep their rest pose.
    expect_near(pose.translation[node(m, "hat")], Vec3(0, 0.5, 0));
  }
}

TEST(Model, JointMatricesMoveVerticesWithTheirNodes) {
  const Model m = parse(tiny_model());
  dh::engine::ModelPose pose;
  dh::engine::rest_pose(m, pose);
  std::vector<Mat4> rest;
  dh::engine::joint_matrices(m, pose, rest);
  ASSERT_EQ(rest.size(), 3u);
  // In the rest pose skinned vertices stay where the file put them.
  expect_near(moved(rest[0], Vec3(1, 0, 0)), Vec3(1, 0, 0));
  expect_near(moved(rest[1], Vec3(0, 2, 0)), Vec3(0, 2, 0));
  expect_near(moved(rest[2], Vec3(0, 0, 0)), Vec3(0, 1.5, 0));  // the hat sits on the bone

  dh::engine::sample_clip(*m.clip("move"), 1.0f, false, pose);
  std::vector<Mat4> end;
  dh::engine::joint_matrices(m, pose, end);
  // The bone slid 2 along x and turned a quarter about y: the tip over it follows; the root's
  // vertex does not move.
  expect_near(moved(end[1], Vec3(0, 2, 0)), Vec3(2, 2, 0));
  expect_near(moved(end[0], Vec3(1, 0, 0)), Vec3(1, 0, 0));
  expect_near(moved(end[2], Vec3(0.5, 0, 0)), Vec3(2, 1.5, -0.5));
}

TEST(Model, CrossFadeMovesFromTheOldPoseToTheNew) {
  const Model m = parse(tiny_model());
  for (float w : {0.0f, 0.25f, 0.5f, 1.0f}) {
    dh::engine::ModelPose from, to;
    dh::engine::rest_pose(m, from);
    dh::engine::rest_pose(m, to);
    dh::engine::sample_clip(*m.clip("move"), 1.0f, false, to);
    dh::engine::blend_poses(from, to, w);
    expect_near(from.translation[node(m, "bone")], Vec3(2 * w, 1, 0));
  }
  struct Case {
    float since, fade, weight;
  } cases[] = {{0, 0.15f, 0}, {0.075f, 0.15f, 0.5f}, {0.15f, 0.15f, 1}, {3, 0.15f, 1}, {0, 0, 1}, {-1, 0.2f, 0}};
  for (const auto& c : cases)
    EXPECT_NEAR(dh::engine::crossfade_weight(c.since, c.fade), c.weight, 1e-6f) << c.since << " / " << c.fade;
}

TEST(Model, BrokenFilesAreErrorsNamingTheFile) {
  struct Case {
    const char* name;
    std::function<void(json&)> edit;
    const char* says;
  } cases[] = {
      {"joint past the skin", [](json& j) { j["skins"][0]["joints"] = {0}; }, "joint index 1 out of range"},
      {"index past the vertices",
       [](json& j) {
         for (int a : {0, 1, 2}) j["accessors"][a]["count"] = 2;
       },
       "index 2 out of range"},
      {"indices past their buffer", [](json& j) { j["accessors"][3]["count"] = 300; }, "reaches past its buffer"},
      {"accessor past its buffer", [](json& j) { j["accessors"][0]["count"] = 1000; }, "reaches past its buffer"},
      {"too many joints", [](json& j) { j["skins"][0]["joints"] = json(std::vector<int>(65, 0)); },
       "the shader takes 64"},
      {"two parents",
       [](json& j) {
         j["nodes"][0]["children"] = {1, 3};
       },
       "two parents"},
      {"cubic keys", [](json& j) { j["animations"][0]["samplers"][0]["interpolation"] = "CUBICSPLINE"; },
       "CUBICSPLINE"},
      {"keys backwards", [](json& j) { j["bufferViews"][5]["byteOffset"] = 244; }, "backwards"},
      {"points and lines", [](json& j) { j["meshes"][1]["primitives"][0]["mode"] = 0; }, "only triangles"},
      {"no meshes", [](json& j) { j["nodes"][2].erase("mesh"), j["nodes"][3].erase("mesh"); }, "no meshes"},
      {"bad accessor", [](json& j) { j["meshes"][0]["primitives"][0]["indices"] = 99; }, "out of"},
      {"not glTF at all",
       [](json& j) {
         j = json::array({1, 2});
       },
       "not a readable glTF file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json j = tiny_model();
    c.edit(j);
    try {
      parse(j);
      ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("tiny.gltf"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(Model, FilesOnDiskAreReadFromTheirOwnFolderOnly) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "dh_model_files";
  fs::remove_all(dir);
  fs::create_directories(dir / "models");
  auto write = [](const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; };
  // A buffer beside the .gltf is read; one reached through ".." is refused.
  json j = tiny_model();
  const std::string data = j["buffers"][0]["uri"].get<std::string>();
  write(dir / "models" / "tiny.bin", std::string());
  j["buffers"][0]["uri"] = "../secret.bin";
  write(dir / "secret.bin", std::string(400, '\0'));
  write(dir / "models" / "tiny.gltf", j.dump());
  try {
    dh::engine::load_model((dir / "models" / "tiny.gltf").string());
    ADD_FAILURE() << "read a file outside the model's folder";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("tiny.gltf"), std::string::npos) << e.what();
  }
  // A truncated binary file and a missing one are errors too.
  const std::string glb = [] {
    std::ifstream in(std::string(DH_SOURCE_DIR) + "/assets/models/Rogue.glb", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  ASSERT_GT(glb.size(), 100000u);
  write(dir / "cut.glb", glb.substr(0, glb.size() / 2));
  EXPECT_THROW(dh::engine::load_model((dir / "cut.glb").string()), std::runtime_error);
  EXPECT_THROW(dh::engine::load_model((dir / "none.glb").string()), std::runtime_error);
  fs::remove_all(dir);
}

TEST(Model, ShippedCharactersLoadOnce) {
  const std::string path = std::string(DH_SOURCE_DIR) + "/assets/models/Knight.glb";
  const auto a = dh::engine::cached_model(path);
  const auto b = dh::engine::cached_model(path);
  EXPECT_EQ(a.get(), b.get());  // one copy however many objects draw it
  for (const char* clip : {"Unarmed_Idle", "Unarmed_Melee_Attack_Punch_A", "Death_A", "Cheer"})
    EXPECT_NE(a->clip(clip), nullptr) << clip;
  EXPECT_LE(a->palette_nodes.size(), size_t(dh::engine::kMaxModelJoints));
  EXPECT_EQ(a->texture_width, 1024);
  EXPECT_GE(a->part("1H_Sword"), 0);
  // About two units tall, feet on the ground.
  EXPECT_NEAR(a->bounds_min.y, 0.0f, 0.1f);
  EXPECT_GT(a->bounds_max.y, 1.5f);
}

}  // namespace

namespace {

// A scene with one figure drawing a model, its animator and a weapon child; each case breaks
// one field.
json figure_scene(const json& view, const json& weapon = json()) {
  json fig = {{"name", "Hero"}, {"components", {view, {{"type", "Animator"}, {"set", "survivor"}}}}};
  if (!weapon.is_null()) {
    const json bow = {{"name", "Bow"}, {"components", json::array({weapon})}};
    const json hands = {{"name", "Hands"}, {"children", json::array({bow})}};
    fig["children"] = json::array({hands});
  }
  return {{"objects", {fig}}};
}

TEST(ModelScenes, BadModelFieldsAreRefusedNamingFileObjectFieldAndModel) {
  game::register_all_components();
  dh::engine::WorldOptions o;
  o.root = test::root();
  dh::engine::World w(o);
  const json good = {{"type", "ModelView"}, {"model", "models/Rogue.glb"}, {"hide", "Knife, Throwable"}};
  const json bow = {{"type", "ModelView"}, {"model", "models/crossbow_2handed.gltf"}, {"attach", "handslot.r"}};
  w.load_scene_json(figure_scene(good, bow), "scenes/look.json");

  struct Case {
    json view, weapon;
    std::string object, field, says;
  } cases[] = {
      {{{"type", "ModelView"}, {"model", "models/Nobody.glb"}}, json(), "Hero", "ModelView.model", "models/Nobody.glb"},
      {{{"type", "ModelView"}, {"model", "../scenes/horde.json"}}, json(), "Hero", "ModelView.model", "under assets/"},
      {{{"type", "ModelView"}, {"model", "models/Rogue.glb"}, {"hide", "Knife,Sword"}},
       json(),
       "Hero",
       "ModelView.hide",
       "no mesh named \"Sword\""},
      {good,
       {{"type", "ModelView"}, {"model", "models/wand.gltf"}, {"attach", "tail"}},
       "Hero/Hands/Bow",
       "ModelView.attach",
       "no node named \"tail\""},
      {{{"type", "ModelView"}}, bow, "Hero/Hands/Bow", "ModelView.attach", "draws a model to follow"},
      {{{"type", "ModelView"}, {"model", "models/Rogue.glb"}, {"material", "marble"}},
       json(),
       "Hero",
       "ModelView.material",
       "got \"marble\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    try {
      w.load_scene_json(figure_scene(c.view, c.weapon), "scenes/look.json");
      ADD_FAILURE() << "loaded";
    } catch (const dh::engine::LoadError& e) {
      EXPECT_EQ(e.file(), "scenes/look.json");
      EXPECT_EQ(e.object(), c.object);
      EXPECT_EQ(e.field(), c.field);
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(ModelScenes, AnimationSetsNameClipsTheModelMustHave) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "dh_model_sets";
  fs::remove_all(dir);
  fs::create_directories(dir / "assets" / "anim");
  fs::copy(fs::path(test::root()) / "assets" / "models", dir / "assets" / "models");
  auto set = [&](const json& model_clips) {
    json j = {{"clips", {{"0", "idle"}, {"1", "punch"}}}, {"model_clips", model_clips}};
    std::ofstream(dir / "assets" / "anim" / "fighter.json") << j.dump();
  };
  game::register_all_components();
  dh::engine::WorldOptions o;
  o.root = dir.string();
  dh::engine::World w(o);
  auto scene = [] {
    return json{
        {"objects",
         {{{"name", "Knight"},
           {"components",
            {{{"type", "ModelView"}, {"model", "models/Knight.glb"}}, {{"type", "Animator"}, {"set", "fighter"}}}}}}}};
  };
  set({{"idle", "Unarmed_Idle"},
       {"punch", {{"clip", "Unarmed_Melee_Attack_Punch_A"}, {"loop", false}, {"fade", 0.1}}}});
  EXPECT_NO_THROW(w.load_scene_json(scene(), "scenes/duel.json"));

  struct Case {
    json model_clips;
    std::string field, says;
  } cases[] = {
      {{{"punch", "Haymaker"}}, "ModelView.model", "models/Knight.glb has no clip \"Haymaker\""},
      {{{"punch", {{"clip", "Death_A"}, {"loop", false}, {"then", "Nap"}}}}, "ModelView.model", "no clip \"Nap\""},
      {{{"punch", {{"clip", "Death_A"}, {"fade", 5}}}}, "Animator.set", "model_clips.punch.fade"},
      {{{"punch", {{"clip", "Death_A"}, {"speed", 0}}}}, "Animator.set", "model_clips.punch.speed"},
      {{{"dance", "Cheer"}}, "Animator.set", "model_clips.dance"},
      {{{"punch", {{"clip", "Death_A"}, {"loops", true}}}}, "Animator.set", "unknown key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    set(c.model_clips);
    try {
      w.load_scene_json(scene(), "scenes/duel.json");
      ADD_FAILURE() << "loaded";
    } catch (const dh::engine::LoadError& e) {
      EXPECT_EQ(e.object(), "Knight");
      EXPECT_EQ(e.field(), c.field) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  fs::remove_all(dir);
}

// The shipped characters carry only the clips the scenes use (tools/trim_models.py): every clip
// an animation set shows on a model that a scene draws must be in that model's file.
TEST(ModelScenes, EveryClipTheShippedScenesCanPlayIsInTheShippedModel) {
  int views = 0;
  for (const auto& [index, file] : dh::engine::load_scene_index(test::root() + "/scenes/index.json", nullptr)) {
    SCOPED_TRACE(file);
    test::Game g(1280, 720, index);
    for (const dh::Object* o : g.world().objects()) {
      const dh::ModelView* mv = o->find<dh::ModelView>();
      if (!mv || mv->model.empty()) continue;
      ++views;
      const dh::Animator* an = o->find<dh::Animator>();
      const dh::AnimationSet* set = an ? an->load_set() : nullptr;
      if (!set) continue;
      const auto m = dh::engine::cached_model(test::root() + "/assets/" + mv->model);
      for (const auto& [name, ref] : set->model_clips)
        for (const std::string* clip : {&ref.clip, &ref.then}) {
          if (clip->empty()) continue;
          EXPECT_NE(m->clip(*clip), nullptr) << o->name() << ": " << mv->model << " has no clip " << *clip << " ("
                                             << an->animation_set << "." << name << ")";
        }
    }
  }
  EXPECT_GT(views, 40);  // the duels, the menus' backdrops and the horde's figures were all seen
}

}  // namespace

namespace {

// The lighter levels far figures are drawn with: every part at every level, in the model's
// order, each a real triangle list over the model's own vertices, and far fewer triangles.
TEST(ModelLod, EveryPartAtEveryLevelWithFarFewerTriangles) {
  for (const char* file : {"Barbarian.glb", "Knight.glb", "Rogue.glb"}) {
    SCOPED_TRACE(file);
    const auto m = dh::engine::cached_model(std::string(DH_SOURCE_DIR) + "/assets/models/" + file);
    const dh::engine::ModelLods lods = dh::engine::build_model_lods(*m);
    size_t previous = m->indices.size();
    for (const dh::engine::ModelLod& level : lods.levels) {
      ASSERT_EQ(level.parts.size(), m->parts.size());
      size_t total = 0;
      for (size_t p = 0; p < m->parts.size(); ++p) {
        const dh::engine::ModelPart& part = level.parts[p];
        EXPECT_EQ(part.name, m->parts[p].name);
        EXPECT_EQ(part.index_count % 3, 0u);
        EXPECT_GT(part.index_count, 0u) << part.name;
        EXPECT_LE(part.index_count, m->parts[p].index_count) << part.name;
        ASSERT_LE(size_t(part.first_index) + part.index_count, lods.indices.size());
        // A part keeps to its own vertices: hiding it hides all of it at every level.
        const auto& full = m->parts[p];
        const auto [lo, hi] = std::minmax_element(m->indices.begin() + full.first_index,
                                                  m->indices.begin() + full.first_index + full.index_count);
        for (uint32_t i = 0; i < part.index_count; ++i) {
          const uint32_t v = lods.indices[part.first_index + i];
          ASSERT_TRUE(v >= *lo && v <= *hi) << part.name;
        }
        total += part.index_count;
      }
      EXPECT_LT(total, previous);
      previous = total;
    }
    EXPECT_LT(previous, m->indices.size() / 12);  // the lightest level
  }
}

TEST(ModelLod, APropKeepsItsWholeMeshAtEveryLevel) {
  const auto m = dh::engine::cached_model(std::string(DH_SOURCE_DIR) + "/assets/models/crossbow_1handed.gltf");
  const dh::engine::ModelLods lods = dh::engine::build_model_lods(*m);
  for (const dh::engine::ModelLod& level : lods.levels)
    for (size_t p = 0; p < m->parts.size(); ++p) EXPECT_EQ(level.parts[p].index_count, m->parts[p].index_count);
}

TEST(ModelLod, LevelFollowsTheFigureHeightOnScreen) {
  const struct {
    float pixels;
    int level;
  } cases[] = {{700, 0}, {151, 0}, {150, 1}, {100, 1}, {61, 1}, {60, 2}, {21, 2}, {20, 3}, {6, 3}, {0, 3}};
  for (const auto& c : cases) EXPECT_EQ(dh::engine::model_lod_for(c.pixels), c.level) << c.pixels;
}

}  // namespace

namespace {

// Positions and a triangle list over them.
struct Mesh {
  std::vector<Vec3> positions;
  std::vector<uint32_t> indices;
  void add_cube(Vec3 at) {
    std::vector<std::pair<Vec3, Vec3>> corners;
    const auto first = uint32_t(positions.size());
    std::vector<uint32_t> local;
    test::add_cube(at, 0.5f, corners, local);
    for (const auto& c : corners) positions.push_back(c.first);
    for (uint32_t i : local) indices.push_back(first + i);
  }
  void add_sheet(Vec3 at) {
    const auto first = uint32_t(positions.size());
    for (const Vec3& c : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 1, 0)}) positions.push_back(at + c);
    for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(first + k);
  }
  std::vector<uint8_t> closed() const {
    return dh::engine::closed_surface_triangles(positions, dh::engine::corners_by_place(positions), indices.data(),
                                                indices.size());
  }
};

// Back faces are culled only where front faces hide them from every side: a closed surface
// wound outward. Anything else is drawn from both sides, so a cape seen from behind stays.
TEST(ModelCulling, OnlyClosedSurfacesWoundOutwardAreCulled) {
  Mesh cube;
  cube.add_cube(Vec3(0));
  EXPECT_EQ(cube.closed(), std::vector<uint8_t>(12, 1)) << "the faces' own vertices are welded by place";

  Mesh inward = cube;
  for (size_t t = 0; t < inward.indices.size(); t += 3) std::swap(inward.indices[t + 1], inward.indices[t + 2]);
  EXPECT_EQ(inward.closed(), std::vector<uint8_t>(12, 0)) << "wound inward";

  Mesh holed = cube;
  holed.indices.resize(holed.indices.size() - 3);
  EXPECT_EQ(holed.closed(), std::vector<uint8_t>(11, 0)) << "one triangle missing";

  Mesh flipped = cube;
  std::swap(flipped.indices[1], flipped.indices[2]);
  EXPECT_EQ(flipped.closed(), std::vector<uint8_t>(12, 0)) << "one triangle wound the other way";

  Mesh doubled = cube;
  for (int k = 0; k < 3; ++k) doubled.indices.push_back(cube.indices[size_t(k)]);
  EXPECT_EQ(doubled.closed(), std::vector<uint8_t>(13, 0)) << "a triangle twice: an edge run three times";

  // Surfaces are judged apart: a cube and a sheet in one list, a sliver that covers nothing.
  Mesh mixed = cube;
  mixed.add_sheet(Vec3(3, 0, 0));
  mixed.add_cube(Vec3(-3, 0, 0));
  for (uint32_t v : {0u, 0u, 1u}) mixed.indices.push_back(v);
  std::vector<uint8_t> want;
  for (int t = 0; t < 27; ++t) want.push_back(t == 12 || t == 13 ? 0 : 1);
  EXPECT_EQ(mixed.closed(), want);

  Mesh stray = cube;
  for (uint32_t v : {uint32_t(stray.positions.size()), 0u, 1u}) stray.indices.push_back(v);
  EXPECT_EQ(stray.closed(), std::vector<uint8_t>(13, 0)) << "an index past the positions";
}

// The characters: arms, legs and props are closed and culled; the capes are sheets and are not.
TEST(ModelCulling, AFighterCullsMostOfItsTrianglesButNotItsCape) {
  const auto m = dh::engine::cached_model(std::string(DH_SOURCE_DIR) + "/assets/models/Knight.glb");
  const std::vector<Vec3> placed = dh::engine::rest_positions(*m);
  const std::vector<uint32_t> corners = dh::engine::corners_by_place(placed);
  size_t culled = 0;
  for (const dh::engine::ModelPart& p : m->parts) {
    const std::vector<uint8_t> closed =
        dh::engine::closed_surface_triangles(placed, corners, m->indices.data() + p.first_index, p.index_count);
    const auto n = size_t(std::count(closed.begin(), closed.end(), 1));
    if (p.name == "Knight_Cape") {
      EXPECT_EQ(n, 0u);
    }
    if (p.name == "Knight_ArmLeft" || p.name == "Knight_LegRight") {
      EXPECT_EQ(n, closed.size()) << p.name;
    }
    culled += n;
  }
  EXPECT_GT(culled * 10, m->indices.size() / 3 * 6);
}

}  // namespace
