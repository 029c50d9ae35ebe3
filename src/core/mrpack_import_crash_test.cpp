// An import killed at any moment leaves no profile without its whole folder, and start-up removes
// whatever half-written folder it left.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "src/core/instance_resources.h"
#include "src/core/mrpack_import.h"
#include "src/core/setup.h"
#include "src/platform/zip/zip_writer.h"
#include "tests/testing/core/core_testing.h"
#include "tests/testing/core/modpack_testing.h"

namespace fenro {
namespace {

using testing::ScratchDir;

// The index is one more entry, so the archive holds 501. The override files are spread over 20
// folders, which gives the import enough separate writes for a kill to land between them.
constexpr int kFiles = 500;

// Opens the application on a data folder that earlier rounds have used. The call matters by
// itself: start-up clears away the staging folder of a killed import, so the checks after each
// kill run against a state made here.
std::unique_ptr<AppState> start_up(const std::filesystem::path& data_dir) {
  SetupOptions options;
  options.data_dir = data_dir;
  options.credentials = std::make_shared<MemoryCredentialStore>();
  return setup_application(options);
}

TEST(ImportCrash, KilledImportLeavesNoProfileWithoutItsFolder) {
  ScratchDir dir;
  const std::filesystem::path data_dir = dir.path() / "data";
  const std::filesystem::path pack = dir.path() / "pack.mrpack";
  {
    auto writer = zip::ZipWriter::create(pack);
    ASSERT_TRUE(writer.ok());
    zip::EntryOptions options;
    ASSERT_TRUE(writer->start_entry("modrinth.index.json", options));
    ASSERT_TRUE(
        writer->write(R"({"name":"Crash","files":[{"path":"mods/a.jar","downloads":["https://x/a.jar"]}]})"));
    for (int i = 0; i < kFiles; ++i) {
      ASSERT_TRUE(writer->start_entry("overrides/config/" + std::to_string(i % 20) + "/" + std::to_string(i),
                                      options));
      // Since i stays below 500, the remainder by 700 is i itself and the sizes run from 500 to
      // 999 bytes. Entry 30 holds 530 letters 'e'.
      ASSERT_TRUE(writer->write(std::string(500 + i % 700, static_cast<char>('a' + i % 26))));
    }
    ASSERT_TRUE(writer->finish());
  }
  std::random_device seed_source;
  const unsigned seed = seed_source();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));

  // How long one import takes here, so that the kills land before, inside and after it.
  auto timed_start = std::chrono::steady_clock::now();
  {
    // The block ends the state's life before the first fork, and each round's state ends with its
    // round, so a child never shares the data folder with a state of the parent.
    auto state = start_up(data_dir);
    ASSERT_TRUE(import_modpack(*state, pack).ok());
  }
  const auto took =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - timed_start);
  // The measured time covers start-up and import, as the child's run does. The extra 20 ms let
  // some kills come after the import is done.
  std::uniform_int_distribution<long> delay_us(0, took.count() + 20000);

  // Starts at one because the timed import above has already left a "Crash" profile.
  int finished = 1;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto state = start_up(data_dir);
      // Leaves with _exit, so the forked copy of the test program runs neither its exit handlers
      // nor the destructor of state. Code 3 marks an import that failed by itself, which the
      // parent does not accept.
      _exit(import_modpack(*state, pack).ok() ? 0 : 3);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that finished before the signal still exits with 0. Until waitpid collects it its
    // pid stays taken, so the late kill hits no other process.
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;

    auto state = start_up(data_dir);
    const std::vector<Profile> profiles = state->profiles.copy();
    int imported = 0;
    for (const Profile& profile : profiles) {
      if (profile.name != "Crash") continue;  // the default profile of the first start has no folder
      ++imported;
      const auto files = testing::tree(instance_dir(data_dir, profile.id));
      ASSERT_EQ(files.size(), 1u + 1u + 20u + kFiles) << profile.id;  // resources.json, config/, its folders
    }
    for (const auto& entry : std::filesystem::directory_iterator(data_dir / "instances")) {
      ASSERT_FALSE(entry.path().filename().string().starts_with(kImportStagingPrefix)) << entry.path();
    }
    // A killed round may add a profile or not, but must not lose one from an earlier round. The
    // count found becomes the next round's lower bound.
    ASSERT_GE(imported, finished);
    finished = imported;
  }
}

}  // namespace
}  // namespace fenro
