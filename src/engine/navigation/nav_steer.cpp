// Altered source: the neighbour grid is DetourCrowd's DetourProximityGrid.cpp and the velocity
// sampling its DetourObstacleAvoidance.cpp (recastnavigation commit e75adf8, the source of
// Debian's librecast 1.5.1+git20210215), changed for the game by its developers: the grid
// keeps its items sorted by cell instead of hashed, and the sampling works out what each
// obstacle brings to every sample once per agent and scores the samples of a ring side by
// side; both give Detour's answers to the bit, so the crowd moves exactly as before (an even
// ring's last sample is put where it belongs). Debug output and grid sampling are gone. The
// original notice follows, as its licence asks (DetourCrowd-License.txt):
//
// Copyright (c) 2009-2010 Mikko Mononen memon@inside.org
//
// This software is provided 'as-is', without any express or implied
// warranty.  In no event will the authors be held liable for any damages
// arising from the use of this software.
// Permission is granted to anyone to use this software for any purpose,
// including commercial applications, and to alter it and redistribute it
// freely, subject to the following restrictions:
// 1. The origin of this software must not be misrepresented; you must not
//    claim that you wrote the original software. If you use this software
//    in a product, an acknowledgment in the product documentation would be
//    appreciated but is not required.
// 2. Altered source versions must be plainly marked as such, and must not be
//    misrepresented as being the original software.
// 3. This notice may not be removed or altered from any source distribution.
//

#include "engine/navigation/nav_steer.h"

#include <DetourCommon.h>
#include <DetourMath.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace dh::engine::nav {

// ------------------------------------------------------------------------------ grid

void NeighbourGrid::init(int pool_size, float cell_size) {
  pool_size_ = pool_size;
  inv_cell_ = 1.0f / cell_size;
  added_.reserve(size_t(pool_size));
  sorted_.reserve(size_t(pool_size));
  clear();
}

void NeighbourGrid::clear() {
  added_.clear();
  sorted_.clear();
  min_x_ = min_y_ = 0;
  max_x_ = max_y_ = -1;
}

void NeighbourGrid::add_item(unsigned short id, float minx, float miny, float maxx, float maxy) {
  const int iminx = (int)dtMathFloorf(minx * inv_cell_);
  const int iminy = (int)dtMathFloorf(miny * inv_cell_);
  const int imaxx = (int)dtMathFloorf(maxx * inv_cell_);
  const int imaxy = (int)dtMathFloorf(maxy * inv_cell_);
  // Detour keeps cells as 16-bit numbers: one past them takes a place in its pool and is
  // never found again.
  const int first_x = std::max(iminx, -32768), first_y = std::max(iminy, -32768);
  for (int y = iminy; y <= imaxy; ++y)
    for (int x = iminx; x <= imaxx; ++x) {
      if (int(added_.size()) >= pool_size_) return;
      if (x < -32768 || x > 32767 || y < -32768 || y > 32767) {
        added_.push_back({0, 0, 0, 0, 0xffff});
        continue;
      }
      added_.push_back({x, y, first_x, first_y, id});
    }
}

void NeighbourGrid::finish() {
  sorted_.clear();
  bool any = false;
  for (const Item& it : added_) {
    if (it.id == 0xffff) continue;
    if (!any) {
      min_x_ = max_x_ = it.x;
      min_y_ = max_y_ = it.y;
      any = true;
    }
    min_x_ = std::min(min_x_, it.x);
    max_x_ = std::max(max_x_, it.x);
    min_y_ = std::min(min_y_, it.y);
    max_y_ = std::max(max_y_, it.y);
  }
  if (!any) {
    min_x_ = min_y_ = 0;
    max_x_ = max_y_ = -1;
    return;
  }
  // Two stable counting sorts, by column and then by row, over the items latest first: each
  // cell's items then come in the order Detour's hash chains hold them.
  const int nx = max_x_ - min_x_ + 1, ny = max_y_ - min_y_ + 1;
  std::vector<Item>& by_x = sorted_;  // the first pass lands here, the second in added_
  count_.assign(size_t(std::max(nx, ny)) + 1, 0);
  size_t n = 0;
  for (const Item& it : added_) n += it.id != 0xffff;
  by_x.resize(n);
  for (const Item& it : added_)
    if (it.id != 0xffff) ++count_[size_t(it.x - min_x_) + 1];
  for (int i = 0; i < nx; ++i) count_[size_t(i) + 1] += count_[size_t(i)];
  for (size_t i = added_.size(); i-- > 0;) {
    const Item& it = added_[i];
    if (it.id != 0xffff) by_x[size_t(count_[size_t(it.x - min_x_)]++)] = it;
  }
  added_.resize(n);
  count_.assign(size_t(ny) + 1, 0);
  for (const Item& it : by_x) ++count_[size_t(it.y - min_y_) + 1];
  for (int i = 0; i < ny; ++i) count_[size_t(i) + 1] += count_[size_t(i)];
  row_start_.assign(count_.begin(), count_.end());
  for (const Item& it : by_x) added_[size_t(count_[size_t(it.y - min_y_)]++)] = it;
  sorted_.swap(added_);
  added_.clear();
}

