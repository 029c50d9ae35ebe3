#include "src/platform/free_space.h"

#include <sys/statvfs.h>

#include <cerrno>

#include "src/platform/io_error.h"

namespace fenro {

Result<std::uint64_t> free_space_of(const std::filesystem::path& path) {
  std::filesystem::path at = path;
  for (;;) {
    struct statvfs info {};
    if (::statvfs(at.c_str(), &info) == 0) {
      return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
    }
    // A folder that is still to be made: its file system is that of the folder it will be made in.
    const int error = errno;
    const std::filesystem::path up = at.has_parent_path() ? at.parent_path() : std::filesystem::path(".");
    if (error != ENOENT || up == at) return err(io_error_text(error));
    at = up;
  }
}

}  // namespace fenro
