/*
 * Checks the two forms of Result and the macros that pass errors up. The chain helpers append
 * their names to a shared list, run_chain joins them with the macros, and the table test compares
 * both the final answer and the list, so a step that runs after a failure is noticed.
 */
#include "model/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/result_macros.h"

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
  // A unique_ptr cannot be copied, so this compiles only while construction and the rvalue value()
  // both move.
  Result<std::unique_ptr<int>> r = std::make_unique<int>(3);
  std::unique_ptr<int> p = std::move(r).value();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(*p, 3);
}

// Each step records that it ran, so a test sees where the first error stopped the chain.
Status chain_step(std::vector<std::string>& ran, const std::string& name, bool ok) {
  ran.push_back(name);
  if (!ok) return err(name + " failed");
  return {};
}

Result<int> chain_number(std::vector<std::string>& ran, const std::string& name, Result<int> answer) {
  ran.push_back(name);
  return answer;
}

// Covers both uses of ASSIGN_OR_RETURN: a declaration for value and an assignment to the existing
// moved. With second holding 21, the pointer holds 42 and the result is "42".
Result<std::string> run_chain(std::vector<std::string>& ran, bool first_ok, Result<int> second) {
  RETURN_IF_ERROR(chain_step(ran, "first", first_ok));
  ASSIGN_OR_RETURN(int value, chain_number(ran, "second", std::move(second)));
  std::unique_ptr<int> moved;
  ASSIGN_OR_RETURN(moved, Result<std::unique_ptr<int>>(std::make_unique<int>(value * 2)));
  RETURN_IF_ERROR(chain_step(ran, "third", true));
  return std::to_string(*moved);
}

TEST(Result, MacrosPassTheFirstErrorUpUnchangedAndStopThere) {
  struct Case {
    const char* name;
    bool first_ok;
    Result<int> second;
    std::vector<std::string> ran;
    bool ok;
    std::string answer;
  };
  Case cases[] = {
      {"every step succeeds", true, 21, {"first", "second", "third"}, true, "42"},
      {"a Status fails", false, 21, {"first"}, false, "first failed"},
      {"a Result fails",
       true,
       err("Version not found: 1.99"),
       {"first", "second"},
       false,
       "Version not found: 1.99"},
  };
  // The reference is non-const because c.second is moved into the chain.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> ran;
    Result<std::string> got = run_chain(ran, c.first_ok, std::move(c.second));
    EXPECT_EQ(ran, c.ran);
    ASSERT_EQ(got.ok(), c.ok);
    // Only the chosen branch is evaluated, so neither accessor is called on the wrong alternative.
    EXPECT_EQ(c.ok ? *got : got.error(), c.answer);
  }
}

// The enclosing function returns a Status here, so the Error taken from a Result<int> must convert
// to Result<void> as well.
Status status_chain(bool ok) {
  RETURN_IF_ERROR(Status(ok ? Status() : err("disk full")));
  ASSIGN_OR_RETURN([[maybe_unused]] int unused, Result<int>(1));
  return {};
}

TEST(Result, MacrosWorkInAFunctionReturningStatus) {
  EXPECT_TRUE(status_chain(true).ok());
  Status failed = status_chain(false);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "disk full");
}

}  // namespace
}  // namespace fenro
