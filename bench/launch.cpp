// A warm PLAY: the whole launch of a profile whose game files are all on disk,
// from the launch command's start to the moment the game's process starts,
// on the install benchmark's version of real proportions (bench-1.0: a 20 MiB
// client, 60 libraries, 3,500 asset objects, about 400 MB):
//   (a)  the profile names its Java
//   (b)  the profile names none: detection over several runtimes, in a launcher
//        that has launched before (what it learnt of them is kept)
//   (b') the same in a launcher that has not (every runtime is asked again)
// against the floor of hashing the same files with the plain tool on the same
// cores: openssl dgst -sha1 through xargs -P <threads>, with several -n values
// (the fastest counts), so that starting openssl once per few files does not
// decide the floor.
//
// Every "java" is a fake: asked "-version" it sleeps 150 ms, as a real runtime
// takes about that long to start, and answers; started as the game it writes
// the time it started (CLOCK_REALTIME) to a file and exits.  The game services
// are the fakes of the tests, in this process.  The kinds of launch alternate
// within each round, so load on the machine falls on all of them alike.
//
//   bench_launch [rounds] [threads]      (default 7 rounds, 8 threads)

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "src/core/app_state.h"
#include "src/minecraft/launch_pipeline.h"
#include "src/platform/credential_store.h"
#include "tests/fakes/fake_game_services.h"

namespace {

namespace fs = std::filesystem;
using fenro::bench::median;
using fenro::bench::run;
using fenro::fakes::FakeGameServices;
using Clock = std::chrono::steady_clock;

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// <home>/bin/java: a runtime that answers "-version" after 150 ms and, started
// as the game, writes the time it started to `record`.
void write_fake_java(const fs::path& home, const std::string& version, const fs::path& record) {
  const fs::path program = home / "bin" / "java";
  fs::create_directories(program.parent_path());
  std::ofstream(program) << "#!/bin/bash\n"
                            "if [ \"$1\" = \"-version\" ]; then\n"
                            "  sleep 0.15\n"
                            "  echo 'openjdk version \""
                         << version
                         << "\" 2024-01-16' >&2\n"
                            "  exit 0\n"
                            "fi\n"
                            "echo \"$EPOCHREALTIME\" > '"
                         << record.string() << "'\n";
  ::chmod(program.c_str(), 0755);
}

struct World {
  fenro::bench::TempDir temp{"fenro-bench-launch"};
  FakeGameServices fake{fenro::fakes::GameServicesOptions{.install_bench = true}};
  fs::path data = temp.path / "data";
  fs::path record = temp.path / "game-started";
  fs::path java_home = temp.path / "home-jdk";
  fenro::JavaSearch search;
  std::size_t candidates = 0;
  std::unique_ptr<fenro::AppState> state;

  explicit World(std::uint32_t threads) {
    // JAVA_HOME's runtime is listed first and fits the game: it is the one that starts it.
    write_fake_java(java_home, "21.0.2", record);
    const fs::path jvm = temp.path / "jvm";
    write_fake_java(jvm / "jdk-8", "1.8.0_402", record);
    write_fake_java(jvm / "jdk-17", "17.0.10", record);
    write_fake_java(jvm / "jdk-21", "21.0.2", record);
    // The way a system names its default runtime: a second name for one of them.
    fs::create_directory_symlink(jvm / "jdk-21", jvm / "default-java");
    const fs::path usr_bin = temp.path / "usr-bin";
    fs::create_directories(usr_bin);
    fs::create_symlink(jvm / "jdk-17" / "bin" / "java", usr_bin / "java");
    search.java_home = java_home.string();
    search.jvm_folders = {jvm};
    search.search_path = usr_bin.string();
    candidates = 1 + 4 + 1;

    fenro::Profile profile;
    profile.id = "bench-profile";
    profile.name = "Bench";
    profile.icon = "game";
    profile.mc_version = std::string(FakeGameServices::kBench);
    profile.memory_mb = 1024;
    profile.resolution_width = 854;
    profile.resolution_height = 480;
    fenro::Account account;
    account.uuid = "0f3c6d1e2b7a4c59a1d2e3f405162738";
    account.username = "Steve";
    account.access_token = "bench-access-token";
    account.is_active = true;  // no refresh token: nothing is refreshed
    fenro::Settings settings;
    settings.default_memory_mb = 1024;
    settings.download_threads = threads;
    state = std::make_unique<fenro::AppState>(
        data, std::vector<fenro::Account>{account}, std::vector<fenro::Profile>{profile}, settings,
        std::make_shared<fenro::MemoryCredentialStore>(), fenro::IdSource{}, fake.endpoints());
    fs::create_directories(temp.path / "app" / "resources");
  }

  fenro::LaunchEnvironment environment() const {
    fenro::LaunchEnvironment env;
    env.oauth_client_id = "11111111-2222-3333-4444-555555555555";
    env.resource_dir = [this]() -> fenro::Result<fs::path> { return temp.path / "app"; };
    env.java_search = [this] { return search; };
    env.os_name = "linux";
    env.classpath_separator = ":";
    return env;
  }

  void set_profile_java(std::optional<std::string> java) {
    state->profiles.with([&](std::vector<fenro::Profile>& profiles) { profiles[0].java_path = java; });
  }

