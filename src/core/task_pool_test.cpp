#include "src/core/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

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

// Polls the pool's worker count until it is `expected`; false after a generous deadline.
bool workers_come_to(TaskPool& pool, std::size_t expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (pool.worker_count() != expected) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(TaskPool, IdleWorkersAboveTheBoundEndAndABurstStartsThemAgain) {
  constexpr std::chrono::milliseconds kIdle(20);
  TaskPool pool(TaskPoolLimits{2, kIdle});
  std::atomic<int> finished{0};
  for (int round = 0; round < 2; ++round) {
    constexpr int kTasks = 32;
    Rendezvous all_started(kTasks);
    // Read while the burst is on: once it is over, a loaded machine may let the extra workers
    // reach their short idle limit before the test thread looks.
    std::atomic<std::size_t> most_workers{0};
    for (int i = 0; i < kTasks; ++i) {
      pool.submit([&] {
        all_started.arrive_and_wait();
        const std::size_t now = pool.worker_count();
        std::size_t seen = most_workers.load();
        while (seen < now && !most_workers.compare_exchange_weak(seen, now)) {
        }
        ++finished;
      });
    }
    pool.wait_idle();
    EXPECT_EQ(finished.load(), (round + 1) * kTasks);
    EXPECT_GE(most_workers.load(), static_cast<std::size_t>(kTasks));
    ASSERT_TRUE(workers_come_to(pool, 2)) << pool.worker_count() << " workers left";
    // The kept ones stay, however long they wait.
    std::this_thread::sleep_for(10 * kIdle);
    EXPECT_EQ(pool.worker_count(), 2u);
  }
}

TEST(TaskPool, SubmitsWhileWorkersEndAllRun) {
  std::atomic<int> ran{0};
  constexpr int kTasks = 300;
  {
    // Every idle worker ends at once: submits keep meeting workers on their way out.
    TaskPool pool(TaskPoolLimits{0, std::chrono::milliseconds(1)});
    for (int i = 0; i < kTasks; ++i) {
      pool.submit([&] { ++ran; });
      if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(500 * (i % 5)));
    }
    pool.wait_idle();
    EXPECT_EQ(ran.load(), kTasks);
    ASSERT_TRUE(workers_come_to(pool, 0));
    pool.submit([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), kTasks + 1);
}

}  // namespace
}  // namespace fenro
