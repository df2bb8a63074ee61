/*
 * Splits a range between the caller and long-lived worker threads, one round at a time. run_chunks
 * writes the job into plain shared fields and then bumps generation, which releases the workers
 * waiting in loop; each counts remaining down, and the caller returns at zero. Rounds must not
 * overlap, so neither a second thread nor the work itself may start one meanwhile.
 */
#include "engine/navigation/nav_pool.h"

#include <algorithm>

#if DH_THREADS
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>
#endif

namespace dh::engine::nav {

#if DH_THREADS

namespace {

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// A phase of the crowd lasts tens of microseconds: spin that long before sleeping, so the
// next phase of the same frame finds the workers awake.
constexpr int kSpins = 2000;

}  // namespace

struct WorkerPool::Impl {
  std::vector<std::thread> workers;
  std::atomic<uint32_t> generation{0};
  std::atomic<int> remaining{0};
  std::atomic<bool> stop{false};
  Thunk thunk = nullptr;
  void* context = nullptr;
  int n = 0, chunks = 1;

  void chunk(int worker) const {
    // Neighbouring chunks share a bound, so they cover the range without gaps: 10 items in 3
    // chunks give 0-3, 3-6 and 6-10. The product is 64-bit because n * worker could overflow an
    // int.
    const int begin = int(int64_t(n) * worker / chunks), end = int(int64_t(n) * (worker + 1) / chunks);
    if (begin < end) thunk(context, begin, end, worker);
  }

  void loop(int worker) {
    uint32_t seen = 0;
    for (;;) {
      for (int i = 0; i < kSpins && generation.load(std::memory_order_acquire) == seen; ++i) relax();
      generation.wait(seen, std::memory_order_acquire);
      seen = generation.load(std::memory_order_acquire);
      if (stop.load(std::memory_order_acquire)) return;
      if (worker < chunks) chunk(worker);
      if (remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) remaining.notify_one();
    }
  }
};

WorkerPool::WorkerPool(int threads) : impl_(std::make_unique<Impl>()) {
  threads_ = std::clamp(threads, 1, kMaxThreads);
  // Numbering starts at 1 because the caller acts as worker 0.
  for (int t = 1; t < threads_; ++t) impl_->workers.emplace_back([this, t] { impl_->loop(t); });
}

WorkerPool::~WorkerPool() {
  impl_->stop.store(true, std::memory_order_release);
  // Stop is set before the bump, so a worker woken by it sees the flag and leaves its loop.
  impl_->generation.fetch_add(1, std::memory_order_release);
  impl_->generation.notify_all();
  for (auto& w : impl_->workers) w.join();
}

void WorkerPool::run_chunks(int n, int min_chunk, Thunk thunk, void* context) {
  if (n <= 0) return;
  // 100 items with a min_chunk of 30 make 3 chunks, even with 8 threads.
  const int chunks = std::clamp(n / std::max(min_chunk, 1), 1, threads_);
  if (chunks == 1) {
    thunk(context, 0, n, 0);
    return;
  }
  Impl& p = *impl_;
  p.thunk = thunk;
  p.context = context;
  p.n = n;
  p.chunks = chunks;
  // Every worker answers each round, those without a chunk at once.
  p.remaining.store(threads_ - 1, std::memory_order_relaxed);
  p.generation.fetch_add(1, std::memory_order_release);
  p.generation.notify_all();
  p.chunk(0);
  for (int i = 0; i < kSpins; ++i) {
    if (p.remaining.load(std::memory_order_acquire) == 0) return;
    relax();
  }
  // Workers notify only at zero, but the value may drop between load and wait, hence the loop.
  for (int left; (left = p.remaining.load(std::memory_order_acquire)) != 0;) p.remaining.wait(left);
}

#else  // a build without threads: everything on the caller's thread

struct WorkerPool::Impl {};

WorkerPool::WorkerPool(int) {}
WorkerPool::~WorkerPool() = default;

void WorkerPool::run_chunks(int n, int, Thunk thunk, void* context) {
  if (n > 0) thunk(context, 0, n, 0);
}

#endif

}  // namespace dh::engine::nav
