#pragma once
// Reaching a place beneath a folder by names from outside, so that what is touched there is what
// was checked: the walk goes from an open descriptor of the folder (the root) one name at a time,
// each name opened without following it, and a link met on the way is read and followed by its
// text only while that stays beneath the root.  It hands the caller the folder it ended in, open,
// with the target's name there; the caller then acts on that name relative to the open folder
// (openat, linkat, renameat with O_NOFOLLOW where it opens), so neither a link planted anywhere on
// the way, nor ".." folded over a link, nor a name swapped for a link after the walk leads
// outside.  The root's own path is trusted: links in it are followed as the system follows them.

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/result.h"
#include "src/platform/scoped_fd.h"

namespace fenro {

// The most links one walk follows, the system's own limit for one lookup.
inline constexpr int kMaxLinksFollowed = 40;

// `path` lexically normal, without a trailing separator ("/a/b/" -> "/a/b").
std::filesystem::path folded_path(const std::filesystem::path& path);

// Whether `path` lies below `base` (strictly, or at it too), comparing whole names.
bool is_path_within(const std::filesystem::path& path, const std::filesystem::path& base);
bool is_path_at_or_within(const std::filesystem::path& path, const std::filesystem::path& base);

// The names of `path` below `base`, which it is at or within (both folded).
std::vector<std::string> names_below(const std::filesystem::path& path, const std::filesystem::path& base);

// Where a walk led: the folder that holds the target, open as an O_PATH descriptor reached from
// the root, and the target's name in it.
struct BeneathPath {
  ScopedFd dir;
  std::string name;  // one plain name: never "", "." or "..", no "/"
  // Folders between `dir` and `name` that do not exist yet, outermost first (make_missing_folders
  // makes them); while there are some, nothing below `dir` exists.
  std::vector<std::string> missing;
  // The errno the system gives on the way to the target (ENOTDIR for a file where a folder
  // should be, EACCES, ...), 0 when the way is clear.
  int blocked = 0;
  // Where the target is, beneath the root as the walk names it (links followed): for reports and
  // to tell two paths to one file apart.
  std::filesystem::path path;

  // 0 when `dir` holds the target's folder; else the errno an operation on it gets (`blocked`,
  // or ENOENT while folders are missing).
  int way_error() const { return blocked != 0 ? blocked : !missing.empty() ? ENOENT : 0; }
};

// Whether a link at the walk's end is followed (the target is where it leads) or kept (the target
// is the link itself, as lstat, remove, rename and mkdir take it; where it leads must still lie
// beneath the root).
enum class LastLink { follow, keep };

// Every place a walk reaches (the target, and where each link leads) is handed to this; a walk
// that reaches a place it refuses is refused.  Empty: every place beneath the root will do.
using PlaceCheck = std::function<bool(const std::filesystem::path&)>;

// Walks `names` (each one name, "." and "" passed over, ".." the folder above) from the folder
// `root` as the header says.  A root that does not exist yet is walked from the nearest folder
// above it that does, the rest of the way to be made.  Errors (the walk is refused):
//   "{link} leads outside {root}: it is a link to {text}"   a link whose text, or a ".." it brings,
//                                                           leads out of the root (an absolute text
//                                                           may name the root by its path or by its
//                                                           real path)
//   "{path} leads outside {root}"                          a ".." of `names` itself climbs out
//   "{link}: too many levels of links"                     more than kMaxLinksFollowed links
//   "{link}: {system error text}"                          a link that cannot be read
//   "{place} is not allowed"                               `allowed` refused a place
// where {link} and {path} name the place beneath the root as the walk reached it.
Result<BeneathPath> walk_beneath(const std::filesystem::path& root, const std::vector<std::string>& names,
                                 LastLink last = LastLink::follow, const PlaceCheck& allowed = {});

// openat of the target (O_NOFOLLOW and O_CLOEXEC added); on failure holds nothing and errno says
// why: way_error() when there is one, ELOOP when a link has taken the name since the walk.
ScopedFd open_beneath(const BeneathPath& target, int flags, mode_t mode = 0);

// fstatat of the target without following a link; 0 or the errno.
int stat_beneath(const BeneathPath& target, struct stat& info);

// Makes the missing folders of `target` one by one, each beneath the last, and moves `dir` to the
// innermost; 0 or the errno (ELOOP when a link took a folder's name meanwhile; `blocked` as it is).
int make_missing_folders(BeneathPath& target);

// "/proc/self/fd/{dir}/{name}": the target as a path that the system looks up from the open folder,
// for the calls that take only paths (inotify, the atomic file writer).  Valid while `target` lives.
std::filesystem::path path_through_descriptor(const BeneathPath& target);

// The folder root/names, reached as walk_beneath reaches it (its last link followed), with the
// folders missing on the way made, each beneath the last.
struct FolderBeneath {
  ScopedFd fd;    // the folder, open O_PATH | O_DIRECTORY; empty when `error` is set
  int error = 0;  // the errno of the way: ENOTDIR for a file where a folder should be, EACCES, ...,
                  // ELOOP when a link took the name of a folder just made
  std::filesystem::path path;  // where the folder is, beneath the root as the walk names it
};
// Errors: those of walk_beneath (the walk is refused; nothing was made).
Result<FolderBeneath> make_folder_beneath(const std::filesystem::path& root,
                                          const std::vector<std::string>& names);
// The same without making anything: `error` is ENOENT when the folder, or one on the way, is
// missing.  Errors: those of walk_beneath.
Result<FolderBeneath> find_folder_beneath(const std::filesystem::path& root,
                                          const std::vector<std::string>& names);

}  // namespace fenro
