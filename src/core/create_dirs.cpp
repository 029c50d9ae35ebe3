/*
 * Tries the folder itself first and climbs to the parent only when the system reports a missing
 * one, then tries again on the way back.
 */
#include "src/core/create_dirs.h"

#include <sys/stat.h>

#include <cerrno>

#include "model/result_macros.h"
#include "src/platform/io_error.h"

namespace fenro {

namespace {

bool is_dir(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

Status create_dirs(const std::filesystem::path& path) {
  if (path.empty()) return {};
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  int error = errno;
  if (error == ENOENT) {
    std::filesystem::path parent = path.parent_path();
    // The root is its own parent, and a bare relative name has an empty one; both end the
    // recursion.
    if (!parent.empty() && parent != path) {
      RETURN_IF_ERROR(create_dirs(parent));
      if (::mkdir(path.c_str(), 0777) == 0) return {};
      error = errno;
    }
  }
  // Someone else may have made it meanwhile, or it existed all along.
  if (is_dir(path)) return {};
  return err(io_error_text(error));
}

}  // namespace fenro
