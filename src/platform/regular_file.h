#pragma once
// Using a file that must be regular from a thread that must never wait for another program: an
// open of a FIFO waits for the other end, a read of a FIFO or a terminal waits for data, and a
// device such as /dev/zero never ends.  Such a file is opened with O_NONBLOCK, kept only when the
// descriptor turns out to be open on a regular file, and read within a bound.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "model/result.h"

namespace fenro {

// How messages name the kind of file whose type bits `mode` holds: "a regular file", "a folder",
// "a FIFO", "a character device", "a block device", "a socket", "a symbolic link", or "a file of
// an unknown kind".
std::string_view file_kind(mode_t mode);

// What a file that must be regular turned out to be when it was opened.
struct RegularCheck {
  int error = 0;     // the errno of a failed step (EISDIR for a folder)
  mode_t other = 0;  // else the type bits (S_IFIFO, S_IFCHR, ...) of what is there instead, 0 for none

  bool ok() const { return error == 0 && other == 0; }
};

// Checks what `fd` (opened with O_NONBLOCK, so that the open itself could not wait) is open on.  A
// regular file passes and gets O_NONBLOCK cleared again; a folder gives EISDIR; a FIFO, a device or a
// socket gives its type in `other`.
RegularCheck check_regular(int fd);

// The reason a check failed, as messages give it: io_error_text(error), or
// "not a regular file but {file_kind}" (e.g. "not a regular file but a FIFO").
std::string regular_check_text(const RegularCheck& check);

// Everything left to read from `fd` when that is at most `limit` bytes; "larger than {limit} bytes"
// when there is more (told from the file's size before anything is read when `fd` is a regular
// file), else io_error_text on failure.
Result<std::string> read_fd_within(int fd, std::uint64_t limit);

}  // namespace fenro
