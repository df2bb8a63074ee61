// Navmesh queries and crowds of agents on DetourCrowd. Building is in nav_build.cpp, bakes in
// nav_bake.cpp.

#include "engine/navigation/nav_world.h"

#include "engine/navigation/nav_crowd.h"
#include "engine/navigation/nav_internal.h"
#include "engine/navigation/nav_place.h"

namespace dh::engine {

NavMesh::NavMesh() = default;
NavMesh::~NavMesh() = default;
NavMesh::NavMesh(NavMesh&&) noexcept = default;
NavMesh& NavMesh::operator=(NavMesh&&) noexcept = default;

uint64_t NavMesh::hash() const { return impl_ ? impl_->hash : 0; }

bool NavMesh::empty() const { return !impl_; }

std::optional<Vec3> NavMesh::nearest_point(Vec3 p, Vec3 half_extents) const {
  if (!impl_) return std::nullopt;
  const float c[3] = {p.x, p.y, p.z};
  const float e[3] = {half_extents.x, half_extents.y, half_extents.z};
  float out[3];
  if (!impl_->nearest(c, e, out)) return std::nullopt;
  return Vec3(out[0], out[1], out[2]);
}

std::vector<Vec3> NavMesh::find_path(Vec3 from, Vec3 to) const {
  std::vector<Vec3> result;
  if (!impl_) return result;
  const float a[3] = {from.x, from.y, from.z};
  const float b[3] = {to.x, to.y, to.z};
  float start[3], end[3];
  const dtPolyRef start_ref = impl_->nearest(a, kAgentSearchExtents, start);
  const dtPolyRef end_ref = impl_->nearest(b, kAgentSearchExtents, end);
  if (!start_ref || !end_ref) return result;
  dtPolyRef polys[kMaxPathPolys];
  int npolys = 0;
  if (dtStatusFailed(
          impl_->query->findPath(start_ref, end_ref, start, end, &impl_->filter, polys, &npolys, kMaxPathPolys)) ||
      npolys == 0)
    return result;
  if (polys[npolys - 1] != end_ref) impl_->query->closestPointOnPoly(polys[npolys - 1], end, end, nullptr);
  float corners[kMaxPathPolys * 3];
  int ncorners = 0;
  if (dtStatusFailed(impl_->query->findStraightPath(start, end, polys, npolys, corners, nullptr, nullptr, &ncorners,
                                                    kMaxPathPolys)))
    return result;
  for (int i = 0; i < ncorners; ++i) result.emplace_back(corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]);
  return result;
}

std::vector<Vec3> NavMesh::debug_triangles() const {
  std::vector<Vec3> out;
  if (!impl_) return out;
  for (const dtMeshTile* tile : impl_->tiles())
    for (int i = 0; i < tile->header->polyCount; ++i) {
      const dtPoly& p = tile->polys[i];
      const dtPolyDetail& d = tile->detailMeshes[i];
      for (int t = 0; t < d.triCount; ++t) {
        const unsigned char* tri = &tile->detailTris[(d.triBase + t) * 4];
        for (int k = 0; k < 3; ++k) {
          const float* v = tri[k] < p.vertCount ? &tile->verts[p.verts[tri[k]] * 3]
                                                : &tile->detailVerts[(d.vertBase + tri[k] - p.vertCount) * 3];
          out.emplace_back(v[0], v[1], v[2]);
        }
      }
    }
  return out;
}

int NavMesh::polygon_count() const {
  int n = 0;
  if (impl_)
    for (const dtMeshTile* t : impl_->tiles()) n += t->header->polyCount;
  return n;
}

int NavMesh::tile_count() const { return impl_ ? int(impl_->tiles().size()) : 0; }

// ---------------------------------------------------------------------------------------------
// NavCrowd

std::string CrowdSettings::validate() const {
  if (!(std::isfinite(lod_distance) && lod_distance >= 0 && lod_distance <= 100000))
    return "lod_distance: must be from 0 to 100000 (world units)";
  if (far_replan_frames < 1 || far_replan_frames > 600) return "far_replan_frames: must be from 1 to 600 (frames)";
  if (far_avoidance < 0 || far_avoidance > 2) return "far_avoidance: must be \"full\", \"low\" or \"none\"";
  if (!(std::isfinite(far_neighbour_radii) && far_neighbour_radii >= 1 && far_neighbour_radii <= 12))
    return "far_neighbour_radii: must be from 1 to 12 (agent radii)";
  if (threads < 1 || threads > 64) return "threads: must be from 1 to 64";
  return {};
}

