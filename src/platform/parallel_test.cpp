#include "src/platform/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace fenro {
namespace {

TEST(ForEachIndex, EachIndexOnceOnAtMostTheThreadsAllowed) {
  struct Case {
    std::size_t count;
    std::size_t max_threads;
    std::size_t per_thread;
    std::size_t most_threads;  // threads that may have run the calls, this one included
  };
  const Case cases[] = {
      {1000, 8, 10, 8}, {5, 8, 16, 1},  // too short for a thread of its own
      {40, 64, 16, 3},                  // one thread per 16 at the most
      {0, 8, 1, 0},     {3, 0, 1, 1},   // no threads allowed: this one does it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<std::atomic<int>> calls(c.count);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    for_each_index(c.count, c.max_threads, c.per_thread, [&](std::size_t i) {
      ++calls[i];
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
    });
    for (std::size_t i = 0; i < c.count; ++i) ASSERT_EQ(calls[i].load(), 1) << i;
    EXPECT_LE(threads.size(), c.most_threads);
    if (c.most_threads == 1) {
      EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    }
  }
}

}  // namespace
}  // namespace fenro
