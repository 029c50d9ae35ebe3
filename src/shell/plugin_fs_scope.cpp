#include "src/shell/plugin_fs_scope.h"

#include <fmt/format.h>

#include <cerrno>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "src/platform/beneath.h"
#include "src/platform/io_error.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;

// One scope entry with "$APPDATA" replaced: the folder itself, or (ending "/**") anything below it.
struct Entry {
  fs::path base;
  bool below = false;
};

std::optional<Entry> entry_of(const PluginEnv& env, std::string_view text) {
  constexpr std::string_view var = "$APPDATA";
  Entry entry;
  if (text.size() >= 3 && text.substr(text.size() - 3) == "/**") {
    entry.below = true;
    text.remove_suffix(3);
  }
  std::string expanded(text);
  if (text.substr(0, var.size()) == var)
    expanded = env.app_data_dir.string() + std::string(text.substr(var.size()));
  entry.base = expanded;
  if (!entry.base.is_absolute()) return std::nullopt;
  return entry;
}

// Whether `path` (folded, or followed when `followed`) matches the entry.
bool matches(const Entry& entry, const fs::path& path, bool followed) {
  fs::path base = folded_path(entry.base);
  if (followed) {
    auto resolved = follow_links(base);
    if (!resolved) return false;
    base = *resolved;
  }
  return entry.below ? is_path_within(path, base) : path == base;
}

bool in_scope(const PluginEnv& env, const fs::path& path, bool followed) {
  auto any_match = [&](const std::vector<std::string>& entries) {
    for (const std::string& text : entries) {
      auto entry = entry_of(env, text);
      if (entry && matches(*entry, path, followed)) return true;
    }
    return false;
  };
  return any_match(env.fs_allow) && !any_match(env.fs_deny);
}

// The folder of the allow entry that `path` (folded) matches: where its walk starts.
std::optional<fs::path> root_of(const PluginEnv& env, const fs::path& path) {
  for (const std::string& text : env.fs_allow) {
    auto entry = entry_of(env, text);
    if (entry && matches(*entry, path, false)) return folded_path(entry->base);
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> follow_links(const fs::path& path) {
  const fs::path relative = path.relative_path();
  std::deque<fs::path> pending(relative.begin(), relative.end());
  fs::path result = path.root_path();
  int links = 0;
  bool missing = false;  // below a missing entry nothing can be a link
  while (!pending.empty()) {
    fs::path part = std::move(pending.front());
    pending.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      result = result.parent_path();
      continue;
    }
    fs::path next = result / part;
    if (!missing) {
      std::error_code ec;
      fs::file_status status = fs::symlink_status(next, ec);
      if (!ec && status.type() == fs::file_type::symlink) {
        if (++links > kMaxLinksFollowed) return std::nullopt;
        fs::path target = fs::read_symlink(next, ec);
        if (ec) return std::nullopt;
        if (target.is_absolute()) result = target.root_path();
        fs::path rest = target.relative_path();
        pending.insert(pending.begin(), rest.begin(), rest.end());
        continue;
      }
      if (ec || status.type() == fs::file_type::not_found) missing = true;
    }
    result = std::move(next);
  }
  return result;
}

std::string forbidden_path(std::string_view given) { return fmt::format("forbidden path: {}", given); }

Result<ScopedPath> resolve_in_scope(const PluginEnv& env, std::string_view given, LastLink last) {
  Error forbidden = err(forbidden_path(given));
  if (given.find('\0') != std::string_view::npos) return forbidden;
  const fs::path path(given);
  if (!path.is_absolute()) return forbidden;
  const fs::path normal = folded_path(path);
  if (!in_scope(env, normal, false)) return forbidden;
  // The path as the system would take it, links before "..": refused when that leaves the scope,
  // although the operation opens the folded form walked below.
  auto followed = follow_links(path);
  if (!followed || !in_scope(env, folded_path(*followed), true)) return forbidden;
  std::optional<fs::path> root = root_of(env, normal);
  if (!root) return forbidden;
  Result<ScopedPath> target =
      walk_beneath(*root, names_below(normal, *root), last,
                   [&](const fs::path& place) { return in_scope(env, place, false); });
  if (!target) return forbidden;
  return target;
}

ScopedFd open_scoped(const ScopedPath& target, int flags, mode_t mode) {
  return open_beneath(target, flags, mode);
}

int stat_scoped(const ScopedPath& target, struct stat& info) { return stat_beneath(target, info); }

Error scoped_failure(std::string_view what, std::string_view given, int errnum) {
  if (errnum == ELOOP) return err(forbidden_path(given));
  return err(fmt::format("{} {}: {}", what, given, io_error_text(errnum)));
}

}  // namespace fenro
