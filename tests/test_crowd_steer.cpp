// The crowd's own neighbour grid and velocity sampling against Detour's: for the same agents
// and obstacles they must answer exactly what dtProximityGrid and dtObstacleAvoidanceQuery
// answer (the same ids in the same order, the same velocity to the bit), or a horde would
// move differently from one build to the next.

#include <DetourObstacleAvoidance.h>
#include <DetourProximityGrid.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/navigation/nav_steer.h"

namespace dh::engine::nav {
namespace {

struct GridCase {
  const char* what;
  int agents;
  float spread;        // world units: agents are placed in a square this wide round the centre
  float centre;        // world units, both axes
  float radius;        // agent radius, world units
  float cell;          // grid cell, world units
  int pool_per_agent;  // grid items per agent before the pool is full (Detour's crowd: 4)
};

TEST(CrowdSteer, NeighbourGridAnswersAsDetoursGrid) {
  const GridCase cases[] = {
      {"a sparse field", 200, 400, 0, 0.4f, 1.2f, 4},
      {"a crush round one point", 700, 12, 3, 0.4f, 1.2f, 4},
      {"far from the origin, negative cells", 300, 60, -900, 0.4f, 1.2f, 4},
      {"agents wider than a cell, pool running out", 150, 30, 0, 2.5f, 1.2f, 2},
      {"one agent", 1, 1, 0, 0.4f, 1.2f, 4},
  };
  std::mt19937 rng(7);
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::uniform_real_distribution<float> at(c.centre - c.spread / 2, c.centre + c.spread / 2);
    const int pool = c.agents * c.pool_per_agent;
    dtProximityGrid* theirs = dtAllocProximityGrid();
    ASSERT_TRUE(theirs && theirs->init(pool, c.cell));
    NeighbourGrid ours;
    ours.init(pool, c.cell);
    std::vector<float> xs, zs;
    for (int frame = 0; frame < 3; ++frame) {  // cleared and filled again, as every crowd update does
      theirs->clear();
      ours.clear();
      xs.clear();
      zs.clear();
      for (int i = 0; i < c.agents; ++i) {
        xs.push_back(at(rng));
        zs.push_back(at(rng));
        const float r = c.radius;
        theirs->addItem((unsigned short)i, xs[i] - r, zs[i] - r, xs[i] + r, zs[i] + r);
        ours.add_item((unsigned short)i, xs[i] - r, zs[i] - r, xs[i] + r, zs[i] + r);
      }
      ours.finish();
      for (int q = 0; q < 300; ++q) {
        const int i = q % c.agents;
        const float range = (q % 3 == 0 ? 2.4f : q % 3 == 1 ? 4.8f : 9.6f);
        const int max_ids = q % 4 == 0 ? 1 : q % 4 == 1 ? 6 : 32;
        unsigned short want[32], got[32];
        const int nw = theirs->queryItems(xs[i] - range, zs[i] - range, xs[i] + range, zs[i] + range, want, max_ids);
        const int ng = ours.query_items(xs[i] - range, zs[i] - range, xs[i] + range, zs[i] + range, got, max_ids);
        ASSERT_EQ(ng, nw) << "query " << q << " round agent " << i;
        for (int k = 0; k < nw; ++k) ASSERT_EQ(got[k], want[k]) << "query " << q << ", id " << k;
      }
    }
    dtFreeProximityGrid(theirs);
  }
}

// The crowd's two avoidance qualities (nav_world.cpp): near agents' and far agents' low one.
dtObstacleAvoidanceParams quality(int divs, int rings, int depth) {
  dtObstacleAvoidanceParams p{};
  p.velBias = 0.5f;
  p.weightDesVel = 2.0f;
  p.weightCurVel = 0.75f;
  p.weightSide = 0.75f;
  p.weightToi = 2.5f;
  p.horizTime = 2.5f;
  p.gridSize = 33;
  p.adaptiveDivs = (unsigned char)divs;
  p.adaptiveRings = (unsigned char)rings;
  p.adaptiveDepth = (unsigned char)depth;
  return p;
}

TEST(CrowdSteer, AvoidanceChoosesDetoursVelocityToTheBit) {
  // Odd rings only: with an even number of divisions Detour leaves a sample of the pattern
  // unset (and writes past it at 32), so there is nothing to compare with.
  const dtObstacleAvoidanceParams qualities[] = {quality(7, 2, 3), quality(5, 2, 1), quality(9, 3, 2),
                                                 quality(31, 4, 5)};
  dtObstacleAvoidanceQuery* theirs = dtAllocObstacleAvoidanceQuery();
  ASSERT_TRUE(theirs && theirs->init(6, 8));
  Avoidance ours;
  ours.init(6, 8);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(-1, 1);
  int differing = 0, cases = 0;
  for (int n = 0; n < 4000; ++n) {
    const dtObstacleAvoidanceParams& params = qualities[n % 4];
    const float pos[3] = {10 * unit(rng), 0, 10 * unit(rng)};
    const float rad = 0.4f;
    // Every few cases a standing agent, one that wants to stand, or one that may not move.
    const float vmax = n % 17 == 0 ? 0.0f : 3 + 1.5f * unit(rng);
    float vel[3] = {3 * unit(rng), 0, 3 * unit(rng)}, dvel[3] = {3 * unit(rng), 0, 3 * unit(rng)};
    if (n % 13 == 0) vel[0] = vel[2] = 0;
    if (n % 11 == 0) dvel[0] = dvel[2] = 0;
    theirs->reset();
    ours.reset();
    const int circles = n % 7, segments = (n / 7) % 9;
    for (int i = 0; i < circles; ++i) {
      // Neighbours round the agent, some overlapping it, one now and then right on top of it.
      const float d = n % 29 == 0 && i == 0 ? 0.0f : 0.3f + 2.5f * (unit(rng) + 1);
      const float a = 3.2f * unit(rng);
      const float p[3] = {pos[0] + d * std::cos(a), 0, pos[2] + d * std::sin(a)};
      const float v[3] = {2 * unit(rng), 0, 2 * unit(rng)}, dv[3] = {2 * unit(rng), 0, 2 * unit(rng)};
      theirs->addCircle(p, rad, v, dv);
      ours.add_circle(p, rad, v, dv);
    }
    for (int i = 0; i < segments; ++i) {
      // Wall pieces nearby; some pass within a hair of the agent (Detour's "touch" case).
      float p[3] = {pos[0] + 3 * unit(rng), 0, pos[2] + 3 * unit(rng)};
      float q[3] = {p[0] + 2 * unit(rng), 0, p[2] + 2 * unit(rng)};
      if (i == 0 && n % 5 == 0) {
        p[0] = pos[0] - 1, p[2] = pos[2] + 0.005f;
        q[0] = pos[0] + 1, q[2] = pos[2] + 0.005f;
      }
      theirs->addSegment(p, q);
      ours.add_segment(p, q);
    }
    float want[3], got[3];
    theirs->sampleVelocityAdaptive(pos, rad, vmax, vel, dvel, want, &params, nullptr);
    ours.sample_velocity_adaptive(pos, rad, vmax, vel, dvel, got, &params);
    ++cases;
    if (std::memcmp(want, got, sizeof want) != 0) {
      ++differing;
      ADD_FAILURE() << "case " << n << ": Detour (" << want[0] << ", " << want[2] << "), ours (" << got[0] << ", "
                    << got[2] << ")";
      if (differing > 5) break;
    }
  }
  EXPECT_EQ(differing, 0) << "of " << cases << " cases";
  dtFreeObstacleAvoidanceQuery(theirs);
}

}  // namespace
}  // namespace dh::engine::nav
