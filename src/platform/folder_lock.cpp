#include "src/platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "src/platform/io_error.h"
#include "src/platform/regular_file.h"

namespace fenro {

namespace {

const std::string kLockName(kFolderLockName);

// "<pid>\n" and no more: a holder's file of more bytes than this names no process.
constexpr std::uint64_t kMaxHolderBytes = 23;

// 0, EWOULDBLOCK while another holds it, or the errno of the failure.
int try_lock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// The lock file beneath `folder`, open for reading and writing, made when missing (`extra`:
// O_EXCL, to make it only).  Never waits on a FIFO, never follows a link.  Errors as lock_folder's;
// `stray` says whether the name holds something a holder puts its own file in place of.
Result<ScopedFd> open_lock_file(int folder, int extra, bool& stray) {
  ScopedFd file = open_at(folder, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | extra, 0644);
  if (!file) {
    const int error = errno;
    // A link (ELOOP), a folder, a socket (ENXIO), or a file this process may not write.
    stray = error == ELOOP || error == EISDIR || error == ENXIO || error == EACCES || error == EPERM;
    return err(io_error_text(error));
  }
  stray = !check_regular(file.get()).ok();
  if (stray) return err(kLockName + " is not a regular file");
  return file;
}

// Frees the lock file's name of a stray: a link goes (what it leads to stays untouched), so do a
// FIFO, a socket, another user's file and an empty folder; a folder with something in it stays.
bool remove_stray(int folder) {
  if (::unlinkat(folder, kLockName.c_str(), 0) == 0 || errno == ENOENT) return true;
  return errno == EISDIR && ::unlinkat(folder, kLockName.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

Result<std::optional<FolderLock>> lock_folder(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);  // a failure shows when the folder is opened
  ScopedFd dir = open_fd(folder, O_RDONLY | O_DIRECTORY);
  if (!dir) return err(io_error_text(errno));
  const int folder_lock = try_lock(dir.get());
  if (folder_lock == EWOULDBLOCK) return std::optional<FolderLock>();
  const bool guarded = folder_lock == 0;

  bool stray = false;
  Result<ScopedFd> file = open_lock_file(dir.get(), 0, stray);
  // Only the folder's holder touches the name, so two starts never replace each other's file.
  if (!file && stray && guarded && remove_stray(dir.get())) file = open_lock_file(dir.get(), O_EXCL, stray);
  if (!file) {
    if (!guarded) return err(file.error());
    return std::optional<FolderLock>(FolderLock(std::move(dir), ScopedFd()));
  }
  const int file_lock = try_lock(file->get());
  // Held by a launcher that locks the file alone (one on a file system that cannot lock a folder).
  if (file_lock == EWOULDBLOCK) return std::optional<FolderLock>();
  if (file_lock != 0 && !guarded) return err(io_error_text(file_lock));
  // Only to say who holds it: the locks themselves are what decide.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(file->get(), 0) == 0) (void)write_all_fd_at(file->get(), pid, 0);
  return std::optional<FolderLock>(FolderLock(std::move(dir), std::move(*file)));
}

int folder_lock_holder(const std::filesystem::path& folder) {
  const ScopedFd file = open_fd(folder / kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!file || !check_regular(file.get()).ok()) return 0;
  const Result<std::string> text = read_fd_within(file.get(), kMaxHolderBytes);
  if (!text || text->empty()) return 0;
  std::string_view digits(*text);
  if (digits.back() == '\n') digits.remove_suffix(1);
  int pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0) return 0;
  // Left by a process that has ended (one that could not take the file as its own): nobody's.
  if (::kill(pid, 0) != 0 && errno == ESRCH) return 0;
  return pid;
}

}  // namespace fenro
