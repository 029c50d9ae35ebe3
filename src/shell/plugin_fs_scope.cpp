#include "src/shell/plugin_fs_scope.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "src/platform/io_error.h"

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

bool is_at_or_within(const fs::path& path, const fs::path& base) {
  return path == base || is_within(path, base);
}

// The names of `path` below `base` (which it is at or within; both folded).
std::vector<std::string> names_below(const fs::path& path, const fs::path& base) {
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b) ++p;
  std::vector<std::string> names;
  for (; p != path.end(); ++p) names.push_back(p->string());
  return names;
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
  if (text.substr(0, var.size()) == var)
    expanded = env.app_data_dir.string() + std::string(text.substr(var.size()));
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

// The folder of the allow entry that `path` (folded) matches: where its walk starts.
std::optional<fs::path> root_of(const PluginEnv& env, const fs::path& path) {
  for (const std::string& text : env.fs_allow) {
    auto entry = entry_of(env, text);
    if (entry && matches(*entry, path, false)) return folded(entry->base);
  }
  return std::nullopt;
}

// The text of the link open as `fd` (an O_PATH descriptor of the link itself).
std::optional<std::string> read_link(int fd) {
  std::string text(256, '\0');
  while (text.size() <= 65536) {
    ssize_t n = ::readlinkat(fd, "", text.data(), text.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return text;
    }
    text.resize(text.size() * 2);
  }
  return std::nullopt;
}

ScopedFd duplicate(const ScopedFd& fd) { return ScopedFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0)); }

fs::path joined(fs::path base, const std::vector<std::string>& names) {
  for (const std::string& name : names) base /= name;
  return base;
}

// Where the walk ends when it leads to nothing but `root`: the root's real folder by its own name.
std::optional<ScopedPath> root_itself(const fs::path& root, const fs::path& real_root) {
  if (!real_root.has_relative_path()) return std::nullopt;  // the system's root is no scope's folder
  ScopedPath target;
  target.dir = open_fd(real_root.parent_path(), O_PATH | O_DIRECTORY);
  target.name = real_root.filename().string();
  target.blocked = target.dir ? 0 : errno;
  target.path = root;
  return target;
}

// The target when the root itself does not exist: made below the nearest folder that does.
ScopedPath below_missing_root(const fs::path& root, const std::vector<std::string>& names) {
  ScopedPath target;
  target.path = joined(root, names);
  std::vector<std::string> missing(names.rbegin(), names.rend());
  fs::path base = root;
  for (;;) {
    if (!base.has_relative_path()) {
      target.blocked = ENOENT;
      break;
    }
    missing.push_back(base.filename().string());
    base = base.parent_path();
    target.dir = open_fd(base, O_PATH | O_DIRECTORY);
    if (target.dir) break;
    if (errno != ENOENT) {
      target.blocked = errno;
      break;
    }
  }
  std::reverse(missing.begin(), missing.end());
  target.name = missing.back();
  missing.pop_back();
  target.missing = std::move(missing);
  return target;
}

