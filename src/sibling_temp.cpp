#include "src/sibling_temp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "src/platform/ids.h"
#include "src/platform/io_error.h"

namespace fenro {

namespace {

int fsync_retry(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

std::filesystem::path folder_of(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

}  // namespace

Result<SiblingTemp> SiblingTemp::create(const std::filesystem::path& target, std::string_view tag) {
  const std::filesystem::path folder = folder_of(target);
  // A fixed-length name: the target's own name may already be as long as a name can be.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path path =
        folder / (".fenro-" + std::string(tag) + "-" + new_uuid_v4().substr(0, 8) + ".tmp");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return err(io_error_text(errno));
    }
    SiblingTemp temp(target, std::move(path), fd);
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0) {
      return err(io_error_text(errno));
    }
    return temp;
  }
  return err(io_error_text(EEXIST));
}

SiblingTemp::SiblingTemp(std::filesystem::path target, std::filesystem::path path, int fd)
    : target_(std::move(target)), path_(std::move(path)), fd_(fd) {}

SiblingTemp::SiblingTemp(SiblingTemp&& other) noexcept
    : target_(std::move(other.target_)),
      path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      committed_(std::exchange(other.committed_, true)) {}

SiblingTemp::~SiblingTemp() {
  close_fd();
  if (!committed_ && !path_.empty()) ::unlink(path_.c_str());
}

void SiblingTemp::close_fd() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

Status SiblingTemp::write(std::string_view bytes) {
  if (fd_ < 0) return err(io_error_text(EBADF));
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(io_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status SiblingTemp::commit() {
  if (committed_) return {};
  if (fd_ < 0) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return err(io_error_text(errno));
  }
  if (int e = fsync_retry(fd_)) return err(io_error_text(e));
  // A write error can surface only when the file is closed (NFS, quota).
  if (::close(std::exchange(fd_, -1)) != 0) return err(io_error_text(errno));
  if (::rename(path_.c_str(), target_.c_str()) != 0) return err(io_error_text(errno));
  committed_ = true;
  // Makes the rename itself survive a power loss; some file systems refuse fsync on a folder, and the
  // file is already in place, so a failure here is not reported.
  int folder = ::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    (void)fsync_retry(folder);
    ::close(folder);
  }
  return {};
}

}  // namespace fenro
