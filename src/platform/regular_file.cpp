/*
 * Examines an already open descriptor and reads it within a byte limit. check_regular sorts what
 * it finds into a pass, an errno or foreign type bits, and regular_check_text words a failure,
 * with file_kind naming the type. Both checks use fstat on the descriptor, so replacing the path
 * after the open cannot change the answer. The descriptor stays the caller's and is not closed
 * here.
 */
#include "src/platform/regular_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "src/platform/io_error.h"

namespace fenro {

std::string_view file_kind(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG:
      return "a regular file";
    case S_IFDIR:
      return "a folder";
    case S_IFIFO:
      return "a FIFO";
    case S_IFCHR:
      return "a character device";
    case S_IFBLK:
      return "a block device";
    case S_IFSOCK:
      return "a socket";
    case S_IFLNK:
      return "a symbolic link";
    default:
      return "a file of an unknown kind";
  }
}

RegularCheck check_regular(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return {errno, 0};
  if (S_ISDIR(info.st_mode)) return {EISDIR, 0};
  if (!S_ISREG(info.st_mode)) return {0, static_cast<mode_t>(info.st_mode & S_IFMT)};
  // The current flags are fetched first because F_SETFL replaces the whole set: append mode, for
  // one, must survive the clearing of O_NONBLOCK.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return {errno, 0};
  return {};
}

std::string regular_check_text(const RegularCheck& check) {
  if (check.other != 0) return fmt::format("not a regular file but {}", file_kind(check.other));
  return io_error_text(check.error);
}

Result<std::string> read_fd_within(int fd, std::uint64_t limit) {
  auto too_large = [limit] { return err(fmt::format("larger than {} bytes", limit)); };
  std::string out;
  struct stat info {};
  // The size only allows an early refusal and one allocation. A file can grow after fstat, so the
  // loop below enforces the limit again.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    if (static_cast<std::uint64_t>(info.st_size) > limit) return too_large();
    out.reserve(static_cast<std::size_t>(info.st_size));
  }
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    // One byte past the limit tells a file of exactly `limit` bytes from a larger one.
    const std::uint64_t room = limit + 1 - out.size();
    // With a limit of 100 and 100 bytes held, room is 1: a read of 0 ends in success, a read of 1
    // makes 101 and is refused.
    ssize_t n =
        ::read(fd, buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), room)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(io_error_text(errno));
    }
    if (n == 0) break;
    out.append(buffer.data(), static_cast<std::size_t>(n));
    if (out.size() > limit) return too_large();
  }
  return out;
}

}  // namespace fenro
