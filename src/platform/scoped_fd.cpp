#include "src/platform/scoped_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace fenro {

void ScopedFd::reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) {
    const int saved = errno;  // a failed open's errno stays readable after the reset
    ::close(fd_);
    errno = saved;
  }
  fd_ = fd;
}

int ScopedFd::close_checked() {
  if (fd_ < 0) return EBADF;
  return ::close(release()) == 0 ? 0 : errno;
}

ScopedFd open_fd(const std::filesystem::path& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return ScopedFd(fd);
}

int fsync_fd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace fenro
