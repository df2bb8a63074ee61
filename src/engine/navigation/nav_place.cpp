/*
 * Overwrites the agent's movement state in place, so velocities, timers and corridor from the old
 * position don't carry over; neighbours and corners are emptied by zeroing their counts alone.
 */
#include "engine/navigation/nav_place.h"

#include <DetourCommon.h>

namespace dh::engine::nav {

void place_agent(dtCrowdAgent& agent, dtPolyRef ref, const float* at) {
  agent.corridor.reset(ref, at);
  agent.boundary.reset();
  agent.partial = false;
  agent.topologyOptTime = 0;
  agent.targetReplanTime = 0;
  agent.nneis = 0;
  agent.ncorners = 0;
  dtVset(agent.dvel, 0, 0, 0);
  dtVset(agent.nvel, 0, 0, 0);
  dtVset(agent.vel, 0, 0, 0);
  dtVcopy(agent.npos, at);
  agent.desiredSpeed = 0;
  agent.state = DT_CROWDAGENT_STATE_WALKING;
}

}  // namespace dh::engine::nav
