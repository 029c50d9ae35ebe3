#pragma once
// The one way the fs, store and image operations open and read a page's file.  They run on the
// window's thread, so nothing they open may make it wait: a FIFO, a device or a socket put in the
// scope is refused, never opened for reading or writing, and a read takes at most
// kMaxPageReadBytes.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "model/result.h"
#include "src/platform/regular_file.h"
#include "src/platform/scoped_fd.h"
#include "src/shell/plugin_fs_scope.h"

namespace fenro {

// A page's file opened as a regular file, or why not.
struct PageFile {
  ScopedFd fd;           // holds nothing when the open was refused
  RegularCheck refusal;  // why, when `fd` holds nothing
};

// Opens the target as open_scoped does, with O_NONBLOCK while opening so that a FIFO cannot hold the
// open, and keeps it only when it is a regular file (O_NONBLOCK then cleared).  A folder is refused
// with EISDIR; a FIFO, a device or a socket with its type, also when the open itself failed on it
// (a write-only open of a FIFO that nobody reads); ELOOP as open_scoped gives it.
PageFile open_page_file(const ScopedPath& target, int flags, mode_t mode = 0);

// "{what} {given}: {regular_check_text}" (e.g. "failed to read file /d/p: not a regular file but a
// FIFO", "...: Is a directory (os error 21)"), or "forbidden path: {given}" for ELOOP.
Error page_file_failure(std::string_view what, std::string_view given, const RegularCheck& refusal);

// The whole page's file open as `fd`, at most kMaxPageReadBytes: "larger than 16777216 bytes" when
// it holds more, else io_error_text on failure.
Result<std::string> read_page_file(int fd);

}  // namespace fenro