// Walks `names` from the folder `root` one name at a time, each opened without following it and
// each link followed by its text only while it stays beneath `root` (or `root`'s real path, for an
// absolute link).  Every place a link leads is handed to `allowed`.  nullopt when the walk leaves
// the root, meets a loop, or `allowed` refuses.
std::optional<ScopedPath> walk_beneath(const fs::path& root, const std::vector<std::string>& names,
                                       LastLink last, const std::function<bool(const fs::path&)>& allowed) {
  ScopedFd root_fd = open_fd(root, O_PATH | O_DIRECTORY);
  if (!root_fd) {
    if (errno != ENOENT) {
      ScopedPath blocked;
      blocked.name = names.empty() ? root.filename().string() : names.back();
      blocked.blocked = errno;
      blocked.path = joined(root, names);
      return blocked;
    }
    return below_missing_root(root, names);
  }
  std::error_code ec;
  fs::path real_root = fs::canonical(root, ec);
  if (ec) real_root = root;

  std::vector<ScopedFd> folders;  // folders[i] is the folder of the first i names of `at`
  folders.push_back(std::move(root_fd));
  std::vector<std::string> at;
  std::deque<std::string> pending;
  auto push_front = [&pending](const std::vector<std::string>& parts) {
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
      if (!part->empty() && *part != ".") pending.push_front(*part);
    }
  };
  push_front(names);
  std::optional<ScopedPath> kept;  // the link at the end itself, for LastLink::keep
  // A target found: the kept link instead when there is one (the place it leads was still checked).
  auto found = [&](ScopedPath target) -> std::optional<ScopedPath> {
    if (kept) return std::move(kept);
    return target;
  };
  auto here = [&](std::string name, int blocked) {
    ScopedPath target;
    target.dir = duplicate(folders.back());
    target.name = std::move(name);
    target.blocked = blocked;
    target.path = joined(root, at) / target.name;
    return target;
  };
  int links = 0;
  while (!pending.empty()) {
    std::string name = std::move(pending.front());
    pending.pop_front();
    if (name == "..") {
      if (at.empty()) return std::nullopt;
      at.pop_back();
      folders.pop_back();
      continue;
    }
    const bool is_last = pending.empty();
    ScopedFd opened = open_at(folders.back().get(), name, O_PATH | O_NOFOLLOW);
    struct stat info {};
    if (opened && ::fstat(opened.get(), &info) != 0) opened.reset();
    if (!opened) {
      const int error = errno;
      if (error != ENOENT || std::find(pending.begin(), pending.end(), "..") != pending.end()) {
        ScopedPath target = here(std::move(name), error);
        if (!allowed(target.path)) return std::nullopt;
        return found(std::move(target));
      }
      // Nothing below a missing name exists: the rest are folders to make and the target's name.
      ScopedPath target = here(std::move(name), 0);
      target.missing.assign(pending.begin(), pending.end());
      target.missing.insert(target.missing.begin(), target.name);
      target.path = joined(joined(root, at), target.missing);
      target.name = target.missing.back();
      target.missing.pop_back();
      if (!allowed(target.path)) return std::nullopt;
      return found(std::move(target));
    }
    if (S_ISLNK(info.st_mode)) {
      if (is_last && last == LastLink::keep && !kept) {
        kept = here(name, 0);
        if (!allowed(kept->path)) return std::nullopt;
      }
      if (++links > kMaxLinks) return std::nullopt;
      std::optional<std::string> text = read_link(opened.get());
      if (!text) return std::nullopt;
      const fs::path link(*text);
      if (link.is_absolute()) {
        const fs::path normal = folded(link);
        const fs::path* base = is_at_or_within(normal, root)        ? &root
                               : is_at_or_within(normal, real_root) ? &real_root
                                                                    : nullptr;
        if (base == nullptr) return std::nullopt;
        folders.resize(1);
        at.clear();
        push_front(names_below(normal, *base));
      } else {
        std::vector<std::string> parts;
        for (const fs::path& part : link) parts.push_back(part.string());
        push_front(parts);
      }
      continue;
    }
    if (!S_ISDIR(info.st_mode)) {
      ScopedPath target = here(std::move(name), is_last ? 0 : ENOTDIR);
      if (!allowed(target.path)) return std::nullopt;
      return found(std::move(target));
    }
    at.push_back(std::move(name));
    folders.push_back(std::move(opened));
  }
  // The walk ended at a folder.
  if (at.empty()) {
    if (!allowed(root)) return std::nullopt;
    std::optional<ScopedPath> target = root_itself(root, real_root);
    if (!target) return std::nullopt;
    return found(std::move(*target));
  }
  std::string name = std::move(at.back());
  at.pop_back();
  folders.pop_back();
  ScopedPath target = here(std::move(name), 0);
  if (!allowed(target.path)) return std::nullopt;
  return found(std::move(target));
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

std::string forbidden_path(std::string_view given) { return fmt::format("forbidden path: {}", given); }

Result<ScopedPath> resolve_in_scope(const PluginEnv& env, std::string_view given, LastLink last) {
  Error forbidden = err(forbidden_path(given));
  if (given.find('\0') != std::string_view::npos) return forbidden;
  const fs::path path(given);
  if (!path.is_absolute()) return forbidden;
  const fs::path normal = folded(path);
  if (!in_scope(env, normal, false)) return forbidden;
  // The path as the system would take it, links before "..": refused when that leaves the scope,
  // although the operation opens the folded form walked below.
  auto followed = follow_links(path);
  if (!followed || !in_scope(env, folded(*followed), true)) return forbidden;
  std::optional<fs::path> root = root_of(env, normal);
  if (!root) return forbidden;
  std::optional<ScopedPath> target =
      walk_beneath(*root, names_below(normal, *root), last,
                   [&](const fs::path& place) { return in_scope(env, place, false); });
  if (!target) return forbidden;
  return std::move(*target);
}

ScopedFd open_scoped(const ScopedPath& target, int flags, mode_t mode) {
  if (int error = target.way_error()) {
    errno = error;
    return ScopedFd();
  }
  return open_at(target.dir.get(), target.name, flags | O_NOFOLLOW, mode);
}

int stat_scoped(const ScopedPath& target, struct stat& info) {
  if (int error = target.way_error()) return error;
  return ::fstatat(target.dir.get(), target.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int make_missing_folders(ScopedPath& target) {
  if (target.blocked != 0) return target.blocked;
  while (!target.missing.empty()) {
    const std::string& name = target.missing.front();
    if (::mkdirat(target.dir.get(), name.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    ScopedFd next = open_at(target.dir.get(), name, O_PATH | O_NOFOLLOW);
    struct stat info {};
    if (!next || ::fstat(next.get(), &info) != 0) return errno;
    if (S_ISLNK(info.st_mode)) return ELOOP;
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    target.dir = std::move(next);
    target.missing.erase(target.missing.begin());
  }
  return 0;
}

fs::path path_through_descriptor(const ScopedPath& target) {
  return fs::path("/proc/self/fd") / std::to_string(target.dir.get()) / target.name;
}

Error scoped_failure(std::string_view what, std::string_view given, int errnum) {
  if (errnum == ELOOP) return err(forbidden_path(given));
  return err(fmt::format("{} {}: {}", what, given, io_error_text(errnum)));
}

}  // namespace fenro
