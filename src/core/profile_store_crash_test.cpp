// A save that is cut off at any moment (power loss, the process killed) never
// leaves a profiles.json that fails to read: it holds one whole list, old or new.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "src/core/profile_store.h"
#include "src/core/setup.h"
#include "tests/testing/core/core_testing.h"

namespace fenro {
namespace {

using testing::read_text;
using testing::ScratchDir;

// Saves lists of changing length (so the file grows and shrinks) for ever.
[[noreturn]] void save_forever(const std::filesystem::path& data_dir) {
  SetupOptions options;
  options.data_dir = data_dir;
  options.credentials = std::make_shared<MemoryCredentialStore>();
  auto state = setup_application(options);
  Profile base = state->profiles.copy().front();
  for (unsigned round = 0;; ++round) {
    state->profiles.with([&](std::vector<Profile>& profiles) {
      profiles.assign(1 + round % 50, base);
      for (std::size_t i = 0; i < profiles.size(); ++i)
        profiles[i].name = std::string(200 + round % 300, 'x');
    });
    (void)save_profiles(*state);
  }
}

TEST(ProfileStoreCrash, KilledMidSaveLeavesAReadableFile) {
  ScratchDir dir;
  const std::filesystem::path data_dir = dir.path() / "data";
  std::random_device seed_source;
  const unsigned seed = seed_source();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, 20000);
  SCOPED_TRACE("seed " + std::to_string(seed));

  {
    SetupOptions options;
    options.data_dir = data_dir;
    options.credentials = std::make_shared<MemoryCredentialStore>();
    auto state = setup_application(options);
    ASSERT_TRUE(save_profiles(*state));
  }

  constexpr int kKills = 60;
  for (int round = 0; round < kKills; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) save_forever(data_dir);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    auto profiles = json::from_text<std::vector<Profile>>(read_text(data_dir / "profiles.json"));
    ASSERT_TRUE(profiles.ok()) << "round " << round << ": " << profiles.error();
    ASSERT_FALSE(profiles->empty());
  }
}

}  // namespace
}  // namespace fenro
