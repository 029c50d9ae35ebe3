#pragma once
// One owner of an open file descriptor.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace fenro {

// Closes its descriptor when it goes.  Move-only: a descriptor has one owner at a time.
class ScopedFd {
 public:
  ScopedFd() = default;
  explicit ScopedFd(int fd) : fd_(fd) {}
  ScopedFd(ScopedFd&& other) noexcept : fd_(other.release()) {}
  ScopedFd& operator=(ScopedFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  ~ScopedFd() { reset(); }

  // The descriptor, -1 when there is none.
  int get() const { return fd_; }
  bool is_valid() const { return fd_ >= 0; }
  explicit operator bool() const { return is_valid(); }

  // Gives the descriptor up without closing it; the caller owns it from now on.
  int release() { return std::exchange(fd_, -1); }

  // Closes the descriptor held (its close error is lost) and takes `fd`.
  void reset(int fd = -1);

  // Closes now and gives close's errno, 0 when it succeeded: a delayed write error (NFS, a full
  // quota) surfaces only there, so a writer must look at it.  Holds nothing afterwards.
  int close_checked();

 private:
  int fd_ = -1;
};

// open(2) with O_CLOEXEC added, retried when a signal interrupts it.  When it fails the result
// holds nothing and errno tells why.
ScopedFd open_fd(const std::filesystem::path& path, int flags, mode_t mode = 0);

// openat(2) of one name beneath the folder `dir`, likewise with O_CLOEXEC added and retried.
ScopedFd open_at(int dir, const std::string& name, int flags, mode_t mode = 0);

// fsync(2), retried when a signal interrupts it; 0 or the errno of the failure.
int fsync_fd(int fd);

// Writes all of `data` (short writes continued, interrupted ones retried), at the descriptor's
// position or, with `at`, from that offset on without moving it; 0 or the errno of the failure.
int write_all_fd(int fd, std::string_view data);
int write_all_fd_at(int fd, std::string_view data, off_t at);

}  // namespace fenro
