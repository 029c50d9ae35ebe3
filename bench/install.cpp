// A cold install of a game version of real proportions, and a second run with
// everything present, each timed against the plain tools doing the same work
// on the same cores:
//   (a) our install: manifest, version document, client, 60 libraries, the
//       asset index and 3,500 asset objects (about 400 MB), 8 transfers at once
//   (b) our install again, everything present: every file read and hashed
//   (c) curl --parallel --parallel-max 8 fetching the same files into the same layout
//   (d) openssl dgst -sha1 over the same files, through xargs -P 8
// and prints a/c and b/d (below 1: we are faster).  The fake services run in
// this process with a wide listen backlog; times are wall-clock times.
//
//   bench_install [threads]      (default 8)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bench_support.h"
#include "model/json.h"
#include "src/minecraft/assets.h"
#include "src/minecraft/libraries.h"
#include "src/minecraft/versions.h"
#include "src/platform/download.h"
#include "tests/fakes/fake_game_services.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using fenro::bench::run;
using fenro::fakes::FakeGameServices;

double seconds_of(const std::function<bool()>& work, bool& ok) {
  const auto start = Clock::now();
  ok = work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every file of one install: where it comes from and where it goes, relative to the data folder.
struct FileList {
  std::vector<std::pair<std::string, std::string>> files;  // url, relative path
  std::uint64_t bytes = 0;
};

// Our install, the stages a launch runs for the game files.
bool install(const fenro::Endpoints& endpoints, const fs::path& data, std::uint32_t threads) {
  auto version = fenro::fetch_game_version(endpoints, FakeGameServices::kBench);
  if (!version) return std::fprintf(stderr, "%s\n", version.error().c_str()), false;
  fenro::DownloadClient client(endpoints.limits);
  const fs::path version_dir = data / "versions" / std::string(FakeGameServices::kBench);
  const auto& download = version->downloads.client;
  fenro::Status status = fenro::download_file(client, download.url,
                                              version_dir / (std::string(FakeGameServices::kBench) + ".jar"),
                                              download.sha1, download.size);
  if (!status) return std::fprintf(stderr, "%s\n", status.error().c_str()), false;
  auto libraries =
      fenro::collect_library_downloads(*version, data / "libraries", endpoints.libraries, "linux");
  if (!libraries) return std::fprintf(stderr, "%s\n", libraries.error().c_str()), false;
  status = fenro::download_all(client, *libraries, threads, nullptr);
  if (!status) return std::fprintf(stderr, "%s\n", status.error().c_str()), false;
  auto index = fenro::install_assets(client, version->asset_index, data / "assets", endpoints.assets, threads,
                                     nullptr);
  if (!index) return std::fprintf(stderr, "%s\n", index.error().c_str()), false;
  return true;
}

// The same files, for curl: read from the documents the fake serves.
FileList file_list(FakeGameServices& fake, const fenro::Endpoints& endpoints, const fs::path& data) {
  FileList list;
  auto add = [&](const std::string& url, const fs::path& path) {
    list.files.emplace_back(url, fs::relative(path, data).string());
  };
  auto version = fenro::json::from_text<fenro::VersionJson>(
      *fake.content(fake.version_json_path(FakeGameServices::kBench)));
  if (!version) return list;
  add(version->downloads.client.url, data / "versions" / std::string(FakeGameServices::kBench) /
                                         (std::string(FakeGameServices::kBench) + ".jar"));
  const auto libraries =
      fenro::collect_library_downloads(*version, data / "libraries", endpoints.libraries, "linux");
  if (!libraries) return list;
  for (const auto& item : *libraries) add(item.url, item.path);
  add(version->asset_index.url, fenro::asset_index_file(data / "assets", version->asset_index.id).value());
  const std::string index_path = version->asset_index.url.substr(fake.base_url().size());
  const auto index = fenro::json::from_text<fenro::AssetIndexJson>(*fake.content(index_path));
  if (!index) return list;
  const auto objects = fenro::collect_asset_downloads(*index, data / "assets", endpoints.assets);
  if (!objects) return list;
  for (const auto& item : *objects) add(item.url, item.path);
  for (const auto& [url, path] : list.files)
    list.bytes += fake.content(url.substr(fake.base_url().size()))->size();
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t threads = argc > 1 ? static_cast<std::uint32_t>(std::atoi(argv[1])) : 8;
  if (threads < 1 || !run("command -v curl >/dev/null && command -v openssl >/dev/null")) {
    std::fprintf(stderr, "usage: bench_install [threads >= 1]; needs curl and openssl on PATH\n");
    return 2;
  }
  std::printf("building the fake version (about 400 MB)...\n");
  std::fflush(stdout);
  FakeGameServices fake(fenro::fakes::GameServicesOptions{.install_bench = true});
  const fenro::Endpoints endpoints = fake.endpoints();
  fenro::bench::TempDir temp("fenro-bench-install");
  const fs::path ours = temp.path / "ours";
  const fs::path theirs = temp.path / "curl";
  const FileList list = file_list(fake, endpoints, ours);
  std::printf("%zu files, %.1f MB, %u threads\n", list.files.size(), list.bytes / 1e6, threads);

  bool ok = false;
  fake.server().clear_log();
  const double a = seconds_of([&] { return install(endpoints, ours, threads); }, ok);
  if (!ok) return 1;
  const auto requests = fake.server().requests();
  std::set<std::string> distinct;
  std::size_t file_requests = 0;
  for (const auto& request : requests) {
    if (request.path == FakeGameServices::kManifestPath ||
        request.path == fake.version_json_path(FakeGameServices::kBench)) {
      continue;
    }
    ++file_requests;
    distinct.insert(request.path);
  }
  std::printf(
      "cold install: %zu requests for files (+%zu for the manifest and version document), %zu distinct "
      "files in the list: %s\n",
      file_requests, requests.size() - file_requests, list.files.size(),
      file_requests == list.files.size() && distinct.size() == list.files.size() ? "each file asked once"
                                                                                 : "MISMATCH");

  const double b = seconds_of([&] { return install(endpoints, ours, threads); }, ok);
  if (!ok) return 1;

  const fs::path config = temp.path / "curl.conf";
  {
    std::ofstream out(config);
    for (const auto& [url, path] : list.files) {
      out << "url = \"" << url << "\"\noutput = \"" << (theirs / path).string() << "\"\n";
    }
  }
  const double c = seconds_of(
      [&] {
        return run("curl --parallel --parallel-max " + std::to_string(threads) +
                   " --create-dirs --fail --no-progress-meter -K '" + config.string() + "'");
      },
      ok);
  if (!ok) return 1;
  const double d = seconds_of(
      [&] {
        return run("find '" + ours.string() + "' -type f -print0 | xargs -0 -P " + std::to_string(threads) +
                   " -n 64 openssl dgst -sha1 > /dev/null");
      },
      ok);
  if (!ok) return 1;

  const double mb = list.bytes / 1e6;
  std::printf("(a) cold install          %7.3f s  %7.1f MB/s\n", a, mb / a);
  std::printf("(b) everything present    %7.3f s  %7.1f MB/s\n", b, mb / b);
  std::printf("(c) curl --parallel       %7.3f s  %7.1f MB/s\n", c, mb / c);
  std::printf("(d) openssl dgst, xargs   %7.3f s  %7.1f MB/s\n", d, mb / d);
  std::printf("a/c = %.3f  (goal <= 1.1; our time / curl's, below 1 is faster)\n", a / c);
  std::printf("b/d = %.3f  (goal <= 1.0; our time / openssl's, below 1 is faster)\n", b / d);
  return 0;
}
