#include "src/platform/beneath.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

#include "src/platform/io_error.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;

// The text of the link open as `fd` (an O_PATH descriptor of the link itself); errno on failure.
std::optional<std::string> read_link_text(int fd) {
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
  errno = ENAMETOOLONG;
  return std::nullopt;
}

ScopedFd duplicate_fd(const ScopedFd& fd) { return ScopedFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0)); }

fs::path joined(fs::path base, const std::vector<std::string>& names) {
  for (const std::string& name : names) base /= name;
  return base;
}

// Where the walk ends when it leads to nothing but `root`: the root's real folder by its own name.
std::optional<BeneathPath> root_itself(const fs::path& root, const fs::path& real_root) {
  if (!real_root.has_relative_path()) return std::nullopt;  // the system's root is no walk's folder
  BeneathPath target;
  target.dir = open_fd(real_root.parent_path(), O_PATH | O_DIRECTORY);
  target.name = real_root.filename().string();
  target.blocked = target.dir ? 0 : errno;
  target.path = root;
  return target;
}

// The target when the root itself does not exist: made below the nearest folder that does.
BeneathPath below_missing_root(const fs::path& root, const std::vector<std::string>& names) {
  BeneathPath target;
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

// The walk of walk_beneath.  When it ends at a folder that exists and `reached` is given, that
// folder's own descriptor (the one the walk opened) goes there instead, so the caller need not
// open it again by name; the answer's `dir` is then empty, unless the folder is the root itself.
Result<BeneathPath> walk(const fs::path& root, const std::vector<std::string>& names, LastLink last,
                         const PlaceCheck& allowed, ScopedFd* reached) {
  auto refused_place = [](const fs::path& place) {
    return err(fmt::format("{} is not allowed", place.string()));
  };
  ScopedFd root_fd = open_fd(root, O_PATH | O_DIRECTORY);
  if (!root_fd) {
    if (errno != ENOENT) {
      BeneathPath blocked;
      blocked.name = names.empty() ? root.filename().string() : names.back();
      blocked.blocked = errno;
      blocked.path = joined(root, names);
      return blocked;
    }
    return below_missing_root(root, names);
  }
  // The root's real path, asked of the system only when a walk needs it (an absolute link text, or
  // the root itself as the target): a walk of a few names costs a few calls, not one per name of
  // the root's own path as well.
  std::optional<fs::path> real_root_found;
  auto real_root = [&]() -> const fs::path& {
    if (!real_root_found) {
      std::error_code ec;
      fs::path real = fs::canonical(root, ec);
      real_root_found = ec ? root : std::move(real);
    }
    return *real_root_found;
  };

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
  // The last link followed and its text: what a ".." that climbs out came with.
  std::optional<std::pair<fs::path, std::string>> followed;
  auto leads_out = [&](const fs::path& link, const std::string& text) {
    return err(fmt::format("{} leads outside {}: it is a link to {}", link.string(), root.string(), text));
  };
  std::optional<BeneathPath> kept;  // the link at the end itself, for LastLink::keep
  // A target found: the kept link instead when there is one (the place it leads was still checked).
  auto found = [&](BeneathPath target) -> Result<BeneathPath> {
    if (kept) return std::move(*kept);
    return target;
  };
  auto here = [&](std::string name, int blocked) {
    BeneathPath target;
    target.dir = duplicate_fd(folders.back());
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
      if (at.empty()) {
        if (followed) return leads_out(followed->first, followed->second);
        return err(fmt::format("{} leads outside {}", (root / "..").string(), root.string()));
      }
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
        BeneathPath target = here(std::move(name), error);
        if (allowed && !allowed(target.path)) return refused_place(target.path);
        return found(std::move(target));
      }
      // Nothing below a missing name exists: the rest are folders to make and the target's name.
      BeneathPath target = here(std::move(name), 0);
      target.missing.assign(pending.begin(), pending.end());
      target.missing.insert(target.missing.begin(), target.name);
      target.path = joined(joined(root, at), target.missing);
      target.name = target.missing.back();
      target.missing.pop_back();
      if (allowed && !allowed(target.path)) return refused_place(target.path);
      return found(std::move(target));
    }
    if (S_ISLNK(info.st_mode)) {
      const fs::path link = joined(root, at) / name;
      if (is_last && last == LastLink::keep && !kept) {
        kept = here(name, 0);
        if (allowed && !allowed(kept->path)) return refused_place(kept->path);
      }
      if (++links > kMaxLinksFollowed) return err(fmt::format("{}: too many levels of links", link.string()));
      std::optional<std::string> text = read_link_text(opened.get());
      if (!text) return err(fmt::format("{}: {}", link.string(), io_error_text(errno)));
      followed.emplace(link, *text);
      const fs::path target(*text);
      if (target.is_absolute()) {
        const fs::path normal = folded_path(target);
        const fs::path* base = is_path_at_or_within(normal, root)          ? &root
                               : is_path_at_or_within(normal, real_root()) ? &real_root()
                                                                           : nullptr;
        if (base == nullptr) return leads_out(link, *text);
        folders.resize(1);
        at.clear();
        push_front(names_below(normal, *base));
      } else {
        std::vector<std::string> parts;
        for (const fs::path& part : target) parts.push_back(part.string());
        push_front(parts);
      }
      continue;
    }
    if (!S_ISDIR(info.st_mode)) {
      BeneathPath target = here(std::move(name), is_last ? 0 : ENOTDIR);
      if (allowed && !allowed(target.path)) return refused_place(target.path);
      return found(std::move(target));
    }
    at.push_back(std::move(name));
    folders.push_back(std::move(opened));
  }
  // The walk ended at a folder.
  if (at.empty()) {
    if (allowed && !allowed(root)) return refused_place(root);
    std::optional<BeneathPath> target = root_itself(root, real_root());
    if (!target) return err(fmt::format("{} is not allowed", root.string()));
    if (reached != nullptr && !kept) *reached = std::move(folders.back());
    return found(std::move(*target));
  }
  ScopedFd folder = std::move(folders.back());
  std::string name = std::move(at.back());
  at.pop_back();
  folders.pop_back();
  if (reached != nullptr && !kept) {
    // The caller takes the folder itself: the one above it need not be held too.
    BeneathPath target;
    target.path = joined(root, at) / name;
    target.name = std::move(name);
    if (allowed && !allowed(target.path)) return refused_place(target.path);
    *reached = std::move(folder);
    return target;
  }
  BeneathPath target = here(std::move(name), 0);
  if (allowed && !allowed(target.path)) return refused_place(target.path);
  return found(std::move(target));
}

}  // namespace

