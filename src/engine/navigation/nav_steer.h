#pragma once
// The crowd's neighbour grid and velocity sampling: DetourCrowd's dtProximityGrid and
// dtObstacleAvoidanceQuery, altered so that a horde of them costs less per frame while every
// answer stays the one Detour's code gives, to the bit (see nav_steer.cpp and
// DetourCrowd-License.txt). Only the nav_*.cpp files include this.

#include <DetourObstacleAvoidance.h>

#include <cstdint>
#include <vector>

namespace dh::engine::nav {

/// Agents by the square cells their footprints cover. The items of a frame are added, then
/// finish() sorts them by row and column; a query walks only the cells of its box, row by
/// row, and answers the ids in exactly the order dtProximityGrid would (rows, then columns,
/// then the latest added first), so the crowd picks the same neighbours.
class NeighbourGrid {
 public:
  /// pool_size: items kept per frame (later ones are dropped, as Detour's pool drops them);
  /// cell_size: world units.
  void init(int pool_size, float cell_size);
  void clear();
  void add_item(unsigned short id, float minx, float miny, float maxx, float maxy);
  /// Sorts what was added; queries come after this.
  void finish();
  /// Up to max_ids distinct ids of the items in the cells the box touches.
  int query_items(float minx, float miny, float maxx, float maxy, unsigned short* ids, int max_ids) const;

 private:
  struct Item {
    int x, y;
    // The first cell of the item's agent that Detour keeps (its footprint's lowest row and
    // column): a query meets the agent first in the first of its cells inside the box.
    int first_x, first_y;
    unsigned short id;
  };
  float inv_cell_ = 1;
  int pool_size_ = 0;
  std::vector<Item> added_, sorted_;
  std::vector<int> count_;      // counting-sort buckets, reused
  std::vector<int> row_start_;  // per row from min_y_: its first item in sorted_, and one past the last row
  int min_x_ = 0, max_x_ = -1, min_y_ = 0, max_y_ = -1;
};

/// Detour's adaptive velocity sampling for one agent at a time: what each obstacle contributes
/// to every sample worked out once per agent instead of once per sample, and the samples of a
/// ring scored side by side.
class Avoidance {
 public:
  void init(int max_circles, int max_segments);
  void reset() { ncircles_ = nsegments_ = 0; }
  void add_circle(const float* pos, float rad, const float* vel, const float* dvel);
  void add_segment(const float* p, const float* q);
  /// As dtObstacleAvoidanceQuery::sampleVelocityAdaptive (without debug output).
  void sample_velocity_adaptive(const float* pos, float rad, float vmax, const float* vel, const float* dvel,
                                float* nvel, const dtObstacleAvoidanceParams* params);

 private:
  struct Circle {
    float p[3], vel[3], dvel[3];
    float rad;
    float dp[3], np[3];
    float s[3];  // from the agent to the circle
    float c;     // squared distance between the centres less the squared sum of the radii
  };
  struct Segment {
    float p[3], q[3];
    bool touch;
    float snorm[3];  // touch: the segment's normal
    float v[3], w[3];
    float vw;  // perp of v and w: the ray's hit parameter before the division
  };
  void prepare(const float* pos, float rad, const float* dvel);
  // Samples scored together, and what each one's penalty is made of.
  static constexpr int kLanes = 16;
  struct Scores {
    float vpen[kLanes], vcpen[kLanes], side[kLanes], tmin[kLanes];
  };
  void score_samples(const float* vc0, const float* vc2, const float* vel, const float* dvel, Scores& out) const;

  dtObstacleAvoidanceParams params_{};
  float inv_horiz_time_ = 0, vmax_ = 0, inv_vmax_ = 0;
  std::vector<Circle> circles_;
  std::vector<Segment> segments_;
  int ncircles_ = 0, nsegments_ = 0;
};

}  // namespace dh::engine::nav
