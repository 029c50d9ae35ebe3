// Parallel downloads against the in-process fake service: how the thread count
// pays off when each answer takes a little while, and what the check of files
// already on disk costs.

#include "src/platform/download.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "src/platform/sha1.h"
#include "tests/fakes/fake_server.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 200;

struct Fixture {
  fenro::fakes::FakeServer server;
  fs::path root;
  std::vector<fenro::DownloadItem> items;

  explicit Fixture(std::chrono::milliseconds delay) {
    std::string pattern = (fs::temp_directory_path() / "fenro-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    server.set_answer_delay(delay);
    for (int i = 0; i < kFiles; ++i) {
      std::string path = "/objects/" + std::to_string(i);
      std::string body(16 * 1024, static_cast<char>('a' + i % 26));
      server.serve(path, body);
      // Kept beneath the root as the launch keeps its objects: one folder walked on the way.
      items.push_back({server.url(path), (root / "objects" / std::to_string(i)).string(),
                       fenro::sha1_hex(body), body.size(), std::nullopt, root.string()});
    }
  }
  ~Fixture() { fs::remove_all(root); }
};

void BM_FetchAll(benchmark::State& state) {
  Fixture fixture(std::chrono::milliseconds(2));
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(fixture.root / "objects");
    state.ResumeTiming();
    fenro::DownloadClient client;
    fenro::Status status =
        fenro::download_all(client, fixture.items, static_cast<std::uint32_t>(state.range(0)), nullptr);
    if (!status.ok()) state.SkipWithError(status.error().c_str());
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_FetchAll)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_CheckPresent(benchmark::State& state) {
  Fixture fixture(std::chrono::milliseconds(0));
  fenro::DownloadClient client;
  if (!fenro::download_all(client, fixture.items, 8, nullptr).ok()) state.SkipWithError("first fetch failed");
  for (auto _ : state) {
    fenro::Status status =
        fenro::download_all(client, fixture.items, static_cast<std::uint32_t>(state.range(0)), nullptr);
    if (!status.ok()) state.SkipWithError(status.error().c_str());
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_CheckPresent)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
