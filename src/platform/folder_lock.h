#pragma once
// One launcher per data folder: an advisory lock (flock) on a file in the folder, held while its
// FolderLock lives.  The system lets go of it when the process ends, however it ends (a crash, a
// kill -9), so a lock is never left behind; a child process (the game) does not inherit it.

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
  explicit FolderLock(ScopedFd fd) : fd_(std::move(fd)) {}

 private:
  ScopedFd fd_;
};

// Takes the folder's lock, creating the folder and the lock file when missing, and writes this
// process's id into the file.  No value when another process (or another FolderLock of this one)
// holds it.  Errors: the io_error_text of the step that failed (the file cannot be made, the file
// system knows no locks).
Result<std::optional<FolderLock>> lock_folder(const std::filesystem::path& folder);

// The process id the holder of the folder's lock wrote into the file; 0 when none can be read.
int folder_lock_holder(const std::filesystem::path& folder);

}  // namespace fenro
