#include "src/minecraft/java.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include "model/json.h"
#include "src/minecraft/utf8_text.h"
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

}  // namespace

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
  ProcessSpec spec;
  spec.argv = {java_path, "-version"};
  auto exit = run_process(spec, timeout);
  if (!exit) return std::nullopt;
  return java_version_from_output(exit->stderr_head);
}

std::vector<DetectedJava> detect_java_installations(const JavaSearch& search) {
  std::vector<DetectedJava> found;
  std::error_code ec;

  if (search.java_home && !search.java_home->empty()) {
    const fs::path candidate = fs::path(*search.java_home) / "bin" / search.program;
    if (fs::exists(candidate, ec)) {
      if (auto version = probe_java_version(candidate.native(), search.probe_timeout)) {
        found.push_back({path_text(candidate), std::move(*version)});
      }
    }
  }

  for (const fs::path& folder : search.jvm_folders) {
    // Entries in the order the system lists them; nothing is sorted.
    std::vector<fs::path> entries;
    fs::directory_iterator it(folder, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      entries.push_back(it->path());
    }
    for (const fs::path& entry : entries) {
      const fs::path candidate = entry / "bin" / search.program;
      if (!fs::exists(candidate, ec)) continue;
      auto version = probe_java_version(candidate.native(), search.probe_timeout);
      if (!version) continue;
      std::string text = path_text(candidate);
      if (!is_listed(found, text)) found.push_back({std::move(text), std::move(*version)});
    }
  }

  for (std::string_view dir : split(search.search_path, search.path_separator)) {
    // An empty element would mean the current folder; a launcher should not
    // run whatever program happens to lie there.
    if (dir.empty()) continue;
    const fs::path candidate = fs::path(dir) / search.program;
    if (!fs::is_regular_file(candidate, ec) || ::access(candidate.c_str(), X_OK) != 0) continue;
    std::string text = path_text(candidate);
    if (is_listed(found, text)) continue;
    if (auto version = probe_java_version(candidate.native(), search.probe_timeout)) {
      found.push_back({std::move(text), std::move(*version)});
    }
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
                                       std::string_view game_version, const JavaSearch& search) {
  const auto log = logger("launch");
  if (profile_java_path) {
    log->info("[Launch] Using profile Java: {}", *profile_java_path);
    return *profile_java_path;
  }
  const std::vector<DetectedJava> installations = detect_java_installations(search);
  log->info("[Launch] Detected Java installations: {}", java_list_debug_text(installations));
  auto picked = pick_java_for_game_version(game_version, installations);
  if (!picked) return err(std::string(kNoCompatibleJavaError));
  log->info("[Launch] Selected Java for MC {}: {}", game_version, *picked);
  return std::move(*picked);
}

}  // namespace fenro
