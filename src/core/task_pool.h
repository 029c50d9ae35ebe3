#pragma once
// Runs command tasks on worker threads.  A task never waits for a free worker:
// when every worker is busy a new one is started, so a slow command (a launch,
// a Java scan) cannot hold back a quick one.  Idle workers stay for the next
// task, up to a bound: after a burst of calls the workers above it end once they
// have been idle for a while, so the threads come back to what the usual load needs.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace fenro {

struct TaskPoolLimits {
  // Idle workers kept however long they stay idle.
  std::size_t kept_idle = 8;
  // How long a worker above that bound may stay idle before it ends.
  std::chrono::milliseconds idle_timeout{std::chrono::seconds(5)};
};

class TaskPool {
 public:
  explicit TaskPool(TaskPoolLimits limits = {});
  // Runs every task already submitted, then joins the workers.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues the task and returns at once.  An exception that escapes the task is
  // swallowed: tasks are expected to report their own failures.
  void submit(std::function<void()> task);

  // Blocks until no task is queued or running.
  void wait_idle();

  // Workers alive now (busy or idle).
  std::size_t worker_count();

 private:
  using Worker = std::list<std::thread>::iterator;
  void work(Worker self);
  // Runs one task taken off the queue with the lock let go, and wakes wait_idle() when it was the
  // last; a task's exception goes no further.
  void run(std::unique_lock<std::mutex>& lock, std::function<void()> task);
  // Joins the workers that have ended; called without the lock held.
  void join_retired();

  const TaskPoolLimits limits_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::list<std::thread> workers_;
  // Workers that have ended (or are about to): their threads are joined outside the lock.
  std::vector<std::thread> retired_;
  std::size_t waiting_ = 0;  // workers blocked on wake_
  std::size_t running_ = 0;  // tasks being run
  bool stopping_ = false;
};

}  // namespace fenro
