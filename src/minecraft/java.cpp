#include "src/minecraft/java.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "model/json.h"
#include "model/utf8.h"
#include "src/platform/log.h"
#include "src/platform/process.h"

namespace fenro {
namespace fs = std::filesystem;

namespace {

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// An unsigned 32-bit decimal number: digits only, one leading "+" allowed,
// nothing empty, no overflow.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_listed(const std::vector<DetectedJava>& list, const std::string& path) {
  return std::any_of(list.begin(), list.end(), [&](const DetectedJava& j) { return j.path == path; });
}

std::int64_t nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// stat(2) of the path through its links; absent when nothing is there.
std::optional<struct stat> stat_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

JavaProbeCache::FileStamp stamp_of(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

// Runs the probe; absent when it gave no answer (could not start, or was abandoned).
std::optional<JavaProbeCache::Answer> run_probe(const std::string& java_path,
                                                std::chrono::milliseconds timeout) {
  ProcessSpec spec;
  spec.argv = {java_path, "-version"};
  auto exit = run_process(spec, timeout);
  if (!exit) return std::nullopt;
  return JavaProbeCache::Answer{java_version_from_output(exit->stderr_head)};
}

// One candidate of a detection, in detection order.
struct Candidate {
  std::string text;  // the path as listed
  std::size_t file;  // its real file in the detection's list of them
};

// One real file that candidates lead to, with the version its probe found.
struct ProbedFile {
  JavaProbeCache::FileStamp stamp;
  std::string probe_path;  // the first candidate's name for it
  std::optional<std::string> version;
};

// Probes every file that `known` has no answer for, all at once (a few
// runtimes each take a good part of a second to start), and keeps the answers.
void probe_files(std::vector<ProbedFile>& files, const JavaSearch& search, JavaProbeCache& known) {
  std::vector<std::size_t> to_probe;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (auto answer = known.find(files[i].stamp)) {
      files[i].version = std::move(answer->version);
    } else {
      to_probe.push_back(i);
    }
  }
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t at = next++; at < to_probe.size(); at = next++) {
      ProbedFile& file = files[to_probe[at]];
      auto answer = run_probe(file.probe_path, search.probe_timeout);
      if (!answer) continue;
      file.version = answer->version;
      known.keep(file.stamp, std::move(*answer));
    }
  };
  // Each runtime is a process of its own: a machine's handful of them start
  // side by side, and an unusual collection a few at a time per core.
  const std::size_t workers =
      std::min<std::size_t>(to_probe.size(), std::max(4u, std::thread::hardware_concurrency()));
  std::vector<std::jthread> threads;
  for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work);
  work();
}

}  // namespace

std::optional<JavaProbeCache::Answer> JavaProbeCache::find(const FileStamp& file) const {
  std::lock_guard lock(mutex_);
  auto found = answers_.find({file.device, file.inode});
  if (found == answers_.end() || !(found->second.first == file)) return std::nullopt;
  return found->second.second;
}

void JavaProbeCache::keep(const FileStamp& file, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_[{file.device, file.inode}] = {file, std::move(answer)};
}

JavaSearch java_search_from_environment() {
  JavaSearch search;
  if (const char* home = std::getenv("JAVA_HOME"); home != nullptr && *home != '\0' && is_valid_utf8(home)) {
    search.java_home = home;
  }
  if (const char* path = std::getenv("PATH"); path != nullptr) search.search_path = path;
  return search;
}

std::optional<std::string> java_version_from_output(std::string_view error_output) {
  const std::string text = utf8_lossy(error_output);
  for (std::string_view line : split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find("version") == std::string_view::npos) continue;
    const std::size_t open = line.find('"');
    if (open == std::string_view::npos) continue;
    const std::size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos) continue;
    return std::string(line.substr(open + 1, close - open - 1));
  }
  return std::nullopt;
}

std::optional<std::string> probe_java_version(const std::string& java_path,
                                              std::chrono::milliseconds timeout) {
  auto answer = run_probe(java_path, timeout);
  if (!answer) return std::nullopt;
  return std::move(answer->version);
}

