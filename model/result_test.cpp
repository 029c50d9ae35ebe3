#include "model/result.h"

#include <gtest/gtest.h>

#include <memory>

namespace fenro {
namespace {

TEST(Result, HoldsValueOrErrorText) {
  Result<int> good = 7;
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);

  Result<int> bad = err("Profile not found");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "Profile not found");

  Status done;
  EXPECT_TRUE(done.ok());
  Status failed = err("Write error: disk full");
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Write error: disk full");
}

TEST(Result, MovesOnlyValuesOut) {
  Result<std::unique_ptr<int>> r = std::make_unique<int>(3);
  std::unique_ptr<int> p = std::move(r).value();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(*p, 3);
}

}  // namespace
}  // namespace fenro
