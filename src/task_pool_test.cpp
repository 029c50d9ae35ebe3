/*
 * Checks that the pool gives blocked tasks a worker each, reuses idle workers, survives throwing
 * tasks and drains its queue on destruction. The tasks capture locals by reference, so a test
 * waits for them or destroys the pool first.
 */
#include "src/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace fenro {
namespace {

// A gate that opens once `count` tasks have arrived at it.  With a fixed number
// of workers smaller than `count`, the tasks would wait for each other for ever.
class Rendezvous {
 public:
  explicit Rendezvous(int count) : left_(count) {}
  void arrive_and_wait() {
    std::unique_lock lock(mutex_);
    if (--left_ == 0) open_.notify_all();
    open_.wait(lock, [this] { return left_ <= 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  int left_;
};

TEST(TaskPool, TasksThatWaitForEachOtherAllRun) {
  constexpr int kTasks = 64;
  Rendezvous all_started(kTasks);
  std::atomic<int> finished{0};
  TaskPool pool;
  for (int i = 0; i < kTasks; ++i) {
    pool.submit([&] {
      all_started.arrive_and_wait();
      ++finished;
    });
  }
  pool.wait_idle();
  EXPECT_EQ(finished.load(), kTasks);
  EXPECT_GE(pool.worker_count(), static_cast<std::size_t>(kTasks));
}

TEST(TaskPool, IdleWorkersAreReused) {
  TaskPool pool;
  std::atomic<int> ran{0};
  for (int i = 0; i < 20; ++i) {
    pool.submit([&] { ++ran; });
    // The worker reports idle and goes back to waiting under one hold of the lock, so the next
    // submit finds it free and starts no second one.
    pool.wait_idle();
  }
  EXPECT_EQ(ran.load(), 20);
  EXPECT_EQ(pool.worker_count(), 1u);
}

TEST(TaskPool, AThrowingTaskDoesNotStopTheOthers) {
  TaskPool pool;
  std::atomic<int> ran{0};
  for (int i = 0; i < 10; ++i) {
    pool.submit([&, i] {
      if (i % 2 == 0) throw std::runtime_error("boom");
      ++ran;
    });
  }
  pool.wait_idle();
  // Even values of i throw, which leaves 1, 3, 5, 7 and 9 to count.
  EXPECT_EQ(ran.load(), 5);
}

TEST(TaskPool, DestructionRunsEveryQueuedTask) {
  std::atomic<int> ran{0};
  {
    TaskPool pool;
    for (int i = 0; i < 50; ++i) pool.submit([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 50);
}

}  // namespace
}  // namespace fenro
