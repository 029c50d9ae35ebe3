/*
 * Checks that Cleanup calls its callable once when its scope ends, by running off the end, by
 * return or by an exception, and not before.
 */
#include "model/cleanup.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace fenro {
namespace {

TEST(Cleanup, RunsOnceAtTheEndOfItsScopeInReverseOrderOfMaking) {
  std::vector<int> ran;
  {
    Cleanup first([&] { ran.push_back(1); });
    Cleanup second([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
  }
  // Locals are destroyed in reverse order of construction, so second runs before first.
  EXPECT_EQ(ran, (std::vector<int>{2, 1}));
}

TEST(Cleanup, RunsWhenTheScopeIsLeftEarlyOrByAnException) {
  int ran = 0;
  auto leave_early = [&](bool early) {
    Cleanup count([&] { ++ran; });
    if (early) return 1;
    return 2;
  };
  EXPECT_EQ(leave_early(true), 1);
  EXPECT_EQ(leave_early(false), 2);
  EXPECT_EQ(ran, 2);
  EXPECT_THROW(
      {
        Cleanup count([&] { ++ran; });
        throw std::runtime_error("out");
      },
      std::runtime_error);
  // The two calls above left 2, and unwinding adds one.
  EXPECT_EQ(ran, 3);
}

}  // namespace
}  // namespace fenro
