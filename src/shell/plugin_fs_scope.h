#pragma once
// The page's file-system scope: which paths the fs operations (and the store and image files)
// may touch, and the one way they reach what they touch.
//
// A path is checked and then opened as the same thing: the check walks it (walk_beneath) from an
// open descriptor of the scope's root one name at a time (each name opened without following it, a
// link read from what was opened and followed only while it stays beneath the root) and hands
// the operation the folder it ended in, open, with the target's name there.  The operation then
// opens that name beneath that folder without following a link, so neither a link planted
// anywhere on the way, nor ".." folded over a link, nor a name swapped for a link between check
// and open leads outside.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/result.h"
#include "src/platform/beneath.h"
#include "src/platform/scoped_fd.h"
#include "src/shell/plugins.h"

namespace fenro {

// `path` (absolute) with every symbolic link that exists on the way followed and ".." parts folded
// in the order the system would; nullopt for a loop of links (more than 40).
std::optional<std::filesystem::path> follow_links(const std::filesystem::path& path);

// "forbidden path: {given}".
std::string forbidden_path(std::string_view given);

// Where a page's path leads, checked: the folder that holds the target, open as an O_PATH
// descriptor reached from the scope's root, and the target's name in it (beneath.h).
using ScopedPath = BeneathPath;

// The page's path, when it lies in the scope of `env`: absolute; its folded form (".." parts
// folded) and its followed form (follow_links of the path as given) each match an allow entry and
// no deny entry; and the folded form, walked from the root of the allow entry it matches, stays
// beneath that root at every link (a link may name the root by its path or by its real path) and
// ends at a place that matches an allow entry and no deny entry.  Otherwise "forbidden path: {}"
// with `given` unchanged (also for a relative path, a NUL, or a loop of links).
Result<ScopedPath> resolve_in_scope(const PluginEnv& env, std::string_view given,
                                    LastLink last = LastLink::follow);

// open_beneath and stat_beneath of the target.  make_missing_folders and path_through_descriptor
// (beneath.h) take a ScopedPath too.
ScopedFd open_scoped(const ScopedPath& target, int flags, mode_t mode = 0);
int stat_scoped(const ScopedPath& target, struct stat& info);

// The page's text of a failed operation on a scoped path: "{what} {given}: {system text}", or
// "forbidden path: {given}" for ELOOP (a link that took a checked name after the check is refused
// like any other link out of the scope).
Error scoped_failure(std::string_view what, std::string_view given, int errnum);

}  // namespace fenro
