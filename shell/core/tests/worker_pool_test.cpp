// The worker pool: tasks run on its threads, side by side, and a failing task ends only itself.
#include "shell/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

#include "tests/support/wait.h"

namespace shell {
namespace {

TEST(WorkerPool, RunsTasksSideBySideAndAFailingTaskEndsOnlyItself) {
  std::atomic<int> running{0};
  std::atomic<int> together{0};
  std::atomic<int> later{0};
  {
    WorkerPool pool(2);
    pool.push([] { throw std::runtime_error("a failing task"); });
    // Two tasks that each wait for the other: both see the other only if they run at once.
    for (int i = 0; i < 2; ++i) {
      pool.push([&] {
        ++running;
        if (test_support::eventually([&] { return running == 2; })) ++together;
      });
    }
    for (int i = 0; i < 100; ++i) pool.push([&] { ++later; });
  }
  EXPECT_EQ(together, 2);
  // The pool's end runs what still waited.
  EXPECT_EQ(later, 100);
  EXPECT_GE(WorkerPool::default_size(), 2u);
  EXPECT_LE(WorkerPool::default_size(), 8u);
}

}  // namespace
}  // namespace shell