int NeighbourGrid::query_items(float minx, float miny, float maxx, float maxy, unsigned short* ids, int max_ids) const {
  const int iminx = (int)dtMathFloorf(minx * inv_cell_);
  const int iminy = (int)dtMathFloorf(miny * inv_cell_);
  const int imaxx = (int)dtMathFloorf(maxx * inv_cell_);
  const int imaxy = (int)dtMathFloorf(maxy * inv_cell_);
  int n = 0;
  const int y0 = std::max(iminy, min_y_), y1 = std::min(imaxy, max_y_);
  for (int y = y0; y <= y1; ++y) {
    const Item* row = sorted_.data() + row_start_[size_t(y - min_y_)];
    const Item* end = sorted_.data() + row_start_[size_t(y - min_y_) + 1];
    const Item* it = std::lower_bound(row, end, iminx, [](const Item& a, int x) { return a.x < x; });
    for (; it != end && it->x <= imaxx; ++it) {
      // An agent met in an earlier cell of the box is there already. Cells go row by row,
      // column by column, so its first is the one at its first row and column inside the box.
      if (it->x != std::max(it->first_x, iminx) || y != std::max(it->first_y, iminy)) continue;
      if (n >= max_ids) return n;
      ids[n++] = it->id;
    }
  }
  return n;
}

// ------------------------------------------------------------------------------ avoidance

namespace {

constexpr float kPi = 3.14159265f;

// Vector normalisation that ignores the y-component.
inline void normalize_2d(float* v) {
  float d = dtMathSqrtf(v[0] * v[0] + v[2] * v[2]);
  if (d == 0) return;
  d = 1.0f / d;
  v[0] *= d;
  v[2] *= d;
}

inline void rotate_2d(float* dest, const float* v, float ang) {
  float c = cosf(ang);
  float s = sinf(ang);
  dest[0] = v[0] * c - v[2] * s;
  dest[2] = v[0] * s + v[2] * c;
  dest[1] = v[1];
}

}  // namespace

void Avoidance::init(int max_circles, int max_segments) {
  circles_.assign(size_t(max_circles), Circle{});
  segments_.assign(size_t(max_segments), Segment{});
  reset();
}

void Avoidance::add_circle(const float* pos, float rad, const float* vel, const float* dvel) {
  if (ncircles_ >= int(circles_.size())) return;
  Circle* cir = &circles_[size_t(ncircles_++)];
  dtVcopy(cir->p, pos);
  cir->rad = rad;
  dtVcopy(cir->vel, vel);
  dtVcopy(cir->dvel, dvel);
}

void Avoidance::add_segment(const float* p, const float* q) {
  if (nsegments_ >= int(segments_.size())) return;
  Segment* seg = &segments_[size_t(nsegments_++)];
  dtVcopy(seg->p, p);
  dtVcopy(seg->q, q);
}

void Avoidance::prepare(const float* pos, float rad, const float* dvel) {
  for (int i = 0; i < ncircles_; ++i) {
    Circle* cir = &circles_[size_t(i)];
    // Side
    const float* pa = pos;
    const float* pb = cir->p;
    const float orig[3] = {0, 0, 0};
    float dv[3];
    dtVsub(cir->dp, pb, pa);
    dtVnormalize(cir->dp);
    dtVsub(dv, cir->dvel, dvel);
    const float a = dtTriArea2D(orig, cir->dp, dv);
    if (a < 0.01f) {
      cir->np[0] = -cir->dp[2];
      cir->np[2] = cir->dp[0];
    } else {
      cir->np[0] = cir->dp[2];
      cir->np[2] = -cir->dp[0];
    }
    // What the circle sweep needs of the two centres, the same for every sample.
    dtVsub(cir->s, cir->p, pos);
    const float r = rad + cir->rad;
    cir->c = dtVdot2D(cir->s, cir->s) - r * r;
  }
  for (int i = 0; i < nsegments_; ++i) {
    Segment* seg = &segments_[size_t(i)];
    // Precalc if the agent is really close to the segment.
    const float r = 0.01f;
    float t;
    seg->touch = dtDistancePtSegSqr2D(pos, seg->p, seg->q, t) < dtSqr(r);
    float sdir[3];
    dtVsub(sdir, seg->q, seg->p);
    seg->snorm[0] = -sdir[2];
    seg->snorm[1] = 0;
    seg->snorm[2] = sdir[0];
    dtVsub(seg->v, seg->q, seg->p);
    dtVsub(seg->w, pos, seg->p);
    seg->vw = dtVperp2D(seg->v, seg->w);
  }
}