namespace {

// Near agents look for neighbours within this many radii, and shortcut their path this far.
constexpr float kNearNeighbourRadii = 12.0f;
constexpr float kPathOptimizationRadii = 30.0f;
constexpr unsigned char kFullFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                                     DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
// Avoidance parameter sets of the crowd: 0 the near agents' (45 samples), 1 the far ones' low
// quality (11 samples).
constexpr unsigned char kNearAvoidance = 0, kLowAvoidance = 1;

bool in_flight(const dtCrowdAgent& ag) {
  return ag.targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
         ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

}  // namespace

struct NavCrowd::Impl {
  std::unique_ptr<nav::Crowd> crowd;
  DetourPtr<dtNavMeshQuery> query;  // ours, for placing agents and nudging targets
  dtNavMesh* nav = nullptr;
  float max_radius = 0.5f;  // world units
  int capacity = 0;
  CrowdSettings settings;
  std::optional<Vec3> viewer;
  uint64_t frame = 0;  // updates so far
  // The last destination looked up: a horde's chasers all head for the same point each
  // frame, and one lookup serves them all. The mesh never changes under a crowd.
  Vec3 last_target{std::numeric_limits<float>::quiet_NaN()};
  dtPolyRef last_ref = 0;
  float last_at[3] = {0, 0, 0};
  // Per agent slot: a destination given while a path was still being searched for (it is
  // asked for once that search ends, rather than throwing the search away), the frame of the
  // last path request, and whether the agent steered at full quality.
  struct Slot {
    bool pending = false;
    dtPolyRef pending_ref = 0;
    float pending_at[3] = {0, 0, 0};
    uint64_t requested = 0;
    bool near = true;
  };
  std::vector<Slot> slots;

