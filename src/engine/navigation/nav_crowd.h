#pragma once
// Our crowd: DetourCrowd's dtCrowd, altered so that its per-agent phases can run on several
// threads (nav_pool.h) with exactly the result of one. Altered source: see nav_crowd.cpp and
// DetourCrowd-License.txt. Only the nav_*.cpp files include this.

#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>
#include <DetourObstacleAvoidance.h>
#include <DetourPathQueue.h>
#include <DetourProximityGrid.h>

#include <vector>

#include "engine/navigation/nav_pool.h"
#include "engine/navigation/nav_steer.h"

namespace dh::engine::nav {

class Crowd {
 public:
  Crowd() = default;
  ~Crowd();
  Crowd(const Crowd&) = delete;
  Crowd& operator=(const Crowd&) = delete;

  /// As dtCrowd::init; threads: the worker threads the update uses (1: the caller's only).
  bool init(int max_agents, float max_agent_radius, dtNavMesh* nav, int threads);

  void setObstacleAvoidanceParams(int idx, const dtObstacleAvoidanceParams* params);
  const dtObstacleAvoidanceParams* getObstacleAvoidanceParams(int idx) const;
  const dtCrowdAgent* getAgent(int idx) const;
  dtCrowdAgent* getEditableAgent(int idx);
  int getAgentCount() const { return max_agents_; }
  int addAgent(const float* pos, const dtCrowdAgentParams* params);
  void updateAgentParameters(int idx, const dtCrowdAgentParams* params);
  void removeAgent(int idx);
  bool requestMoveTarget(int idx, dtPolyRef ref, const float* pos);
  bool requestMoveVelocity(int idx, const float* vel);
  void update(float dt);
  const dtQueryFilter* getFilter(int i) const {
    return i >= 0 && i < DT_CROWD_MAX_QUERY_FILTER_TYPE ? &filters_[i] : nullptr;
  }
  int threads() const { return pool_ ? pool_->threads() : 1; }

 private:
  void purge();
  int agent_index(const dtCrowdAgent* ag) const { return int(ag - agents_); }
  bool request_replan(int idx, dtPolyRef ref, const float* pos);
  void check_path_validity(float dt);
  void update_move_request();
  void update_topology_optimization(float dt);

  int max_agents_ = 0;
  dtCrowdAgent* agents_ = nullptr;
  std::vector<dtCrowdAgent*> active_;
  std::vector<dtCrowdAgentAnimation> anims_;
  dtPathQueue pathq_;
  dtObstacleAvoidanceParams avoid_params_[DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS]{};
  NeighbourGrid grid_;
  std::vector<dtPolyRef> path_result_;
  float placement_half_extents_[3] = {0, 0, 0};
  dtQueryFilter filters_[DT_CROWD_MAX_QUERY_FILTER_TYPE];
  float max_agent_radius_ = 0;
  // One navmesh query and one avoidance query per thread: the phases that run in parallel
  // use the ones of their thread; the serial ones use the first.
  std::vector<dtNavMeshQuery*> queries_;
  std::vector<Avoidance> avoiders_;
  std::unique_ptr<WorkerPool> pool_;
};

}  // namespace dh::engine::nav
