/*
 * Workers share one queue under one mutex: Submit appends a task and wakes a sleeper, and Work
 * takes the front one and runs it with the mutex released.
 */
#include "base/worker_pool.h"

#include <algorithm>
#include <utility>

namespace kalvoren {

WorkerPool::WorkerPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
    threads_.emplace_back([this] { Work(); });
  }
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so that a worker between testing its condition and falling asleep
    // cannot miss the wake-up.
    ending_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::Submit(std::function<void()> task) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void WorkerPool::Work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
      // Tasks still queued at the end run all the same: their results are
      // awaited.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

std::size_t DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores == 0) return 1;
  // With kDefaultThreads at 8, 4 cores give 4 threads and 16 give 8.
  return std::min<std::size_t>(cores, kDefaultThreads);
}

}  // namespace kalvoren
