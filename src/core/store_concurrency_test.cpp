// Many calls at once: every call is answered, and each file ends equal to what
// memory holds, whatever order the saves ran in.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "src/core/profile_store.h"
#include "src/core/settings_store.h"
#include "tests/testing/core/core_testing.h"

namespace fenro {
namespace {

using testing::profile_json;
using testing::read_text;
using testing::write_text;

class StoreConcurrencyTest : public testing::CoreFixture {};

// Builds update_settings arguments that differ for each n, so an outdated save can be told from
// the last one: n = 199 gives default_memory_mb 1199 and download_threads 199 % 16 = 7.
std::string settings_json(int n) {
  return R"({"settings":{"default_memory_mb":)" + std::to_string(1000 + n) + R"(,"download_threads":)" +
         std::to_string(n % 16) +
         R"(,"close_on_launch":false,"show_console":true,"java_paths":[],"standard_packages":[]}})";
}

TEST_F(StoreConcurrencyTest, MixedCallsFromManyThreads) {
  // Start with 40 profiles that the run will delete and one it keeps updating.
  std::string initial = "[" + profile_json("keep", "Keep-0");
  for (int i = 0; i < 40; ++i) initial += "," + profile_json("old-" + std::to_string(i), "Old");
  // Written before start(), so the deletes and updates find their 41 profiles already there.
  write_text(dir.path() / "data" / "profiles.json", initial + "]");
  start();

  constexpr int kThreads = 10;
  constexpr int kCallsPerThread = 20;  // 200 calls: 80 creates, 40 deletes, 40 updates, 40 settings
  std::atomic<int> answered{0};
  std::atomic<int> succeeded{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCallsPerThread; ++i) {
        // Numbers the calls 0 to 199 with no overlap between threads. As 20 is a multiple of 5,
        // each thread gets the same mix: 8 creates, 4 deletes, 4 updates and 4 settings changes.
        int n = t * kCallsPerThread + i;
        std::string name, args;
        switch (n % 5) {
          case 0:
          case 1:
            name = "create_profile";
            args = R"({"profile":)" + profile_json("", "New-" + std::to_string(n)) + "}";
            break;
          case 2:
            name = "delete_profile";
            // n / 5 takes each value from 0 to 39 once (n = 7 deletes old-1, n = 197 deletes
            // old-39), so no two calls delete the same profile and all of them can succeed.
            args = R"({"id":"old-)" + std::to_string(n / 5) + R"("})";
            break;
          case 3:
            name = "update_profile";
            args = R"({"profile":)" + profile_json("keep", "Keep-" + std::to_string(n)) + "}";
            break;
          default:
            name = "update_settings";
            args = settings_json(n);
        }
        backend->call_async(name, args, [&](CommandAnswer answer) {
          if (answer.ok) ++succeeded;
          ++answered;
        });
      }
    });
  }
  // The joins come first: wait_idle() alone could return in a gap before a thread has made its
  // next call. The callbacks hold the counters by reference, so these are read only after both
  // steps.
  for (auto& thread : threads) thread.join();
  backend->wait_idle();
  EXPECT_EQ(answered.load(), kThreads * kCallsPerThread);
  EXPECT_EQ(succeeded.load(), kThreads * kCallsPerThread);

  auto in_memory = backend->state().profiles.copy();
  auto on_disk = json::from_text<std::vector<Profile>>(read_text(data() / "profiles.json"));
  ASSERT_TRUE(on_disk.ok()) << on_disk.error();
  // Vector equality covers the order of the profiles as well as their content.
  EXPECT_EQ(*on_disk, in_memory);

  // Every old profile is gone, every create is there once with its own id, and "keep" is still first.
  std::multiset<std::string> names;
  std::set<std::string> ids;
  for (const Profile& p : in_memory) {
    // Cuts the name at its dash, so "New-17" counts as "New". "Old" has no dash: find gives npos
    // and substr keeps the whole name.
    names.insert(p.name.substr(0, p.name.find('-')));
    ids.insert(p.id);
  }
  EXPECT_EQ(names.count("Old"), 0u);
  EXPECT_EQ(names.count("New"), 80u);
  // The set drops duplicates, so equal sizes mean that no two profiles share an id.
  EXPECT_EQ(ids.size(), in_memory.size());
  ASSERT_FALSE(in_memory.empty());
  EXPECT_EQ(in_memory[0].id, "keep");

  auto settings_on_disk = json::from_text<Settings>(read_text(data() / "settings.json"));
  ASSERT_TRUE(settings_on_disk.ok()) << settings_on_disk.error();
  EXPECT_EQ(*settings_on_disk, backend->state().settings.copy());
  EXPECT_NE(settings_on_disk->default_memory_mb, default_settings().default_memory_mb);
}

}  // namespace
}  // namespace fenro