void Avoidance::score_samples(const float* vc0, const float* vc2, const float* vel, const float* dvel,
                              Scores& out) const {
  // Every sample in full, lane by lane: no lane depends on another, so the compiler may take
  // several at once. Each value is worked out with exactly Detour's operations in Detour's
  // order, so it is the one Detour's sample would compute.
  for (int i = 0; i < kLanes; ++i) {
    // Penalty for straying away from the desired and current velocities.
    const float dx = dvel[0] - vc0[i], dz = dvel[2] - vc2[i];
    out.vpen[i] = params_.weightDesVel * (dtMathSqrtf(dx * dx + dz * dz) * inv_vmax_);
    const float cx = vel[0] - vc0[i], cz = vel[2] - vc2[i];
    out.vcpen[i] = params_.weightCurVel * (dtMathSqrtf(cx * cx + cz * cz) * inv_vmax_);
    out.tmin[i] = params_.horizTime;
    out.side[i] = 0;
  }
  for (int c = 0; c < ncircles_; ++c) {
    const Circle& cir = circles_[size_t(c)];
    for (int i = 0; i < kLanes; ++i) {
      // RVO
      const float vab0 = (vc0[i] * 2 - vel[0]) - cir.vel[0];
      const float vab2 = (vc2[i] * 2 - vel[2]) - cir.vel[2];
      // Side
      const float sd = cir.dp[0] * vab0 + cir.dp[2] * vab2;
      const float sn = cir.np[0] * vab0 + cir.np[2] * vab2;
      const float front = sd * 0.5f + 0.5f, beside = sn * 2;
      const float m = front < beside ? front : beside;
      const float upper = m > 1.0f ? 1.0f : m;
      out.side[i] += m < 0.0f ? 0.0f : upper;
      // Sweep the two circles.
      const float a0 = vab0 * vab0 + vab2 * vab2;
      const float b = vab0 * cir.s[0] + vab2 * cir.s[2];
      const float d = b * b - a0 * cir.c;
      const bool hit = !(a0 < 0.0001f) & !(d < 0.0f);  // moving, and they meet
      // Worked out in every lane and chosen after, so that no lane takes a branch.
      const float a = 1.0f / a0;
      const float rd = dtMathSqrtf(d);
      const float enter = (b - rd) * a;
      const float htmax = (b + rd) * a;
      // Handle overlapping obstacles: avoid more when overlapped.
      const float overlapped = -enter * 0.5f;
      const float htmin = ((enter < 0.0f) & (htmax > 0.0f)) ? overlapped : enter;
      // The closest obstacle ahead of us.
      out.tmin[i] = (hit & (htmin >= 0.0f) & (htmin < out.tmin[i])) ? htmin : out.tmin[i];
    }
  }
  for (int g = 0; g < nsegments_; ++g) {
    const Segment& seg = segments_[size_t(g)];
    if (seg.touch) {
      // Very close to the segment: unless the velocity points towards it, an immediate hit.
      for (int i = 0; i < kLanes; ++i) {
        const bool away = seg.snorm[0] * vc0[i] + seg.snorm[2] * vc2[i] < 0.0f;
        out.tmin[i] = (!away & (0.0f < out.tmin[i])) ? 0.0f : out.tmin[i];
      }
      continue;
    }
    for (int i = 0; i < kLanes; ++i) {
      // The ray from the agent along the sample against the segment.
      const float d = vc2[i] * seg.v[0] - vc0[i] * seg.v[2];
      const float dinv = 1.0f / d;
      const float t = seg.vw * dinv;
      const float s = (vc2[i] * seg.w[0] - vc0[i] * seg.w[2]) * dinv;
      const bool hit = !(dtMathFabsf(d) < 1e-6f) & !((t < 0) | (t > 1)) & !((s < 0) | (s > 1));
      // Avoid less when facing walls.
      const float htmin = t * 2.0f;
      out.tmin[i] = (hit & (htmin < out.tmin[i])) ? htmin : out.tmin[i];
    }
  }
}