  // Milliseconds from the launch's start to the game's start; nothing when the launch failed.
  std::optional<double> launch(const fenro::LaunchEnvironment& env) {
    std::error_code ignored;
    fs::remove(record, ignored);
    const double start = wall_seconds();
    fenro::Status launched = fenro::run_launch_pipeline(env, nullptr, *state, "bench-profile");
    if (!launched) {
      std::fprintf(stderr, "the launch failed: %s\n", launched.error().c_str());
      return std::nullopt;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    std::optional<double> started;
    while (!started && Clock::now() < deadline) {
      std::ifstream in(record);
      double at = 0;
      if (in >> at) {
        started = at;
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    env.watchers->wait_idle();
    if (!started) {
      std::fprintf(stderr, "the game never started\n");
      return std::nullopt;
    }
    return (*started - start) * 1000;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 8;
  if (rounds < 1 || threads < 1 || !run("command -v openssl >/dev/null && command -v bash >/dev/null")) {
    std::fprintf(stderr, "usage: bench_launch [rounds >= 1] [threads >= 1]; needs openssl and bash\n");
    return 2;
  }
  std::printf("building the fake version (about 400 MB)...\n");
  std::fflush(stdout);
  World world(static_cast<std::uint32_t>(threads));
  const std::string load_before = load_average();

  // The first launch brings every file to disk.
  fenro::LaunchEnvironment kept = world.environment();
  world.set_profile_java(world.java_home / "bin" / "java");
  const auto cold_start = Clock::now();
  if (!world.launch(kept)) return 1;
  std::printf("cold launch (every file fetched): %.0f ms\n",
              std::chrono::duration<double, std::milli>(Clock::now() - cold_start).count());
  // One launch without a profile Java, so that (b) is a launcher that has detected before.
  world.set_profile_java(std::nullopt);
  if (!world.launch(kept)) return 1;

  // The files a warm launch checks, for openssl.
  const fs::path list = world.temp.path / "files.list";
  std::size_t files = 0;
  std::uintmax_t bytes = 0;
  {
    std::ofstream out(list, std::ios::binary);
    for (const char* folder : {"versions", "libraries", "assets"}) {
      for (const auto& entry : fs::recursive_directory_iterator(world.data / folder)) {
        if (!entry.is_regular_file()) continue;
        out << entry.path().string() << '\0';
        ++files;
        bytes += entry.file_size();
      }
    }
  }
  const std::size_t per_core =
      (files + static_cast<std::size_t>(threads) - 1) / static_cast<std::size_t>(threads);
  const std::vector<std::size_t> batch_sizes = {64, 128, 256, per_core};

  // The three kinds of launch: the profile's Java, detection in this launcher, detection in a new one.
  struct Kind {
    std::optional<std::string> java;
    bool new_launcher;
    std::vector<double> ms;
  };
  Kind kinds[3] = {{(world.java_home / "bin" / "java").string(), false, {}},
                   {std::nullopt, false, {}},
                   {std::nullopt, true, {}}};
  std::map<std::size_t, std::vector<double>> floor;
  for (int round = 0; round < rounds; ++round) {
    for (int step = 0; step < 4; ++step) {
      // A different kind goes first in each round.
      const int which = (step + round) % 4;
      if (which < 3) {
        Kind& kind = kinds[which];
        world.set_profile_java(kind.java);
        auto ms = world.launch(kind.new_launcher ? world.environment() : kept);
        if (!ms) return 1;
        kind.ms.push_back(*ms);
        continue;
      }
      for (std::size_t n : batch_sizes) {
        const auto start = Clock::now();
        if (!run("xargs -0 -a '" + list.string() + "' -P " + std::to_string(threads) + " -n " +
                 std::to_string(n) + " openssl dgst -sha1 > /dev/null")) {
          return 1;
        }
        floor[n].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
    }
    std::printf("round %d: a %.1f ms, b %.1f ms, b' %.1f ms\n", round + 1, kinds[0].ms.back(),
                kinds[1].ms.back(), kinds[2].ms.back());
    std::fflush(stdout);
  }
  const std::vector<double>& a = kinds[0].ms;
  const std::vector<double>& b = kinds[1].ms;
  const std::vector<double>& fresh = kinds[2].ms;

  double floor_ms = 0;
  std::size_t floor_n = 0;
  std::string floor_line;
  for (std::size_t n : batch_sizes) {
    const double ms = median(floor[n]);
    floor_line += " -n " + std::to_string(n) + " " + std::to_string(static_cast<int>(ms + 0.5)) + " ms,";
    if (floor_n == 0 || ms < floor_ms) floor_ms = ms, floor_n = n;
  }
  floor_line.pop_back();

  std::printf("\nwarm PLAY to the game's process start, medians of %d rounds, %d threads, %u cores\n", rounds,
              threads, std::thread::hardware_concurrency());
  std::printf("load average before %s, after %s\n", load_before.c_str(), load_average().c_str());
  std::printf("(a)  Java path in the profile                              %7.1f ms\n", median(a));
  std::printf("(b)  detection over %zu candidates (4 runtimes, 2 also under a second name)  %7.1f ms\n",
              world.candidates, median(b));
  std::printf("(b') the same in a launcher that has not detected before    %7.1f ms\n", median(fresh));
  std::printf("openssl dgst -sha1 over the same %zu files (%.1f MB), xargs -P %d:%s\n", files, bytes / 1e6,
              threads, floor_line.c_str());
  std::printf(
      "  floor: %.1f ms with -n %zu (batches large enough that starting openssl does not decide it)\n",
      floor_ms, floor_n);
  std::printf("b/a = %.2f  (goal <= 1.2)\n", median(b) / median(a));
  std::printf("b'/a = %.2f  (one probe per runtime, all at once)\n", median(fresh) / median(a));
  std::printf("a/floor = %.2f  (goal <= 1: the launch within the time openssl needs to hash its files)\n",
              median(a) / floor_ms);
  return 0;
}
