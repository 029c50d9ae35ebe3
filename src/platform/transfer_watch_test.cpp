#include "src/platform/transfer_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fenro {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The watch driven by hand: (time since the start, bytes moved so far) in turn.
struct Step {
  int at_ms;
  std::uint64_t moved;
};

struct WatchCase {
  std::string name;
  std::vector<Step> steps;
  std::string reason;  // empty: every step goes on
  std::optional<milliseconds> deadline{};
};

TEST(TransferWatchTest, EndsATransferOnlyForItsLimits) {
  TransferLimits limits;
  limits.stall = milliseconds(1000);
  limits.rate_window = milliseconds(2000);
  limits.min_rate = 100;  // 200 bytes per window
  const std::vector<WatchCase> cases = {
      {"steady", {{500, 100}, {1000, 200}, {1500, 300}, {2000, 400}, {2900, 550}, {3900, 700}}, ""},
      {"waits just under the stall limit", {{900, 0}, {1800, 250}, {2700, 500}}, ""},
      {"stalls", {{500, 10}, {1400, 10}, {1600, 10}}, "operation timed out (no data received for 1 s)"},
      {"never answers", {{600, 0}, {1100, 0}}, "operation timed out (no data received for 1 s)"},
      // A byte every 900 ms never stalls, but brings 2 bytes where the window needs 200.
      {"trickles",
       {{900, 1}, {1800, 2}, {2000, 2}},
       "operation too slow (2 bytes in 2 s, less than 100 bytes/s)"},
      // Each window is judged on its own bytes: a fast first window does not carry a slow second one.
      {"slows down",
       {{900, 1000}, {1800, 1000}, {2000, 1010}, {2900, 1060}, {3800, 1110}, {4000, 1110}},
       "operation too slow (100 bytes in 2 s, less than 100 bytes/s)"},
      // A document that keeps just above the rate floor still ends at its deadline.
      {"document within its deadline",
       {{900, 300}, {1800, 600}, {2700, 900}, {2990, 1000}},
       "",
       milliseconds(3000)},
      {"document past its deadline",
       {{900, 300}, {1800, 600}, {2700, 900}, {3100, 1000}},
       "operation timed out (no whole answer within 3 s)",
       milliseconds(3000)},
  };
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    TransferWatch watch(limits, c.deadline);
    const auto start = Clock::now();
    bool going = true;
    for (const Step& step : c.steps) going = watch.keep_going(step.moved, start + milliseconds(step.at_ms));
    EXPECT_EQ(going, c.reason.empty());
    EXPECT_EQ(watch.reason(), c.reason);
  }
}

TEST(TransferWatchTest, StopFlagEndsEveryTransferAtOnceAndStays) {
  TransferLimits limits;
  limits.stop = std::make_shared<std::atomic<bool>>(false);
  TransferWatch watch(limits);
  const auto start = Clock::now();
  EXPECT_TRUE(watch.keep_going(10, start + milliseconds(10)));
  limits.stop->store(true);
  EXPECT_FALSE(watch.keep_going(20, start + milliseconds(20)));
  EXPECT_EQ(watch.reason(), "cancelled: the launcher is shutting down");
  limits.stop->store(false);
  EXPECT_FALSE(watch.keep_going(30, start + milliseconds(30))) << "a cut transfer stays cut";
}

TEST(TransferWatchTest, DurationsReadAsSecondsOrMilliseconds) {
  EXPECT_EQ(duration_text(milliseconds(60000)), "60 s");
  EXPECT_EQ(duration_text(milliseconds(300)), "300 ms");
  EXPECT_EQ(duration_text(milliseconds(1500)), "1500 ms");
}

}  // namespace
}  // namespace fenro
