// fs watch/unwatch: an inotify watcher per watch, on a thread of its own, reporting through the
// shell's event channel. Closing the resource stops the thread.

#include "src/shell/plugin_fs_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "model/result_macros.h"
#include "model/utf8.h"
#include "src/platform/io_error.h"
#include "src/platform/scoped_fd.h"
#include "src/shell/plugin_fs_scope.h"
#include "src/shell/plugin_operations.h"
#include "src/shell/plugin_state.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;

// Watches are added through "/proc/self/fd/N" of what the scope opened, so the last step of that
// lookup (the descriptor's own link) must be followed: no IN_DONT_FOLLOW.
constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_DELETE_SELF | IN_MOVE_SELF;

std::string_view kind_of(std::uint32_t mask) {
  if (mask & IN_CREATE) return "create";
  if (mask & (IN_DELETE | IN_DELETE_SELF)) return "remove";
  if (mask & IN_MODIFY) return "modify";
  if (mask & IN_ATTRIB) return "attributes";
  if (mask & IN_MOVED_FROM) return "rename-from";
  if (mask & (IN_MOVED_TO | IN_MOVE_SELF)) return "rename-to";
  return "other";
}

bool at_or_below(const fs::path& path, const fs::path& base) {
  return std::mismatch(base.begin(), base.end(), path.begin(), path.end()).first == base.end();
}

// Opens the target as an O_PATH descriptor; a link there now (put there since the check) is ELOOP.
ScopedFd open_watched(const ScopedPath& target) {
  ScopedFd fd = open_scoped(target, O_PATH);
  struct stat info {};
  if (fd && ::fstat(fd.get(), &info) == 0 && S_ISLNK(info.st_mode)) {
    fd.reset();
    errno = ELOOP;
  }
  return fd;
}

class Watcher : public PluginResource {
 public:
  // `scope` checks the folders made later inside a recursive watch, as the page's paths are.
  Watcher(ScopedFd inotify, ScopedFd wake, EventSink events, PluginEnv scope)
      : inotify_(std::move(inotify)),
        wake_(std::move(wake)),
        events_(std::move(events)),
        scope_(std::move(scope)) {}

