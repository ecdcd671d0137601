// A fixed set of threads that run submitted tasks in the order they came,
// each task on whichever thread is free. The pool's end waits for every task
// submitted; a task's result and failure travel back through what it
// captures (a promise, say).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kalvoren {

class WorkerPool {
 public:
  // Starts `threads` threads (one at least).
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // `task` must not throw.
  void Submit(std::function<void()> task);

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

// The threads a run uses when it is not told: the machine's cores, at most
// kDefaultThreads, and one when the machine cannot tell.
[[nodiscard]] std::size_t DefaultThreads();

// Beyond this many threads a conversion goes no faster on the machines
// measured (bench/README.md: the writing of the script and the memory all
// threads share set the pace), and each thread holds its pieces in memory.
inline constexpr std::size_t kDefaultThreads = 8;
// The most threads a run uses, whatever it is told: each holds a piece of
// the file and its script in memory (see regfile/pieces/piece_conversion.h).
inline constexpr std::size_t kMostThreads = 32;

}  // namespace kalvoren
