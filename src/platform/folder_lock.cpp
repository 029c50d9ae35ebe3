#include "src/platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>

#include "src/platform/atomic_file.h"
#include "src/platform/io_error.h"

namespace fenro {

Result<std::optional<FolderLock>> lock_folder(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);  // a failure shows when the file is opened
  ScopedFd fd = open_fd(folder / std::string(kFolderLockName), O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
  if (!fd) return err(io_error_text(errno));
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<FolderLock>();
    if (errno != EINTR) return err(io_error_text(errno));
  }
  // Only to say who holds it: the lock itself is what decides.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd.get(), 0) == 0) (void)write_all_fd_at(fd.get(), pid, 0);
  return std::optional<FolderLock>(FolderLock(std::move(fd)));
}

int folder_lock_holder(const std::filesystem::path& folder) {
  auto text = read_file(folder / std::string(kFolderLockName));
  if (!text) return 0;
  int pid = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), pid);
  return error == std::errc() && pid > 0 && end != text->data() ? pid : 0;
}

}  // namespace fenro