void Avoidance::sample_velocity_adaptive(const float* pos, const float rad, const float vmax, const float* vel,
                                         const float* dvel, float* nvel, const dtObstacleAvoidanceParams* params) {
  prepare(pos, rad, dvel);
  params_ = *params;
  inv_horiz_time_ = 1.0f / params_.horizTime;
  vmax_ = vmax;
  inv_vmax_ = vmax > 0 ? 1.0f / vmax : FLT_MAX;

  dtVset(nvel, 0, 0, 0);

  // Build sampling pattern aligned to desired velocity.
  float pat[(DT_MAX_PATTERN_DIVS * DT_MAX_PATTERN_RINGS + 1) * 2];
  int npat = 0;

  const int ndivs = (int)params_.adaptiveDivs;
  const int nrings = (int)params_.adaptiveRings;
  const int depth = (int)params_.adaptiveDepth;

  const int nd = dtClamp(ndivs, 1, DT_MAX_PATTERN_DIVS);
  const int nr = dtClamp(nrings, 1, DT_MAX_PATTERN_RINGS);
  const float da = (1.0f / float(nd)) * kPi * 2;
  const float ca = cosf(da);
  const float sa = sinf(da);

  // Desired direction.
  float ddir[6];
  dtVcopy(ddir, dvel);
  normalize_2d(ddir);
  rotate_2d(ddir + 3, ddir, da * 0.5f);  // rotated by da/2

  // Always add sample at zero.
  pat[npat * 2 + 0] = 0;
  pat[npat * 2 + 1] = 0;
  npat++;

  for (int j = 0; j < nr; ++j) {
    const float r = (float)(nr - j) / (float)nr;
    pat[npat * 2 + 0] = ddir[(j % 2) * 3] * r;
    pat[npat * 2 + 1] = ddir[(j % 2) * 3 + 2] * r;
    float* last1 = pat + npat * 2;
    float* last2 = last1;
    npat++;

    for (int i = 1; i < nd - 1; i += 2) {
      // Get next point on the "right" (rotate CW).
      pat[npat * 2 + 0] = last1[0] * ca + last1[1] * sa;
      pat[npat * 2 + 1] = -last1[0] * sa + last1[1] * ca;
      // Get next point on the "left" (rotate CCW).
      pat[npat * 2 + 2] = last2[0] * ca - last2[1] * sa;
      pat[npat * 2 + 3] = last2[0] * sa + last2[1] * ca;

      last1 = pat + npat * 2;
      last2 = last1 + 2;
      npat += 2;
    }

    if ((nd & 1) == 0) {
      // The last point on the "left" closes an even ring. (Detour writes it one place further
      // on, past the end of the pattern at its largest and leaving a sample unset; the crowd's
      // qualities use odd rings, where this never runs.)
      pat[npat * 2 + 0] = last2[0] * ca - last2[1] * sa;
      pat[npat * 2 + 1] = last2[0] * sa + last2[1] * ca;
      npat++;
    }
  }

  // Start sampling.
  float cr = vmax * (1.0f - params_.velBias);
  float res[3];
  dtVset(res, dvel[0] * params_.velBias, 0, dvel[2] * params_.velBias);

  for (int k = 0; k < depth; ++k) {
    float min_penalty = FLT_MAX;
    float bvel[3];
    dtVset(bvel, 0, 0, 0);

    for (int first = 0; first < npat; first += kLanes) {
      float vc0[kLanes], vc2[kLanes];
      for (int i = 0; i < kLanes; ++i) {
        const int at = std::min(first + i, npat - 1);  // lanes past the pattern repeat its last sample
        vc0[i] = res[0] + pat[at * 2 + 0] * cr;
        vc2[i] = res[2] + pat[at * 2 + 1] * cr;
      }
      Scores sc;
      score_samples(vc0, vc2, vel, dvel, sc);
      // Detour takes the samples in order, each one's penalty given up early once it cannot
      // beat the best so far. It gives up exactly when the nearest hit comes sooner than the
      // time that best allows, so the full figures above choose as it does.
      for (int i = 0; i < kLanes && first + i < npat; ++i) {
        if (dtSqr(vc0[i]) + dtSqr(vc2[i]) > dtSqr(vmax + 0.001f)) continue;
        const float min_pen = min_penalty - sc.vpen[i] - sc.vcpen[i];
        const float t_threshold = (params_.weightToi / min_pen - 0.1f) * params_.horizTime;
        float penalty = min_penalty;
        if (!(t_threshold - params_.horizTime > -FLT_EPSILON) && !(sc.tmin[i] < t_threshold)) {
          // Normalize side bias, to prevent it dominating too much.
          float side = sc.side[i];
          if (ncircles_) side /= float(ncircles_);
          const float spen = params_.weightSide * side;
          const float tpen = params_.weightToi * (1.0f / (0.1f + sc.tmin[i] * inv_horiz_time_));
          penalty = sc.vpen[i] + sc.vcpen[i] + spen + tpen;
        }
        if (penalty < min_penalty) {
          min_penalty = penalty;
          dtVset(bvel, vc0[i], 0, vc2[i]);
        }
      }
    }

    dtVcopy(res, bvel);

    cr *= 0.5f;
  }

  dtVcopy(nvel, res);
}

}  // namespace dh::engine::nav
