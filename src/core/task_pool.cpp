#include "src/core/task_pool.h"

#include <system_error>
#include <utility>

namespace fenro {

TaskPool::TaskPool(TaskPoolLimits limits) : limits_(limits) {}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    // From here on no worker retires, so the list below no longer changes.
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
  join_retired();
}

void TaskPool::join_retired() {
  std::vector<std::thread> done;
  {
    std::lock_guard lock(mutex_);
    done.swap(retired_);
  }
  for (auto& thread : done) thread.join();
}

void TaskPool::submit(std::function<void()> task) {
  join_retired();
  std::unique_lock lock(mutex_);
  queue_.push_back(std::move(task));
  // Every queued task needs a worker of its own that is free to take it; the
  // waiting workers may already be promised to earlier tasks.
  if (queue_.size() > waiting_) {
    workers_.emplace_front();
    const Worker self = workers_.begin();
    try {
      // The new worker takes the lock first thing, so it finds its own thread in place.
      *self = std::thread([this, self] { work(self); });
    } catch (const std::system_error&) {
      workers_.erase(self);
      // No thread could be made.  The task still runs: on an existing worker
      // when there is one, else right here.
      if (workers_.empty()) {
        auto inline_task = std::move(queue_.back());
        queue_.pop_back();
        run(lock, std::move(inline_task));
        return;
      }
    }
  }
  lock.unlock();
  wake_.notify_one();
}

void TaskPool::work(Worker self) {
  std::unique_lock lock(mutex_);
  for (;;) {
    while (queue_.empty() && !stopping_) {
      ++waiting_;
      const bool woken =
          wake_.wait_for(lock, limits_.idle_timeout, [this] { return !queue_.empty() || stopping_; });
      if (!woken && waiting_ > limits_.kept_idle) {
        // One idle worker too many: it ends, and a later burst starts workers anew.  Its thread
        // is joined by the next submit (or the destructor); after the unlock that ends this
        // function it touches nothing of the pool.
        --waiting_;
        retired_.push_back(std::move(*self));
        workers_.erase(self);
        return;
      }
      --waiting_;
    }
    if (queue_.empty()) return;  // stopping, and nothing left to run
    auto task = std::move(queue_.front());
    queue_.pop_front();
    run(lock, std::move(task));
  }
}

void TaskPool::run(std::unique_lock<std::mutex>& lock, std::function<void()> task) {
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

void TaskPool::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0 && queue_.empty(); });
}

std::size_t TaskPool::worker_count() {
  std::lock_guard lock(mutex_);
  return workers_.size();
}

}  // namespace fenro
