// How a crowd spends its effort, against real Detour: worker threads that never change a
// result, a level of detail that never changes where or how fast an agent goes, and chasers of
// a moving target that all get whole paths however many ask at once.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/navigation/nav_world.h"
#include "platform/scene.h"
#include "support.h"

namespace dh::engine {
namespace {

const Quat kNoTurn{1, 0, 0, 0};
constexpr float kFrame = 1.0f / 60;  // seconds

float flat_distance(Vec3 a, Vec3 b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }

// A 120 x 120 floor with a long wall across it (x = 0, open only past z = 40) and a few
// crates: a chaser on the far side must go round the wall's end.
const NavMesh& field_mesh() {
  static const NavMesh mesh = [] {
    NavGeometry g;
    append_box(g, {0, -0.5f, 0}, kNoTurn, {60, 0.5f, 60}, true);
    append_box(g, {0, 1, -10}, kNoTurn, {0.5f, 1, 50}, false);
    for (int i = 0; i < 6; ++i)
      append_box(g, {-30.0f + 10.0f * float(i % 3), 1, -30.0f + 25.0f * float(i / 3)}, kNoTurn, {1.5f, 1, 1.5f}, false);
    return NavMesh::build(g, NavSettings{});
  }();
  return mesh;
}

// Where chaser i starts: a block west of the wall, 0.9 units apart.
Vec3 chaser_start(int i) { return {-50.0f + 0.9f * float(i % 40), 0, -50.0f + 0.9f * float(i / 40)}; }

// The horde's use of a crowd: every agent re-aims at a target that moves each frame.
struct Chase {
  NavCrowd crowd;
  std::vector<int> agents;
  Vec3 target{20, 0, -40};
  Chase(int chasers, const CrowdSettings& s) : crowd(field_mesh(), chasers, s) {
    for (int i = 0; i < chasers; ++i) agents.push_back(crowd.add_agent(chaser_start(i), 0.4f, 1.8f, 4.5f, 12));
  }
  void frame() {
    target.z += 1.0f * kFrame;  // slower than the chasers
    for (int a : agents) crowd.set_destination(a, target);
    crowd.update(kFrame);
  }
  int within(float d) const {
    int n = 0;
    for (int a : agents) n += flat_distance(crowd.position(a), target) < d;
    return n;
  }
};

bool same_bits(Vec3 a, Vec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(CrowdThreads, AnyThreadCountGivesTheSameAgentsToTheBit) {
  // Enough agents that every thread gets a share of each phase, near and far ones both.
  constexpr int kChasers = 400, kFrames = 240;
  std::vector<std::vector<Vec3>> one;  // positions and velocities every 20 frames, one thread
  for (int threads : {1, 2, 8}) {
    CrowdSettings s;
    s.threads = threads;
    Chase chase(kChasers, s);
    ASSERT_EQ(int(chase.agents.size()), kChasers);
    int checkpoint = 0, far = 0;
    for (int f = 1; f <= kFrames; ++f) {
      chase.frame();
      if (f % 20) continue;
      std::vector<Vec3> state;
      for (int a : chase.agents) {
        state.push_back(chase.crowd.position(a));
        state.push_back(chase.crowd.velocity(a));
        far += !chase.crowd.near(a);
      }
      if (threads == 1) {
        one.push_back(state);
      } else {
        for (size_t k = 0; k < state.size(); ++k)
          ASSERT_TRUE(same_bits(state[k], one[size_t(checkpoint)][k]))
              << threads << " threads, frame " << f << ": agent " << k / 2 << (k % 2 ? " velocity" : " position")
              << " differs from one thread's";
      }
      ++checkpoint;
    }
    EXPECT_GT(far, 0) << "some agents must have steered at the far level of detail";
  }
}

TEST(CrowdThreads, RecordedPlayIsTheSameOnEveryThreadCount) {
  // A scene of a few hundred chasers through the whole engine, with sim.threads from the
  // settings: the state hash after each second must not depend on it.
  using nlohmann::json;
  std::vector<uint64_t> hashes_one;
  for (int threads : {1, 2, 8}) {
    test::Bare bare;
    bare.world->settings()["sim"]["threads"] = threads;
    json objects = {{{"name", "Floor"},
                     {"position", {0, -0.5, 0}},
                     {"components", {{{"type", "Collider"}, {"size", {80, 1, 80}}, {"walkable", true}}}}}};
    for (int i = 0; i < 300; ++i) {
      const Vec3 at{-30.0f + 1.0f * float(i % 30), 0, -30.0f + 1.0f * float(i / 30)};
      objects.push_back({{"name", "W" + std::to_string(i)},
                         {"position", {at.x, at.y, at.z}},
                         {"components", {{{"type", "NavAgent"}, {"speed", 4}, {"radius", 0.4}, {"height", 1.8}}}}});
    }
    bare.world->load_scene_json({{"settings", {{"navmesh", json::object()}}}, {"objects", objects}},
                                "/tmp/dh_test_crowd_threads.json");
    bare.step(1);
    std::vector<dh::NavAgent*> agents;
    for (int i = 0; i < 300; ++i) agents.push_back(bare.world->resolve("W" + std::to_string(i))->find<dh::NavAgent>());
    Vec3 target{25, 0, 25};
    std::vector<uint64_t> hashes;
    for (int f = 0; f < 300; ++f) {
      target.x -= 2.0f * kFrame;
      for (auto* a : agents) a->set_destination(target);
      bare.step(1);
      if (f % 60 == 59) {
        uint64_t h = 1469598103934665603ull;
        for (auto* a : agents) {
          const Vec3 p = a->object().world_position();
          unsigned char bytes[sizeof p];
          std::memcpy(bytes, &p, sizeof p);
          for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
        }
        hashes.push_back(h);
      }
    }
    if (threads == 1)
      hashes_one = hashes;
    else
      EXPECT_EQ(hashes, hashes_one) << threads << " threads";
  }
}

TEST(CrowdDetail, FarAgentsKeepTheirSpeedAndDestinationNearOnesTheirSteering) {
  // One agent alone on the open floor: far from its destination it steers coarsely, but it
  // walks as fast and arrives where it would at full quality; once near, it is at full quality.
  const auto walk = [](const CrowdSettings& s, std::vector<Vec3>* track, std::vector<bool>* near) {
    NavCrowd crowd(field_mesh(), 4, s);
    const int a = crowd.add_agent({10, 0, -50}, 0.4f, 1.8f, 4.5f, 12);
    const Vec3 goal{50, 0, 40};
    EXPECT_TRUE(crowd.set_destination(a, goal));
    for (int f = 0; f < 60 * 30; ++f) {
      crowd.update(kFrame);
      track->push_back(crowd.position(a));
      near->push_back(crowd.near(a));
    }
    return flat_distance(crowd.position(a), goal);
  };
  CrowdSettings off;
  off.lod_distance = 0;
  std::vector<Vec3> full_track, lod_track;
  std::vector<bool> full_near, lod_near;
  const float full_left = walk(off, &full_track, &full_near);
  const float lod_left = walk(CrowdSettings{}, &lod_track, &lod_near);
  EXPECT_LT(full_left, 0.5f);
  EXPECT_LT(lod_left, 0.5f);
  EXPECT_FALSE(lod_near.front()) << "98 units from its destination it is far";
  EXPECT_TRUE(lod_near.back());
  for (bool n : full_near) ASSERT_TRUE(n) << "lod_distance 0: every agent at full quality";
  // The same speed: the two are never more than a step's worth apart on the way.
  size_t first_near = 0;
  while (first_near < lod_near.size() && !lod_near[first_near]) ++first_near;
  ASSERT_LT(first_near, lod_near.size());
  EXPECT_LT(flat_distance(full_track[first_near], lod_track[first_near]), 1.0f);
}

TEST(CrowdQueue, EveryChaserOfAMovingTargetGetsAWholePath) {
  // 400 chasers behind a wall, re-aiming every frame at a target that moves: their path
  // requests outnumber what the crowd searches in a frame many times over. Each must still
  // get a whole path round the wall's end, not a short partial one into the wall.
  CrowdSettings s;
  s.lod_distance = 0;  // the queue alone, as the game's near chasers use it
  Chase chase(400, s);
  for (int f = 0; f < 60 * 40; ++f) chase.frame();
  // Chasers left with partial paths crowd the wall's far side, across it from the target:
  // then about 60 get there in the time.
  EXPECT_GT(chase.within(15), 300) << "chasers that reached the target after 40 s (a 130-unit walk round the wall)";
}

TEST(CrowdSettings, SceneFieldsAreCheckedAndNamed) {
  using nlohmann::json;
  struct Case {
    json crowd;
    const char* field;
  };
  const Case cases[] = {
      {{{"lod_distance", -1}}, "lod_distance: must be"},
      {{{"lod_distance", "far"}}, "settings.navmesh.crowd.lod_distance"},
      {{{"far_replan_frames", 0}}, "settings.navmesh.crowd.far_replan_frames"},
      {{{"far_replan_frames", 2.5}}, "settings.navmesh.crowd.far_replan_frames"},
      {{{"far_avoidance", "medium"}}, "settings.navmesh.crowd.far_avoidance"},
      {{{"far_neighbour_radii", 13}}, "far_neighbour_radii: must be"},
      {{{"threads", 4}}, "settings.navmesh.crowd.threads"},
      {json::array(), "settings.navmesh.crowd"},
  };
  for (const Case& c : cases) {
    test::Bare bare;
    const json scene = {
        {"settings", {{"navmesh", {{"crowd", c.crowd}}}}},
        {"objects",
         {{{"name", "Floor"}, {"components", {{{"type", "Collider"}, {"size", {10, 1, 10}}, {"walkable", true}}}}}}}};
    std::string error;
    try {
      bare.world->load_scene_json(scene, "crowd.json");
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_NE(error.find("crowd.json"), std::string::npos) << c.crowd.dump() << ": " << error;
    EXPECT_NE(error.find("settings.navmesh.crowd"), std::string::npos) << c.crowd.dump() << ": " << error;
    EXPECT_NE(error.find(c.field), std::string::npos) << c.crowd.dump() << ": " << error;
  }
  // The defaults, spelled out, load.
  test::Bare bare;
  const json scene = {
      {"settings",
       {{"navmesh",
         {{"crowd",
           {{"lod_distance", 30}, {"far_replan_frames", 10}, {"far_avoidance", "low"}, {"far_neighbour_radii", 6}}}}}}},
      {"objects",
       {{{"name", "Floor"}, {"components", {{{"type", "Collider"}, {"size", {10, 1, 10}}, {"walkable", true}}}}}}}};
  EXPECT_NO_THROW(bare.world->load_scene_json(scene, "crowd.json"));
}

}  // namespace
}  // namespace dh::engine