  const dtCrowdAgent* agent(int i) const {
    if (!crowd || i < 0 || i >= capacity) return nullptr;
    const dtCrowdAgent* ag = crowd->getAgent(i);
    return ag->active ? ag : nullptr;
  }
  dtCrowdAgent* editable(int i) {
    if (!agent(i)) return nullptr;
    return crowd->getEditableAgent(i);
  }
  using Ptr = std::unique_ptr<nav::Crowd>;
  static Ptr make_crowd(int max_agents, float max_radius, dtNavMesh* nav, int threads);
  dtPolyRef nearest(Vec3 p, float* out) const {
    const float c[3] = {p.x, p.y, p.z};
    dtPolyRef ref = 0;
    if (dtStatusFailed(query->findNearestPoly(c, kAgentSearchExtents, crowd->getFilter(0), &ref, out))) return 0;
    return ref;
  }
  bool retarget(int agent, dtCrowdAgent& ag, dtPolyRef ref, const float* at);
  void apply_detail(int agent, dtCrowdAgent& ag);
};

NavCrowd::NavCrowd(const NavMesh& mesh, int max_agents, const CrowdSettings& settings)
    : impl_(std::make_unique<Impl>()) {
  impl_->settings = settings;
  if (!mesh.impl_ || max_agents <= 0 || !settings.validate().empty()) return;
  dtNavMesh* nav = mesh.impl_->mesh.get();
  const dtMeshTile* tile = mesh.impl_->tile();
  // The crowd sizes its neighbour grid and placement box from the largest agent radius;
  // the mesh was eroded for its agent, so that is the radius to expect.
  impl_->nav = nav;
  impl_->max_radius = std::clamp(tile ? tile->header->walkableRadius : 0.5f, 0.1f, 5.0f);
  impl_->query.reset(dtAllocNavMeshQuery());
  if (!impl_->query || dtStatusFailed(impl_->query->init(nav, kQueryNodes))) return;
  impl_->crowd = Impl::make_crowd(max_agents, impl_->max_radius, nav, settings.threads);
  if (impl_->crowd) impl_->capacity = impl_->crowd->getAgentCount();  // the capacity, not the number in use
  impl_->slots.resize(size_t(impl_->capacity));
}

NavCrowd::Impl::Ptr NavCrowd::Impl::make_crowd(int max_agents, float max_radius, dtNavMesh* nav, int threads) {
  auto crowd = std::make_unique<nav::Crowd>();
  if (!crowd->init(max_agents, max_radius, nav, threads)) return nullptr;
  // Detour's "good" avoidance quality (45 velocity samples): smooth steering round 44
  // zombies at a few hundred microseconds a frame.
  dtObstacleAvoidanceParams avoid = *crowd->getObstacleAvoidanceParams(0);
  avoid.velBias = 0.5f;
  avoid.adaptiveDivs = 7;
  avoid.adaptiveRings = 2;
  avoid.adaptiveDepth = 3;
  crowd->setObstacleAvoidanceParams(kNearAvoidance, &avoid);
  // Its "low" quality (11 samples), for agents far from anything a player looks at.
  avoid.adaptiveDivs = 5;
  avoid.adaptiveRings = 2;
  avoid.adaptiveDepth = 1;
  crowd->setObstacleAvoidanceParams(kLowAvoidance, &avoid);
  return crowd;
}

bool NavCrowd::grow(int capacity) {
  Impl& c = *impl_;
  if (!c.crowd || capacity <= c.capacity) return c.crowd != nullptr;
  Impl::Ptr bigger = Impl::make_crowd(capacity, c.max_radius, c.nav, c.settings.threads);
  if (!bigger) return false;
  // Detour hands out the lowest free slot: filling every old slot in order, the free ones
  // with stand-ins removed afterwards, keeps each agent's index.
  std::vector<int> stand_ins;
  for (int i = 0; i < c.capacity; ++i) {
    const dtCrowdAgent* old = c.crowd->getAgent(i);
    dtCrowdAgentParams params = old->params;
    if (!old->active) {
      params = dtCrowdAgentParams{};
      params.radius = 0.1f;
      params.height = 0.1f;
    }
    // A stand-in needs no place on the mesh: Detour adds it anyway, as an invalid agent.
    const float nowhere[3] = {0, 0, 0};
    const int got = bigger->addAgent(old->active ? old->npos : nowhere, &params);
    if (got != i) return false;  // cannot happen with a fresh crowd; keep the old one
    if (!old->active) {
      stand_ins.push_back(i);
      continue;
    }
    dtCrowdAgent* ag = bigger->getEditableAgent(i);
    dtVcopy(ag->npos, old->npos);
    ag->corridor.reset(old->corridor.getFirstPoly(), old->npos);
    if (old->corridor.getPathCount() > 0)
      ag->corridor.setCorridor(old->corridor.getTarget(), old->corridor.getPath(), old->corridor.getPathCount());
    ag->state = old->state;
    ag->partial = old->partial;
    ag->desiredSpeed = old->desiredSpeed;
    dtVcopy(ag->vel, old->vel);
    dtVcopy(ag->dvel, old->dvel);
    dtVcopy(ag->nvel, old->nvel);
    ag->topologyOptTime = old->topologyOptTime;
    ag->targetReplanTime = old->targetReplanTime;
    if (old->targetState == DT_CROWDAGENT_TARGET_VALID) {
      ag->targetState = old->targetState;
      ag->targetRef = old->targetRef;
      dtVcopy(ag->targetPos, old->targetPos);
      ag->targetReplan = old->targetReplan;
    } else if (old->targetState == DT_CROWDAGENT_TARGET_VELOCITY) {
      bigger->requestMoveVelocity(i, old->targetPos);
    } else if (old->targetState != DT_CROWDAGENT_TARGET_NONE && old->targetState != DT_CROWDAGENT_TARGET_FAILED &&
               old->targetRef) {
      // A path was being searched for in the old crowd's queue: ask again in this one.
      bigger->requestMoveTarget(i, old->targetRef, old->targetPos);
    }
  }
  for (int i : stand_ins) bigger->removeAgent(i);
  c.crowd = std::move(bigger);
  c.capacity = c.crowd->getAgentCount();
  c.slots.resize(size_t(c.capacity));
  return true;
}

int NavCrowd::count() const {
  int n = 0;
  for (int i = 0; i < impl_->capacity; ++i) n += impl_->crowd->getAgent(i)->active;
  return n;
}

NavCrowd::~NavCrowd() = default;

void NavCrowd::set_viewer(std::optional<Vec3> viewer) { impl_->viewer = viewer; }

bool NavCrowd::near(int agent) const { return impl_->agent(agent) ? impl_->slots[size_t(agent)].near : false; }

const CrowdSettings& NavCrowd::settings() const { return impl_->settings; }

int NavCrowd::add_agent(Vec3 pos, float radius, float height, float speed, float acceleration) {
  Impl& c = *impl_;
  if (!c.crowd) return -1;
  if (!(radius > 0) || !(height > 0) || !(speed >= 0) || !(acceleration >= 0) || !std::isfinite(radius) ||
      !std::isfinite(height) || !std::isfinite(speed) || !std::isfinite(acceleration))
    return -1;
  float at[3];
  if (!c.nearest(pos, at)) return -1;
  dtCrowdAgentParams params{};
  params.radius = radius;
  params.height = height;
  params.maxAcceleration = acceleration;
  params.maxSpeed = speed;
  params.collisionQueryRange = radius * kNearNeighbourRadii;
  params.pathOptimizationRange = radius * kPathOptimizationRadii;
  params.separationWeight = 2.0f;
  params.updateFlags = kFullFlags;
  params.obstacleAvoidanceType = kNearAvoidance;
  params.queryFilterType = 0;
  const int got = c.crowd->addAgent(at, &params);
  if (got >= 0) c.slots[size_t(got)] = Impl::Slot{};
  return got;
}

void NavCrowd::remove_agent(int agent) {
  if (impl_->agent(agent)) impl_->crowd->removeAgent(agent);
}

bool NavCrowd::active(int agent) const { return impl_->agent(agent) != nullptr; }

bool NavCrowd::set_destination(int agent, Vec3 target) {
  Impl& c = *impl_;
  dtCrowdAgent* ag = c.editable(agent);
  if (!ag) return false;
  if (!(target == c.last_target)) {
    c.last_target = target;
    c.last_ref = c.nearest(target, c.last_at);
  }
  const dtPolyRef ref = c.last_ref;
  if (!ref) return false;
  Impl::Slot& slot = c.slots[size_t(agent)];
  slot.pending = false;
  if (in_flight(*ag)) {
    // A path is being searched for. Asking again would throw that search away, and chasers
    // that re-aim every frame would never get a whole path in a busy queue: the search goes
    // on, toward the new point if it lies in the same polygon, else the new one is asked for
    // when it ends.
    if (ref == ag->targetRef) {
      dtVcopy(ag->targetPos, c.last_at);
    } else {
      slot.pending = true;
      slot.pending_ref = ref;
      dtVcopy(slot.pending_at, c.last_at);
    }
    return true;
  }
  return c.retarget(agent, *ag, ref, c.last_at);
}

bool NavCrowd::Impl::retarget(int agent, dtCrowdAgent& ag, dtPolyRef ref, const float* at) {
  // Chasers re-aim every frame. While the target stays in the polygon the path already ends
  // in, sliding the path's end is enough; a fresh request would throw the path away and
  // search again each frame.
  if (ag.targetState == DT_CROWDAGENT_TARGET_VALID && ref == ag.targetRef && ag.corridor.getLastPoly() == ref &&
      ag.corridor.moveTargetPosition(at, query.get(), crowd->getFilter(0))) {
    dtVcopy(ag.targetPos, ag.corridor.getTarget());
    return true;
  }
  Slot& slot = slots[size_t(agent)];
  // A far agent slides its path's end over to the new polygon between its re-plans.
  if (!slot.near && ag.targetState == DT_CROWDAGENT_TARGET_VALID &&
      frame - slot.requested < uint64_t(settings.far_replan_frames) &&
      ag.corridor.moveTargetPosition(at, query.get(), crowd->getFilter(0)) && ag.corridor.getLastPoly() == ref) {
    ag.targetRef = ref;
    dtVcopy(ag.targetPos, ag.corridor.getTarget());
    return true;
  }
  slot.requested = frame;
  return crowd->requestMoveTarget(agent, ref, at);
}

void NavCrowd::Impl::apply_detail(int agent, dtCrowdAgent& ag) {
  Slot& slot = slots[size_t(agent)];
  bool is_near = settings.lod_distance <= 0 || ag.targetState == DT_CROWDAGENT_TARGET_NONE ||
                 ag.targetState == DT_CROWDAGENT_TARGET_VELOCITY;
  const float reach = settings.lod_distance * settings.lod_distance;
  if (!is_near) is_near = dtVdist2DSqr(ag.npos, ag.targetPos) <= reach;
  if (!is_near && viewer) {
    const float v[3] = {viewer->x, viewer->y, viewer->z};
    is_near = dtVdist2DSqr(ag.npos, v) <= reach;
  }
  if (is_near == slot.near) return;
  slot.near = is_near;
  dtCrowdAgentParams& p = ag.params;
  p.collisionQueryRange = p.radius * (is_near ? kNearNeighbourRadii : settings.far_neighbour_radii);
  p.updateFlags = kFullFlags;
  p.obstacleAvoidanceType = kNearAvoidance;
  if (!is_near && settings.far_avoidance == 1) p.obstacleAvoidanceType = kLowAvoidance;
  if (!is_near && settings.far_avoidance == 2) p.updateFlags &= ~DT_CROWD_OBSTACLE_AVOIDANCE;
  // The boundary was gathered over the old range.
  ag.boundary.reset();
}

void NavCrowd::set_speed(int agent, float speed) {
  const dtCrowdAgent* ag = impl_->agent(agent);
  if (!ag || !(speed >= 0) || !std::isfinite(speed)) return;
  dtCrowdAgentParams params = ag->params;
  params.maxSpeed = speed;
  impl_->crowd->updateAgentParameters(agent, &params);
}

bool NavCrowd::set_position(int agent, Vec3 pos) {
  Impl& c = *impl_;
  dtCrowdAgent* ag = c.editable(agent);
  if (!ag) return false;
  float at[3];
  const dtPolyRef ref = c.nearest(pos, at);
  if (!ref) return false;
  nav::place_agent(*ag, ref, at);
  Impl::Slot& slot = c.slots[size_t(agent)];
  if (slot.pending) {
    slot.pending = false;
    slot.requested = c.frame;
    c.crowd->requestMoveTarget(agent, slot.pending_ref, slot.pending_at);
  } else if (ag->targetState != DT_CROWDAGENT_TARGET_NONE && ag->targetRef) {
    const float target[3] = {ag->targetPos[0], ag->targetPos[1], ag->targetPos[2]};
    slot.requested = c.frame;
    c.crowd->requestMoveTarget(agent, ag->targetRef, target);
  }
  return true;
}

void NavCrowd::update(float dt) {
  Impl& c = *impl_;
  if (!c.crowd || !(dt > 0) || !std::isfinite(dt)) return;
  for (int i = 0; i < c.capacity; ++i) {
    dtCrowdAgent* ag = c.crowd->getEditableAgent(i);
    if (!ag->active) continue;
    Impl::Slot& slot = c.slots[size_t(i)];
    // A destination that waited for a search to end goes out now.
    if (slot.pending && !in_flight(*ag)) {
      slot.pending = false;
      c.retarget(i, *ag, slot.pending_ref, slot.pending_at);
    }
    c.apply_detail(i, *ag);
  }
  c.crowd->update(dt);
  ++c.frame;
}

Vec3 NavCrowd::position(int agent) const {
  const dtCrowdAgent* ag = impl_->agent(agent);
  return ag ? Vec3(ag->npos[0], ag->npos[1], ag->npos[2]) : Vec3(0.0f);
}

Vec3 NavCrowd::velocity(int agent) const {
  const dtCrowdAgent* ag = impl_->agent(agent);
  return ag ? Vec3(ag->vel[0], ag->vel[1], ag->vel[2]) : Vec3(0.0f);
}

std::vector<Vec3> NavCrowd::corners(int agent) const {
  std::vector<Vec3> out;
  const dtCrowdAgent* ag = impl_->agent(agent);
  if (!ag) return out;
  for (int i = 0; i < ag->ncorners; ++i)
    out.emplace_back(ag->cornerVerts[3 * i], ag->cornerVerts[3 * i + 1], ag->cornerVerts[3 * i + 2]);
  return out;
}

int NavCrowd::capacity() const { return impl_->capacity; }

}  // namespace dh::engine
