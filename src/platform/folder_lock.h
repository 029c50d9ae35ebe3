#pragma once
// One launcher per data folder: advisory locks (flock) held while its FolderLock lives.  The system
// lets go of them when the process ends, however it ends (a crash, a kill -9), so a lock is never left
// behind; a child process (the game) does not inherit them.
//
// What guards is the lock on the data folder itself: no file in it, of whatever kind, can keep a
// start from taking that lock or let two starts take it.  The lock file "launcher.lock" in the folder
// is locked too (by the folder's holder only) and says which process holds the folder.  A holder
// that finds something it can neither lock nor write under that name (a link, a FIFO, a socket, an
// empty folder, another user's file) puts a lock file of its own in its place: a link is removed,
// never followed, so nothing outside the folder is locked, changed or created through it; a folder
// with something in it stays as it is.  Where the file system cannot lock a folder (NFS locks only
// what is open for writing), the lock file alone guards.

#include <filesystem>
#include <optional>
#include <string_view>

#include "model/result.h"
#include "src/platform/scoped_fd.h"

namespace fenro {

// The lock file's name in the folder.
inline constexpr std::string_view kFolderLockName = "launcher.lock";

class FolderLock {
 public:
  FolderLock(ScopedFd folder, ScopedFd file) : folder_(std::move(folder)), file_(std::move(file)) {}

 private:
  ScopedFd folder_;
  ScopedFd file_;
};

// Takes the folder's locks, creating the folder and the lock file when missing, and writes this
// process's id into the lock file.  No value when another process (or another FolderLock of this
// one) holds the folder or its lock file.  Errors: the io_error_text of the step that failed (the
// folder cannot be made or opened; the lock file cannot be made or locked where the folder cannot
// be locked), or "launcher.lock is not a regular file" (likewise).
Result<std::optional<FolderLock>> lock_folder(const std::filesystem::path& folder);

// The process id the holder of the folder wrote into the lock file; 0 when none can be read: the
// name is no regular file (it is never followed), the file holds anything but a process id and a
// line end, or that process has ended.  Never waits (a FIFO is not read) and never reads more than
// a process id's worth.
int folder_lock_holder(const std::filesystem::path& folder);

}  // namespace fenro
