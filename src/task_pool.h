#pragma once
// Runs command tasks on worker threads.  A task never waits for a free worker:
// when every worker is busy a new one is started, so a slow command (a launch,
// a Java scan) cannot hold back a quick one.  Idle workers stay for the next task.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace fenro {

class TaskPool {
 public:
  TaskPool() = default;
  // Runs every task already submitted, then joins the workers.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues the task and returns at once.  An exception that escapes the task is
  // swallowed: tasks are expected to report their own failures.
  void submit(std::function<void()> task);

  // Blocks until no task is queued or running.
  void wait_idle();

  // Workers started so far (they are kept while the pool lives).
  std::size_t worker_count();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> workers_;
  std::size_t waiting_ = 0;  // workers blocked on wake_
  std::size_t running_ = 0;  // tasks being run
  bool stopping_ = false;
};

}  // namespace fenro
