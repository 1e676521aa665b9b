// The worker threads of the asynchronous runtime.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace shell {

// A fixed number of threads that run tasks in the order pushed. A task that throws ends only
// itself. The destructor runs the tasks still waiting, then joins the threads.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  void push(std::function<void()> task);

  // The number of threads for this machine: its cores, at least 2 and at most 8.
  static unsigned default_size();

 private:
  void run();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace shell
