// Modpack import against `unzip -q` of the same archive, side by side in one run: one pack of
// 10,000 small override files and one of a few large ones, then a pack of one small file and the
// small-files pack again while another writer has a large amount of unwritten data pending on the
// same file system (the import makes what it wrote durable; that must not mean waiting for the
// other writer's data).  The archives are made here, with the launcher's own ZIP writer, in a
// temporary folder that is removed afterwards.  Prints the median time of each over a few rounds
// and the ratio import / unzip.
//
//   bench_import [--dirty-mib N]   (default 1024; 0 leaves the dirty-data rounds out)

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"
#include "src/core/backend.h"
#include "src/platform/credential_store.h"
#include "src/platform/zip/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr int kDirtyRounds = 3;
constexpr int kSmallFiles = 10000;
constexpr int kLargeFiles = 3;
constexpr std::size_t kLargeFileSize = 64u << 20;

// Text that compresses about as well as real configuration and resource files do.
class Words {
 public:
  std::string next(std::size_t size) {
    static const char* const kWords[] = {"block",    "render",          "distance", "true", "false", "0.75",
                                         "key.jump", "minecraft:stone", "shader",   "{",    "}",     "\n"};
    std::string out;
    out.reserve(size + 32);
    while (out.size() < size) {
      state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
      out += kWords[(state_ >> 33) % 12];
      out += (state_ >> 40) % 7 == 0 ? '\n' : ' ';
      if ((state_ >> 20) % 5 == 0) out += std::to_string((state_ >> 45) % 100000);
    }
    out.resize(size);
    return out;
  }
  std::size_t size_between(std::size_t low, std::size_t high) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return low + (state_ >> 33) % (high - low);
  }

 private:
  std::uint64_t state_ = 42;
};

struct Entry {
  std::string name;
  std::size_t size;
};

bool write_pack(const fs::path& path, const std::vector<Entry>& entries, Words& words) {
  auto writer = fenro::zip::ZipWriter::create(path);
  if (!writer) return false;
  fenro::zip::EntryOptions options;
  if (!writer->start_entry("modrinth.index.json", options)) return false;
  if (!writer->write(R"({"name":"Bench","dependencies":{"minecraft":"1.21.4"},"files":[]})")) return false;
  for (const Entry& entry : entries) {
    if (!writer->start_entry(entry.name, options)) return false;
    for (std::size_t left = entry.size; left > 0;) {
      const std::size_t chunk = std::min<std::size_t>(left, 1 << 20);
      if (!writer->write(words.next(chunk))) return false;
      left -= chunk;
    }
  }
  return writer->finish().ok();
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Imports the pack into a fresh data folder; the time of the import_mrpack call alone.
double time_import(const fs::path& pack, const fs::path& data_dir) {
  fenro::BackendOptions options;
  options.data_dir = data_dir;
  options.credentials = std::make_shared<fenro::MemoryCredentialStore>();
  fenro::Backend backend(std::move(options));
  const std::string args =
      fenro::json::to_compact(fenro::json::Value(fenro::json::Object{{"filePath", pack.string()}}));
  const auto start = Clock::now();
  fenro::CommandAnswer answer = backend.call("import_mrpack", args);
  const double took = seconds_since(start);
  if (!answer.ok) {
    std::fprintf(stderr, "import failed: %s\n", answer.text.c_str());
    std::exit(1);
  }
  return took;
}

double time_unzip(const fs::path& pack, const fs::path& target) {
  const std::string command = "unzip -q -o '" + pack.string() + "' -d '" + target.string() + "'";
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double took = seconds_since(start);
  if (status != 0) {
    std::fprintf(stderr, "unzip failed: %s\n", command.c_str());
    std::exit(1);
  }
  return took;
}

// Another program's writes: `mib` MiB put into the page cache of a file on the same file system and
// left unwritten.  Removing the file before it is written back drops its pages again.
class DirtyData {
 public:
  DirtyData(fs::path file, std::size_t mib) : file_(std::move(file)) {
    if (mib == 0) return;
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
      std::fprintf(stderr, "cannot write %s: %s\n", file_.c_str(), std::strerror(errno));
      std::exit(1);
    }
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (std::size_t i = 0; i < mib; ++i) {
      block[i % block.size()] ^= 1;  // no two blocks alike
      for (std::string_view left = block; !left.empty();) {
        const ssize_t n = ::write(fd, left.data(), left.size());
        if (n <= 0) {
          std::fprintf(stderr, "cannot write %s: %s\n", file_.c_str(), std::strerror(errno));
          std::exit(1);
        }
        left.remove_prefix(static_cast<std::size_t>(n));
      }
    }
    ::close(fd);
  }
  DirtyData(const DirtyData&) = delete;
  DirtyData& operator=(const DirtyData&) = delete;
  ~DirtyData() {
    std::error_code ignored;
    fs::remove(file_, ignored);
  }

 private:
  fs::path file_;
};

