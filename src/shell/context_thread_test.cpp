/*
 * Checks the thread from the inside: the work records its own id, stack size and name, and the
 * caller compares them after the join.
 */
#include "src/shell/context_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <string>
#include <thread>

namespace fenro {
namespace {

TEST(ContextThread, RunsTheWorkOnANamedThreadWithAnEightMegabyteStackAndWaits) {
  std::thread::id caller = std::this_thread::get_id(), worker;
  std::size_t stack = 0;
  // Room for the 15 characters the kernel keeps and the closing zero.
  std::array<char, 16> name{};
  bool finished = false;
  Status ran = run_on_context_thread([&] {
    worker = std::this_thread::get_id();
    pthread_attr_t attributes;
    // A failed ASSERT leaves only this lambda, so `finished` stays false and the check after the
    // join fails as well.
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    pthread_getname_np(pthread_self(), name.data(), name.size());
    finished = true;
  });
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_TRUE(finished) << "the caller waits for the work";
  EXPECT_NE(worker, caller);
  EXPECT_GE(stack, kContextThreadStack);
  EXPECT_EQ(std::string(name.data()), "fenro-generated");
  EXPECT_EQ(kContextThreadName.size(), 32u);
}

}  // namespace
}  // namespace fenro
