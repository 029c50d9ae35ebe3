/*
 * Carries out the closing, opening, syncing and writing of descriptors over the POSIX calls.
 * Opens, syncs and writes go round again on EINTR, while a close is tried only once. The two write
 * functions share one loop and differ only in the call they hand to it.
 */
#include "src/platform/scoped_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace fenro {

void ScopedFd::reset(int fd) {
  // Resetting to the descriptor already held must not close it, or the object would keep a dead
  // number.
  if (fd_ >= 0 && fd_ != fd) {
    const int saved = errno;  // a failed open's errno stays readable after the reset
    ::close(fd_);
    errno = saved;
  }
  fd_ = fd;
}

int ScopedFd::close_checked() {
  if (fd_ < 0) return EBADF;
  // release() empties the object before close runs, so even a failed close is not repeated by the
  // destructor, which could hit a reused number.
  return ::close(release()) == 0 ? 0 : errno;
}

ScopedFd open_fd(const std::filesystem::path& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return ScopedFd(fd);
}

ScopedFd open_at(int dir, const std::string& name, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::openat(dir, name.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return ScopedFd(fd);
}

int fsync_fd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

namespace {

// `write_some` gets the unwritten rest and the count already written, and answers as write(2)
// does, with errno set on failure.
template <typename WriteSome>
int write_in_parts(std::string_view data, WriteSome write_some) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write_some(data.substr(done), done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

int write_all_fd(int fd, std::string_view data) {
  return write_in_parts(
      data, [fd](std::string_view rest, std::size_t) { return ::write(fd, rest.data(), rest.size()); });
}

int write_all_fd_at(int fd, std::string_view data, off_t at) {
  return write_in_parts(data, [fd, at](std::string_view rest, std::size_t done) {
    // pwrite leaves the position alone, so the offset must advance here: from 4096, after 1000
    // bytes, the next part goes to 5096.
    return ::pwrite(fd, rest.data(), rest.size(), at + static_cast<off_t>(done));
  });
}

}  // namespace fenro
