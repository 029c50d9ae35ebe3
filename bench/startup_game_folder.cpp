// Back-end start-up against the size of the game folders, side by side in one run: a data folder
// with its stores and nothing else, and the same with a played-in game folder (10,000 asset
// objects, 120 library jars, two versions with natives, five instances with mods) plus the
// temporaries that killed downloads leave in it.  Start-up must not walk those folders: the
// leftovers there go when a launch next writes the file beside them.  Prints the median start-up
// time of each over many rounds and their ratio, which stays near 1 within the machine's noise.
//
//   bench_startup_game_folder [rounds]

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "src/core/backend.h"
#include "src/platform/credential_store.h"
#include "src/platform/sha1.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kAssets = 10000;
constexpr int kLibraries = 120;
constexpr int kInstances = 5;

void write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// What any data folder holds: the three stores and the instances' resource lists.
void write_stores(const fs::path& data) {
  write(data / "settings.json", R"({"default_memory_mb":4096,"download_threads":8})");
  std::string profiles = "[";
  for (int i = 0; i < kInstances; ++i) {
    const std::string id = "profile-" + std::to_string(i);
    if (i > 0) profiles += ",";
    profiles +=
        R"({"id":")" + id +
        R"(","name":"P","icon":"game","mc_version":"1.21.4","loader_type":"fabric",)"
        R"("memory_mb":4096,"jvm_args":"","game_args":"","resolution_width":854,)"
        R"("resolution_height":480,"game_dir":"","total_playtime":0,"created":"2024-01-01T00:00:00Z"})";
    write(data / "instances" / id / "resources.json", "[]");
  }
  write(data / "profiles.json", profiles + "]");
}

// The game files of a player who has played for a while, and what killed downloads left there.
void write_game_files(const fs::path& data) {
  for (int i = 0; i < kAssets; ++i) {
    const std::string hash = fenro::sha1_hex("asset " + std::to_string(i));
    write(data / "assets" / "objects" / hash.substr(0, 2) / hash, std::string(64 + i % 512, 'a'));
    if (i % 1000 == 0)
      write(data / "assets" / "objects" / hash.substr(0, 2) / ("." + hash + ".tmp-1a2b3c4d"), "half");
  }
  write(data / "assets" / "indexes" / "19.json", "{\"objects\":{}}");
  for (int i = 0; i < kLibraries; ++i) {
    const std::string name = "lib" + std::to_string(i);
    write(data / "libraries" / "org" / "example" / name / "1.0" / (name + "-1.0.jar"),
          std::string(4096, 'j'));
  }
  write(data / "libraries" / "org" / "example" / "lib0" / "1.0" / ".lib0-1.0.jar.tmp-00000000", "half");
  for (const char* version : {"1.21.4", "1.20.1"}) {
    const fs::path folder = data / "versions" / version;
    write(folder / (std::string(version) + ".jar"), std::string(1 << 16, 'c'));
    for (int i = 0; i < 20; ++i) write(folder / "natives" / ("lib" + std::to_string(i) + ".so"), "so");
  }
  for (int i = 0; i < kInstances; ++i) {
    const fs::path mods = data / "instances" / ("profile-" + std::to_string(i)) / "mods";
    for (int m = 0; m < 40; ++m) write(mods / ("mod" + std::to_string(m) + ".jar"), std::string(2048, 'm'));
    write(mods / ".fenroclient-mod.jar.tmp-abcdef12", "half");
  }
}

double start_up_ms(const fs::path& data) {
  fenro::BackendOptions options;
  options.data_dir = data;
  options.credentials = std::make_shared<fenro::MemoryCredentialStore>();
  const auto start = Clock::now();
  { fenro::Backend backend(std::move(options)); }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
  std::string pattern = (fs::temp_directory_path() / "fenro-bench-startup-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path scratch = pattern;
  const fs::path bare = scratch / "bare", played = scratch / "played";
  write_stores(bare);
  write_stores(played);
  write_game_files(played);

  // One start-up of each first, so that neither pays for the first loads of the libraries.
  start_up_ms(bare);
  start_up_ms(played);
  std::vector<double> bare_ms, played_ms;
  for (int round = 0; round < rounds; ++round) {
    // Alternating which goes first spreads the machine's load over both.
    if (round % 2 == 0) {
      bare_ms.push_back(start_up_ms(bare));
      played_ms.push_back(start_up_ms(played));
    } else {
      played_ms.push_back(start_up_ms(played));
      bare_ms.push_back(start_up_ms(bare));
    }
  }
  std::vector<double> ratios;
  for (int i = 0; i < rounds; ++i) ratios.push_back(played_ms[i] / bare_ms[i]);
  std::sort(ratios.begin(), ratios.end());
  const double played_median = median(played_ms), bare_median = median(bare_ms);
  std::printf(
      "back-end start-up, median of %d rounds: stores only %.2f ms, with %d assets and the rest %.2f ms, "
      "ratio %.2f (pairs from %.2f to %.2f)\n",
      rounds, bare_median, kAssets, played_median, played_median / bare_median, ratios.front(),
      ratios.back());
  // The leftovers in the game folders are still there: start-up did not look for them.
  const bool untouched = fs::exists(played / "libraries/org/example/lib0/1.0/.lib0-1.0.jar.tmp-00000000");
  std::printf("leftovers in the game folders after start-up: %s\n",
              untouched ? "kept for the launch" : "removed");
  fs::remove_all(scratch);
  return 0;
}