void compare(const char* label, const fs::path& pack, const fs::path& scratch, int rounds = kRounds,
             std::size_t dirty_mib = 0) {
  std::vector<double> imports, unzips;
  for (int round = 0; round < rounds; ++round) {
    const fs::path data_dir = scratch / ("data-" + std::to_string(round));
    const fs::path unzipped = scratch / ("unzip-" + std::to_string(round));
    // Alternating which goes first keeps the page cache from favouring one of them.
    for (int turn = 0; turn < 2; ++turn) {
      // Fresh unwritten data before each, so neither finds it already written back by the other.
      const DirtyData dirty(scratch / "unrelated-dirty-data", dirty_mib);
      if ((turn + round) % 2 == 0) {
        imports.push_back(time_import(pack, data_dir));
      } else {
        unzips.push_back(time_unzip(pack, unzipped));
      }
    }
    fs::remove_all(data_dir);
    fs::remove_all(unzipped);
  }
  const double import_s = median(imports), unzip_s = median(unzips);
  std::printf("%-34s import %8.1f ms   unzip -q %8.1f ms   ratio %.2f x unzip\n", label, import_s * 1000,
              unzip_s * 1000, import_s / unzip_s);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t dirty_mib = 1024;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--dirty-mib" && i + 1 < argc) {
      dirty_mib = std::strtoull(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: bench_import [--dirty-mib N]\n");
      return 2;
    }
  }
  if (std::system("command -v unzip >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "unzip is not installed\n");
    return 1;
  }
  std::string pattern = (fs::temp_directory_path() / "fenro-bench-import-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path scratch = pattern;

  Words words;
  std::vector<Entry> small;
  for (int i = 0; i < kSmallFiles; ++i) {
    small.push_back({"overrides/config/mod" + std::to_string(i % 100) + "/file" + std::to_string(i) + ".json",
                     words.size_between(100, 4000)});
  }
  std::vector<Entry> large;
  for (int i = 0; i < kLargeFiles; ++i) {
    large.push_back({"overrides/resourcepacks/pack" + std::to_string(i) + ".zip", kLargeFileSize});
  }
  const std::vector<Entry> one = {{"overrides/config/options.txt", 1000}};
  const fs::path small_pack = scratch / "small.mrpack", large_pack = scratch / "large.mrpack",
                 one_pack = scratch / "one.mrpack";
  if (!write_pack(small_pack, small, words) || !write_pack(large_pack, large, words) ||
      !write_pack(one_pack, one, words)) {
    std::fprintf(stderr, "cannot write the archives in %s\n", scratch.c_str());
    fs::remove_all(scratch);
    return 1;
  }
  std::printf("median of %d rounds; archives in %s\n", kRounds, scratch.c_str());
  compare("10000 small files (100 B - 4 KB)", small_pack, scratch);
  compare("3 large files (64 MiB each)", large_pack, scratch);
  if (dirty_mib > 0) {
    std::printf("with %zu MiB of another writer's unwritten data pending (median of %d rounds):\n", dirty_mib,
                kDirtyRounds);
    compare("1 small file (1 KB)", one_pack, scratch, kDirtyRounds, dirty_mib);
    compare("10000 small files (100 B - 4 KB)", small_pack, scratch, kDirtyRounds, dirty_mib);
  }
  fs::remove_all(scratch);
  return 0;
}