std::vector<DetectedJava> detect_java_installations(const JavaSearch& search, JavaProbeCache* known) {
  std::vector<Candidate> candidates;
  std::vector<ProbedFile> files;
  // Names that resolve to one file (links, a folder linked to another) share its probe.
  auto add = [&](const fs::path& path, const struct stat& info) {
    const JavaProbeCache::FileStamp stamp = stamp_of(info);
    std::size_t file = 0;
    while (file < files.size() &&
           !(files[file].stamp.device == stamp.device && files[file].stamp.inode == stamp.inode)) {
      ++file;
    }
    if (file == files.size()) files.push_back({stamp, path.native(), std::nullopt});
    candidates.push_back({path_text(path), file});
  };

  if (search.java_home && !search.java_home->empty()) {
    const fs::path candidate = fs::path(*search.java_home) / "bin" / search.program;
    if (auto info = stat_of(candidate)) add(candidate, *info);
  }

  for (const fs::path& folder : search.jvm_folders) {
    // Entries in the order the system lists them; nothing is sorted.
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const fs::path candidate = it->path() / "bin" / search.program;
      if (auto info = stat_of(candidate)) add(candidate, *info);
    }
  }

  for (std::string_view dir : split(search.search_path, search.path_separator)) {
    // An empty element would mean the current folder; a launcher should not
    // run whatever program happens to lie there.
    if (dir.empty()) continue;
    const fs::path candidate = fs::path(dir) / search.program;
    auto info = stat_of(candidate);
    if (!info || !S_ISREG(info->st_mode) || ::access(candidate.c_str(), X_OK) != 0) continue;
    add(candidate, *info);
  }

  JavaProbeCache this_call;
  probe_files(files, search, known ? *known : this_call);

  // The list as probing one candidate after another would have made it.
  std::vector<DetectedJava> found;
  for (const Candidate& candidate : candidates) {
    const std::optional<std::string>& version = files[candidate.file].version;
    if (!version || is_listed(found, candidate.text)) continue;
    found.push_back({candidate.text, *version});
  }
  return found;
}

std::uint32_t required_java_major(std::string_view game_version) {
  const auto parts = split(game_version, '.');
  if (parts.size() < 2 || parts[1].empty()) return 21;
  const auto minor = parse_u32(parts[1]);
  if (!minor) return 21;
  if (*minor < 17) return 8;
  if (*minor == 17) return 16;
  if (*minor > 20) return 21;
  if (*minor == 20 && parts.size() >= 3) {
    const auto patch = parse_u32(parts[2]);
    if (patch && *patch >= 5) return 21;
  }
  return 17;
}

std::uint32_t java_major_of(std::string_view version_text) {
  const auto parts = split(version_text, '.');
  const bool old_numbering = version_text.size() >= 2 && version_text.starts_with("1.");
  const std::string_view part = old_numbering ? parts[1] : parts[0];
  return parse_u32(part).value_or(0);
}

std::optional<std::string> pick_java_for_game_version(std::string_view game_version,
                                                      const std::vector<DetectedJava>& installations) {
  const std::uint32_t needed = required_java_major(game_version);
  for (const DetectedJava& java : installations) {
    const std::uint32_t major = java_major_of(java.version);
    if (major != 0 && major >= needed) return java.path;
  }
  return std::nullopt;
}

std::string java_list_debug_text(const std::vector<DetectedJava>& installations) {
  std::string out = "[";
  for (std::size_t i = 0; i < installations.size(); ++i) {
    if (i > 0) out += ", ";
    out += '(';
    out += json::debug_quoted(installations[i].path);
    out += ", ";
    out += json::debug_quoted(installations[i].version);
    out += ')';
  }
  out += ']';
  return out;
}

Result<std::string> choose_launch_java(const std::optional<std::string>& profile_java_path,
                                       std::string_view game_version, const JavaSearch& search,
                                       JavaProbeCache* known) {
  const auto log = logger("launch");
  if (profile_java_path) {
    log->info("[Launch] Using profile Java: {}", *profile_java_path);
    return *profile_java_path;
  }
  const std::vector<DetectedJava> installations = detect_java_installations(search, known);
  log->info("[Launch] Detected Java installations: {}", java_list_debug_text(installations));
  auto picked = pick_java_for_game_version(game_version, installations);
  if (!picked) return err(std::string(kNoCompatibleJavaError));
  log->info("[Launch] Selected Java for MC {}: {}", game_version, *picked);
  return std::move(*picked);
}

}  // namespace fenro
