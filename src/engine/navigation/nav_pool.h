#pragma once
// A small pool of worker threads for the crowd's per-agent phases. run() splits a range into
// one fixed, contiguous chunk per thread and returns when every chunk is done, so which agent
// a thread handles never depends on timing. With one thread (or a build without threads) the
// caller's thread does everything, in order, and no thread is ever started.

#include <memory>

namespace dh::engine::nav {

class WorkerPool {
 public:
  /// threads: 1 to kMaxThreads (clamped); 1 in a build without threads.
  explicit WorkerPool(int threads = 1);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  static constexpr int kMaxThreads = 64;
  int threads() const { return threads_; }

  /// Calls work(begin, end, worker) for chunk `worker` of [0, n) on each thread, the caller's
  /// thread taking chunk 0; returns when all are done. Chunks below min_chunk items are not
  /// worth a wake-up: the range then goes to fewer threads (worker numbers stay below threads()).
  template <class F>
  void run(int n, int min_chunk, F&& work) {
    run_chunks(n, min_chunk, &call<F>, &work);
  }

 private:
  using Thunk = void (*)(void*, int, int, int);
  template <class F>
  static void call(void* f, int begin, int end, int worker) {
    (*static_cast<F*>(f))(begin, end, worker);
  }
  void run_chunks(int n, int min_chunk, Thunk thunk, void* context);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  int threads_ = 1;
};

}  // namespace dh::engine::nav
