#include "src/task_pool.h"

#include <system_error>

namespace fenro {

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void TaskPool::submit(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  queue_.push_back(std::move(task));
  // Every queued task needs a worker of its own that is free to take it; the
  // waiting workers may already be promised to earlier tasks.
  if (queue_.size() > waiting_) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // No thread could be made.  The task still runs: on an existing worker
      // when there is one, else right here.
      if (workers_.empty()) {
        auto inline_task = std::move(queue_.back());
        queue_.pop_back();
        ++running_;
        lock.unlock();
        try {
          inline_task();
        } catch (...) {
        }
        lock.lock();
        --running_;
        if (running_ == 0 && queue_.empty()) idle_.notify_all();
        return;
      }
    }
  }
  lock.unlock();
  wake_.notify_one();
}

void TaskPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    while (queue_.empty() && !stopping_) {
      ++waiting_;
      wake_.wait(lock);
      --waiting_;
    }
    if (queue_.empty()) return;  // stopping, and nothing left to run
    auto task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    try {
      task();
    } catch (...) {
    }
    task = nullptr;  // release what the task captured before reporting idle
    lock.lock();
    --running_;
    if (running_ == 0 && queue_.empty()) idle_.notify_all();
  }
}

void TaskPool::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0 && queue_.empty(); });
}

std::size_t TaskPool::worker_count() {
  std::lock_guard lock(mutex_);
  return workers_.size();
}

}  // namespace fenro