fs::path folded_path(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (normal.has_relative_path() && normal.filename().empty()) normal = normal.parent_path();
  return normal;
}

bool is_path_within(const fs::path& path, const fs::path& base) {
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++p) {
    if (p == path.end() || *p != *b) return false;
  }
  return p != path.end();
}

bool is_path_at_or_within(const fs::path& path, const fs::path& base) {
  return path == base || is_path_within(path, base);
}

std::vector<std::string> names_below(const fs::path& path, const fs::path& base) {
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b) ++p;
  std::vector<std::string> names;
  for (; p != path.end(); ++p) names.push_back(p->string());
  return names;
}

Result<BeneathPath> walk_beneath(const fs::path& root, const std::vector<std::string>& names, LastLink last,
                                 const PlaceCheck& allowed) {
  return walk(root, names, last, allowed, nullptr);
}

ScopedFd open_beneath(const BeneathPath& target, int flags, mode_t mode) {
  if (int error = target.way_error()) {
    errno = error;
    return ScopedFd();
  }
  return open_at(target.dir.get(), target.name, flags | O_NOFOLLOW, mode);
}

int stat_beneath(const BeneathPath& target, struct stat& info) {
  if (int error = target.way_error()) return error;
  return ::fstatat(target.dir.get(), target.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int make_missing_folders(BeneathPath& target) {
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

fs::path path_through_descriptor(const BeneathPath& target) {
  return fs::path("/proc/self/fd") / std::to_string(target.dir.get()) / target.name;
}

namespace {

// make_folder_beneath, or find_folder_beneath when `make` is false.
Result<FolderBeneath> reach_folder(const fs::path& root, const std::vector<std::string>& names, bool make) {
  FolderBeneath folder;
  ScopedFd reached;
  Result<BeneathPath> way = walk(root, names, LastLink::follow, {}, &reached);
  if (!way) return std::move(way).take_error();
  folder.path = way->path;
  if (reached) {
    folder.fd = std::move(reached);
    return folder;
  }
  if (!make) {
    // Not a folder that exists: open_beneath tells what is in the way (ENOENT, ENOTDIR, ELOOP).
    folder.fd = open_beneath(*way, O_PATH | O_DIRECTORY);
    if (!folder.fd) folder.error = errno;
    return folder;
  }
  // Not there yet (or a file where it should be): made beneath the last folder that is.
  if (int error = make_missing_folders(*way)) {
    folder.error = error;
    return folder;
  }
  if (::mkdirat(way->dir.get(), way->name.c_str(), 0777) != 0 && errno != EEXIST) {
    folder.error = errno;
    return folder;
  }
  ScopedFd made = open_at(way->dir.get(), way->name, O_PATH | O_NOFOLLOW);
  struct stat info {};
  if (!made || ::fstat(made.get(), &info) != 0) {
    folder.error = errno;
  } else if (S_ISLNK(info.st_mode)) {
    folder.error = ELOOP;
  } else if (!S_ISDIR(info.st_mode)) {
    folder.error = ENOTDIR;
  } else {
    folder.fd = std::move(made);
  }
  return folder;
}

}  // namespace

Result<FolderBeneath> make_folder_beneath(const fs::path& root, const std::vector<std::string>& names) {
  return reach_folder(root, names, true);
}

Result<FolderBeneath> find_folder_beneath(const fs::path& root, const std::vector<std::string>& names) {
  return reach_folder(root, names, false);
}

}  // namespace fenro
