#pragma once
// The page's file-system scope: which paths the fs operations (and the store and image files)
// may touch, and the one way they reach what they touch.
//
// A path is checked and then opened as the same thing: the check walks it from an open
// descriptor of the scope's root one name at a time (each name opened without following it, a
// link read from what was opened and followed only while it stays beneath the root) and hands
// the operation the folder it ended in, open, with the target's name there.  The operation then
// opens that name beneath that folder without following a link, so neither a link planted
// anywhere on the way, nor ".." folded over a link, nor a name swapped for a link between check
// and open leads outside.

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/result.h"
#include "src/platform/scoped_fd.h"
#include "src/shell/plugins.h"

namespace fenro {

// `path` (absolute) with every symbolic link that exists on the way followed and ".." parts folded
// in the order the system would; nullopt for a loop of links (more than 40).
std::optional<std::filesystem::path> follow_links(const std::filesystem::path& path);

// "forbidden path: {given}".
std::string forbidden_path(std::string_view given);

// Where a page's path leads, checked: the folder that holds the target, open as an O_PATH
// descriptor reached from the scope's root, and the target's name in it.
struct ScopedPath {
  ScopedFd dir;
  std::string name;  // one plain name: never "", "." or "..", no "/"
  // Folders between `dir` and `name` that do not exist yet, outermost first (make_missing_folders
  // makes them); while there are some, nothing below `dir` exists.
  std::vector<std::string> missing;
  // The errno the system gives on the way to the target (ENOTDIR for a file where a folder
  // should be, EACCES, ...), 0 when the way is clear.
  int blocked = 0;
  // Where the target is, beneath the scope's root as the scope names it (links followed): for
  // reports and to tell two paths to one file apart.
  std::filesystem::path path;

  // 0 when `dir` holds the target's folder; else the errno an operation on it gets (`blocked`,
  // or ENOENT while folders are missing).
  int way_error() const { return blocked != 0 ? blocked : !missing.empty() ? ENOENT : 0; }
};

// Whether a link at the path's end is followed (the target is where it leads) or kept (the target
// is the link itself, as lstat, remove, rename and mkdir take it; where it leads must still lie in
// the scope).
enum class LastLink { follow, keep };

// The page's path, when it lies in the scope of `env`: absolute; its folded form (".." parts
// folded) and its followed form (follow_links of the path as given) each match an allow entry and
// no deny entry; and the folded form, walked from the root of the allow entry it matches, stays
// beneath that root at every link (a link may name the root by its path or by its real path) and
// ends at a place that matches an allow entry and no deny entry.  Otherwise "forbidden path: {}"
// with `given` unchanged (also for a relative path, a NUL, or a loop of links).
Result<ScopedPath> resolve_in_scope(const PluginEnv& env, std::string_view given,
                                    LastLink last = LastLink::follow);

// openat of the target (O_NOFOLLOW and O_CLOEXEC added); on failure holds nothing and errno says
// why: way_error() when there is one, ELOOP when a link has taken the name since the check.
ScopedFd open_scoped(const ScopedPath& target, int flags, mode_t mode = 0);

// fstatat of the target without following a link; 0 or the errno.
int stat_scoped(const ScopedPath& target, struct stat& info);

// Makes the missing folders of `target` one by one, each beneath the last, and moves `dir` to the
// innermost; 0 or the errno (ELOOP when a link took a folder's name meanwhile; `blocked` as it is).
int make_missing_folders(ScopedPath& target);

// "/proc/self/fd/{dir}/{name}": the target as a path that the system looks up from the open folder,
// for the calls that take only paths (inotify, the atomic file writer).  Valid while `target` lives.
std::filesystem::path path_through_descriptor(const ScopedPath& target);

// The page's text of a failed operation on a scoped path: "{what} {given}: {system text}", or
// "forbidden path: {given}" for ELOOP (a link that took a checked name after the check is refused
// like any other link out of the scope).
Error scoped_failure(std::string_view what, std::string_view given, int errnum);

}  // namespace fenro