  ~Watcher() override {
    if (thread_.joinable()) {
      std::uint64_t one = 1;
      (void)!::write(wake_.get(), &one, sizeof one);
      thread_.join();
    }
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Watches the target, and with `recursive` every folder below it (reached one name at a time,
  // never through a link); 0 or the errno.  A `root` is one of the page's own paths: the watch ends
  // when it leaves its place.
  int add(const ScopedPath& target, bool recursive, bool root) {
    ScopedFd fd = open_watched(target);
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0) return errno;
    if (int e = add_one(fd.get(), info, target.path, root)) return e;
    if (!recursive || !S_ISDIR(info.st_mode)) return 0;
    recursive_.push_back(target.path);
    add_below(fd.get(), target.path);
    return 0;
  }

  void start(std::uint32_t rid) {
    rid_ = rid;
    thread_ = std::thread([this] { run(); });
  }

 private:
  // What a watch descriptor watches: the file or folder that was at `path` when it was added.
  struct Watched {
    fs::path path;
    dev_t device = 0;
    ino_t inode = 0;
    bool root = false;
  };

  int add_one(int fd, const struct stat& info, const fs::path& path, bool root) {
    const std::string through = "/proc/self/fd/" + std::to_string(fd);
    int wd = ::inotify_add_watch(inotify_.get(), through.c_str(), kMask);
    if (wd < 0) return errno;
    Watched& watched = folders_[wd];  // the same folder again (moved inside the watch) keeps its wd
    watched.path = path;
    watched.device = info.st_dev;
    watched.inode = info.st_ino;
    watched.root = watched.root || root;
    return 0;
  }

  // Whether the watched path still leads, inside the scope, to what was watched there.
  bool in_place(const Watched& watched) const {
    auto target = resolve_in_scope(scope_, watched.path.string(), LastLink::keep);
    if (!target) return false;
    ScopedFd fd = open_scoped(*target, O_PATH);
    struct stat info {};
    return fd && ::fstat(fd.get(), &info) == 0 && info.st_dev == watched.device &&
           info.st_ino == watched.inode;
  }

  // Stops watching the folders at and below `path` that are no longer where they were watched
  // (moved out of the watch with a folder that left): their changes would be told under paths
  // that no longer name them.
  void drop_gone(const fs::path& path) {
    for (auto it = folders_.begin(); it != folders_.end();) {
      if (at_or_below(it->second.path, path) && !in_place(it->second)) {
        ::inotify_rm_watch(inotify_.get(), it->first);
        it = folders_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // A root (one of the page's paths) that is no longer in place, if any.
  const Watched* root_gone() const {
    for (const auto& [wd, watched] : folders_) {
      if (watched.root && !in_place(watched)) return &watched;
    }
    return nullptr;
  }

  // Every folder below the folder open as `folder` (an O_PATH descriptor), known as `path`.
  void add_below(int folder, const fs::path& path) {
    ScopedFd listing_fd = open_at(folder, ".", O_RDONLY | O_DIRECTORY);
    DIR* listing = listing_fd ? ::fdopendir(listing_fd.get()) : nullptr;
    if (listing == nullptr) return;
    (void)listing_fd.release();
    std::vector<std::string> names;
    while (const dirent* item = ::readdir(listing)) {
      const std::string_view name = item->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    for (const std::string& name : names) {
      ScopedFd child = open_at(folder, name, O_PATH | O_NOFOLLOW);
      struct stat info {};
      if (!child || ::fstat(child.get(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
      if (add_one(child.get(), info, path / name, false) == 0) add_below(child.get(), path / name);
    }
  }

  bool below_recursive(const fs::path& path) const {
    return std::any_of(recursive_.begin(), recursive_.end(),
                       [&](const fs::path& root) { return at_or_below(path, root); });
  }

  void report(std::string_view kind, const fs::path& path) {
    json::Object payload;
    payload["rid"] = std::uint64_t{rid_};
    payload["kind"] = kind;
    std::string text = path.string();
    payload["path"] = is_valid_utf8(text) ? text : utf8_lossy(text);
    emit_event(events_, kFsWatchEvent, json::to_compact(json::Value(std::move(payload))));
  }

  void run() {
    alignas(inotify_event) std::array<char, 16384> buffer;
    std::array<pollfd, 2> fds = {{{inotify_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}}};
    while (true) {
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      ssize_t n = ::read(inotify_.get(), buffer.data(), buffer.size());
      if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return;
      }
      // Every change read happened before this check.  A page's path that no longer leads to what
      // it watched (moved, replaced, deleted, or a folder above it moved) may have had changes
      // made outside the scope told under its name: the watch ends before any of them is told.
      if (const Watched* gone = root_gone()) return end(gone->path);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->mask & IN_Q_OVERFLOW) {
          report("overflow", fs::path());
          continue;
        }
        auto folder = folders_.find(event->wd);
        if (folder == folders_.end()) continue;
        const Watched& watched = folder->second;
        fs::path path = event->len > 0 ? watched.path / event->name : watched.path;
        if (event->mask & IN_IGNORED) {
          if (watched.root) return end(watched.path);  // the system stopped watching it
          folders_.erase(folder);
          continue;
        }
        // A folder below a root that was moved away or deleted: its parent's event told the page,
        // and its own changes are no longer told.
        if ((event->mask & (IN_MOVE_SELF | IN_DELETE_SELF)) && !watched.root && !in_place(watched)) {
          drop_gone(fs::path(watched.path));
          continue;
        }
        // Folders made later inside a recursive watch are watched too, once the scope lets them.
        if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && (event->mask & IN_ISDIR) && below_recursive(path)) {
          if (auto target = resolve_in_scope(scope_, path.string(), LastLink::keep))
            add(*target, true, false);
        }
        report(kind_of(event->mask), path);
      }
    }
  }

  // Tells the page the watch has ended and lets the system's watches go; the thread then returns.
  void end(const fs::path& path) {
    report("ended", path);
    inotify_.reset();
  }

  ScopedFd inotify_;
  ScopedFd wake_;
  EventSink events_;
  PluginEnv scope_;
  std::uint32_t rid_ = 0;
  std::map<int, Watched> folders_;  // the watcher thread's alone once it runs
  std::vector<fs::path> recursive_;
  std::thread thread_;
};

constexpr std::string_view kWatcherKind = "a watcher";

Result<std::string> watch(const PluginEnv& env, const PluginCall& call) {
  ASSIGN_OR_RETURN(auto paths, read_arg<std::vector<std::string>>(call, "paths"));
  ASSIGN_OR_RETURN(auto recursive, read_option(call, "recursive", false));
  std::vector<std::pair<std::string, ScopedPath>> scoped;
  for (const std::string& given : paths) {
    ASSIGN_OR_RETURN(auto path, resolve_in_scope(env, given));
    scoped.emplace_back(given, std::move(path));
  }
  if (!env.events) return err("file watching needs the shell's event channel, and this window has none");

  ScopedFd inotify(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!inotify) return err(fmt::format("failed to watch: {}", io_error_text(errno)));
  ScopedFd wake(::eventfd(0, EFD_CLOEXEC));
  if (!wake) return err(fmt::format("failed to watch: {}", io_error_text(errno)));
  // The watcher keeps the scope's rules only: the page's resources (which hold the watcher) stay out.
  PluginEnv scope;
  scope.app_data_dir = env.app_data_dir;
  scope.fs_allow = env.fs_allow;
  scope.fs_deny = env.fs_deny;
  scope.state = nullptr;
  auto watcher = std::make_shared<Watcher>(std::move(inotify), std::move(wake), env.events, std::move(scope));
  for (const auto& [given, path] : scoped) {
    if (int e = watcher->add(path, recursive, true)) {
      if (e == ELOOP) return err(forbidden_path(given));
      return err(fmt::format("failed to watch {}: {}", given, io_error_text(e)));
    }
  }
  auto rid = env.state->add(watcher);
  watcher->start(rid);
  return answer_value(std::uint64_t{rid});
}

Result<std::string> unwatch(const PluginEnv& env, const PluginCall& call) {
  ASSIGN_OR_RETURN(auto rid, read_rid(call));
  ASSIGN_OR_RETURN(auto watcher, env.state->get<Watcher>(rid, kWatcherKind));
  watcher.reset();  // the table holds the last reference; closing it stops the thread
  RETURN_IF_ERROR(env.state->close(rid));
  return answer_value(nullptr);
}

}  // namespace

void add_fs_watch_operations(OperationTable& table, const PluginEnv& env) {
  add_env_operations(table, env, "fs", {{"watch", watch}, {"unwatch", unwatch}});
}

}  // namespace fenro
