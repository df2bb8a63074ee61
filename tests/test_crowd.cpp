// Crowds bigger than a crowd's first size: a scene of a few hundred agents, and spawned ones
// past that, all walk to their destinations (real Detour on a small level).

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/navigation.h"
#include "platform/scene.h"
#include "support.h"

namespace {

using nlohmann::json;

// Builds the JSON of one object with a NavAgent; the same shape serves as a scene object and as
// the template the late agents are spawned from.
json walker(const std::string& name, dh::Vec3 at) {
  return {{"name", name},
          {"position", {at.x, at.y, at.z}},
          {"components", {{{"type", "NavAgent"}, {"speed", 4}, {"radius", 0.4}, {"height", 1.8}}}}};
}

TEST(Crowd, HundredsOfAgentsAndSpawnsPastTheCrowdsSizeAllReachTheirDestinations) {
  test::Bare bare;
  constexpr int kColumns = 25, kRows = 10, kSpawned = 120;
  constexpr float kGap = 2.5f, kTrip = 30;  // world units
  // The box is 1 high and centred at y -0.5, so its walkable top lies at y 0, where the agents
  // start; it reaches 45 units from the origin on x and z.
  json objects = {{{"name", "Floor"},
                   {"position", {0, -0.5, 0}},
                   {"components", {{{"type", "Collider"}, {"size", {90, 1, 90}}, {"walkable", true}}}}}};
  std::vector<dh::Vec3> starts;
  // 250 starts, 2.5 apart: x from -30 to 30, z from -35 to -12.5.
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) starts.push_back({(float(c) - 12) * kGap, 0, -35 + float(r) * kGap});
  for (size_t i = 0; i < starts.size(); ++i) objects.push_back(walker("W" + std::to_string(i), starts[i]));
  bare.world->templates().add(walker("Late", {0, 0, 0}), "late.json");
  bare.world->load_scene_json({{"settings", {{"navmesh", json::object()}}}, {"objects", objects}},
                              "/tmp/dh_test_crowd.json");
  bare.step(1);
  // Read after one step but before any spawn, so it is the size chosen with only the 250 scene
  // agents present.
  const int first_size = bare.world->system<dh::engine::NavSystem>()->report()["crowd_capacity"].get<int>();
  ASSERT_LT(first_size, int(starts.size()) + kSpawned) << "the spawns must pass the crowd's first size";

  std::vector<dh::NavAgent*> agents;
  for (size_t i = 0; i < starts.size(); ++i)
    agents.push_back(bare.world->resolve("W" + std::to_string(i))->find<dh::NavAgent>());
  const dh::Template& late = *bare.world->templates().find("Late");
  for (int i = 0; i < kSpawned; ++i) {
    // The spawns carry on the block behind the last scene row, 24 to a row: i = 0 gives z -10 and
    // i = 119 gives z 0. Each start is pushed along with its agent, so both vectors keep the same
    // index.
    const dh::Vec3 at{(float(i % 24) - 12) * kGap, 0, -35 + float(kRows + i / 24) * kGap};
    starts.push_back(at);
    agents.push_back(dh::spawn(late, at, dh::Quat(1, 0, 0, 0))->find<dh::NavAgent>());
  }
  // Everyone moves 35 units along z, so the last row ends at z 35, still on the floor.
  for (size_t i = 0; i < agents.size(); ++i) agents[i]->set_destination(starts[i] + dh::Vec3(0, 0, kTrip + 5));

  // The walk itself takes 8.75 s; the rest is slack for starting up and for crowding.
  bare.step(900);  // 15 s for a 35-unit trip at 4 units/s
  int arrived = 0;
  for (size_t i = 0; i < agents.size(); ++i) {
    const dh::Vec3 want = starts[i] + dh::Vec3(0, 0, kTrip + 5), got = agents[i]->object().world_position();
    // Height is left out: only the distance on the ground counts.
    const bool there = std::hypot(got.x - want.x, got.z - want.z) < 1.0f;
    arrived += there;
    // i - arrived is the number of earlier misses, so only the first ten are printed; the count
    // below still covers all.
    if (!there && arrived + 10 > int(i)) ADD_FAILURE() << "agent " << i << " is at " << got.x << ", " << got.z;
  }
  EXPECT_EQ(arrived, int(agents.size()));
  EXPECT_GE(bare.world->system<dh::engine::NavSystem>()->report()["agents"].get<int>(), int(agents.size()));
}

}  // namespace

namespace {

TEST(Crowd, AnAgentThatCannotJoinSaysSoOnceAndJoinsWhenPutOnTheMesh) {
  test::Bare bare;
  bare.world->load_scene_json({{"settings", {{"navmesh", json::object()}}},
                               {"objects",
                                {{{"name", "Floor"},
                                  {"position", {0, -0.5, 0}},
                                  {"components", {{{"type", "Collider"}, {"size", {20, 1, 20}}, {"walkable", true}}}}},
                                 walker("Lost", {100, 0, 100})}}},
                              "/tmp/dh_test_lost.json");
  // Many steps, so that a message repeated on each try would be counted more than once.
  bare.step(30);
  const auto& log = bare.world->log();
  int said = 0;
  for (const std::string& l : log.lines())
    said += l.find("NavAgent on Lost: no navmesh near (100.0") != std::string::npos;
  EXPECT_EQ(said, 1);
  EXPECT_EQ(bare.world->system<dh::engine::NavSystem>()->report()["agents"].get<int>(), 0);
  // The floor ends 10 units from the origin, so the agent had been far off it; now one step must
  // be enough to join, with no reload.
  bare.world->resolve("Lost")->set_world_position({0, 0, 0});
  bare.step(1);
  EXPECT_EQ(bare.world->system<dh::engine::NavSystem>()->report()["agents"].get<int>(), 1);
}

}  // namespace
