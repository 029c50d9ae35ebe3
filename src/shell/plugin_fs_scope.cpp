#include "src/shell/plugin_fs_scope.h"

#include <deque>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace fenro {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;  // the system's own limit for one lookup

// Lexically normal, without a trailing separator ("/a/b/" -> "/a/b").
fs::path folded(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (normal.has_relative_path() && normal.filename().empty()) normal = normal.parent_path();
  return normal;
}

bool is_within(const fs::path& path, const fs::path& base) {
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++p) {
    if (p == path.end() || *p != *b) return false;
  }
  return p != path.end();
}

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
  if (text.substr(0, var.size()) == var) expanded = env.app_data_dir.string() + std::string(text.substr(var.size()));
  entry.base = expanded;
  if (!entry.base.is_absolute()) return std::nullopt;
  return entry;
}

// Whether `path` (folded, or followed when `followed`) matches the entry.
bool matches(const Entry& entry, const fs::path& path, bool followed) {
  fs::path base = folded(entry.base);
  if (followed) {
    auto resolved = follow_links(base);
    if (!resolved) return false;
    base = *resolved;
  }
  return entry.below ? is_within(path, base) : path == base;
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
        if (++links > kMaxLinks) return std::nullopt;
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

Result<fs::path> scoped_path(const PluginEnv& env, std::string_view given) {
  Error forbidden = err(fmt::format("forbidden path: {}", given));
  if (given.find('\0') != std::string_view::npos) return forbidden;
  fs::path path(given);
  if (!path.is_absolute()) return forbidden;
  fs::path normal = folded(path);
  if (!in_scope(env, normal, false)) return forbidden;
  auto followed = follow_links(path);
  if (!followed || !in_scope(env, folded(*followed), true)) return forbidden;
  return normal;
}

}  // namespace fenro
