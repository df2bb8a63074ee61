#pragma once
// What the built-in workloads time frames with: a clock read, a difference in milliseconds and
// a nearest-rank percentile, so every result line means the same by "median" and "p99".

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace dh::bench {

/// Milliseconds from a to b.
inline double ms_between(const timespec& a, const timespec& b) {
  return double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) * 1e-6;
}

/// The clock's reading now.
inline timespec now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t;
}

/// Nearest rank: the smallest sample with at least p (0 to 1) of them at or below it. sorted
/// must be sorted and not empty.
inline double percentile(const std::vector<double>& sorted, double p) {
  const size_t rank = size_t(std::ceil(p * double(sorted.size())));
  return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace dh::bench
