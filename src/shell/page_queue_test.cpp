/*
 * Drives the queue through a main context of its own, so each test decides when messages are
 * delivered. Worker threads post while the test thread iterates the context, which makes the test
 * thread the one that receives, and the results need no lock. The tests cover order from one
 * thread, order between events and tasks, order for each of several threads, and closing.
 */
#include "src/shell/page_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace fenro {
namespace {

// A private main context stands in for the window's: the queue drains on whichever thread
// iterates it.
class PageQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { context_ = g_main_context_new(); }
  void TearDown() override { g_main_context_unref(context_); }

  // Iterates the context until `done`, or for at most 20 s.
  template <class Done>
  void run_until(Done done) {
    // The monotonic clock counts microseconds. The limit turns a lost message into a failed check
    // instead of a test that hangs.
    gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(context_, FALSE);
  }

  // Runs whatever the context has pending now.
  void run_pending() {
    // The calls do not block, so surplus rounds cost little when nothing is waiting.
    for (int spins = 0; spins < 100; ++spins) g_main_context_iteration(context_, FALSE);
  }

  GMainContext* context_ = nullptr;
};

// Order is checked text by text. How many batches arrive depends on how the two threads
// interleave.
TEST_F(PageQueueTest, AThousandEventsFromAWorkerArriveAllInOrder) {
  std::vector<std::string> delivered;
  int batches = 0;
  PageQueue queue(
      [&](const std::vector<std::string>& details) {
        ++batches;
        delivered.insert(delivered.end(), details.begin(), details.end());
      },
      context_);
  std::thread worker([&] {
    // A failed ASSERT here leaves only the worker's function, not the test.
    for (int i = 1; i <= 1000; ++i) ASSERT_TRUE(queue.post(PageMessage{std::to_string(i), {}}).ok());
  });
  run_until([&] { return delivered.size() == 1000; });
  worker.join();
  // Gives a duplicate the chance to arrive before the size is checked again.
  run_pending();
  ASSERT_EQ(delivered.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(delivered[i], std::to_string(i + 1));
  // Only an upper bound holds on every run: at worst, each event arrives in a batch by itself.
  EXPECT_LE(batches, 1000);
}

// Each batch is logged as one joined text, so "events:ab" proves that a and b came together, and
// the separate "events:c" that the task between them split the run.
TEST_F(PageQueueTest, TasksAndEventsKeepTheirPostingOrder) {
  std::vector<std::string> log;
  PageQueue queue(
      [&](const std::vector<std::string>& details) {
        std::string batch;
        for (const std::string& d : details) batch += d;
        log.push_back("events:" + batch);
      },
      context_);
  ASSERT_TRUE(queue.post({"a", {}}).ok());
  ASSERT_TRUE(queue.post({"b", {}}).ok());
  ASSERT_TRUE(queue.post({{}, [&] { log.push_back("reply1"); }}).ok());
  ASSERT_TRUE(queue.post({"c", {}}).ok());
  ASSERT_TRUE(queue.post({{}, [&] { log.push_back("reply2"); }}).ok());
  EXPECT_TRUE(log.empty()) << "nothing runs before the main context does";
  run_until([&] { return log.size() == 4; });
  EXPECT_EQ(log, (std::vector<std::string>{"events:ab", "reply1", "events:c", "reply2"}));
}

// Nothing is promised about the order between workers, so only the order within each one is
// checked.
TEST_F(PageQueueTest, WorkersRacingStillDeliverEachOfTheirEventsInTheirOwnOrder) {
  std::vector<std::string> delivered;
  PageQueue queue(
      [&](const std::vector<std::string>& d) { delivered.insert(delivered.end(), d.begin(), d.end()); },
      context_);
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < 500; ++i) (void)queue.post({std::to_string(w) + ":" + std::to_string(i), {}});
    });
  }
  // Delivery goes on while the workers still post; the second wait after the joins returns at once
  // if everything has already arrived.
  run_until([&] { return delivered.size() == 2000; });
  for (auto& worker : workers) worker.join();
  run_until([&] { return delivered.size() == 2000; });
  ASSERT_EQ(delivered.size(), 2000u);
  int next[4] = {0, 0, 0, 0};
  for (const std::string& d : delivered) {
    // The first character is the worker's number, a single digit because there are four. With
    // next[2] at 7, the only text accepted from worker 2 is "2:7".
    int w = d[0] - '0';
    ASSERT_EQ(d, std::to_string(w) + ":" + std::to_string(next[w]));
    ++next[w];
  }
}

TEST_F(PageQueueTest, AClosedQueueRefusesAndDropsWhatWaits) {
  int delivered = 0;
  PageQueue queue([&](const std::vector<std::string>& d) { delivered += static_cast<int>(d.size()); },
                  context_);
  // This post attaches a source that closing does not remove; when it runs, it finds the queue
  // closed and delivers nothing.
  ASSERT_TRUE(queue.post({"waiting", {}}).ok());
  queue.close();
  Status late = queue.post({"late", {}});
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), "the window is closed");
  run_pending();
  EXPECT_EQ(delivered, 0);
}

}  // namespace
}  // namespace fenro
