#include "src/shell/plugin_file_open.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "src/shell/plugins.h"

namespace fenro {

PageFile open_page_file(const ScopedPath& target, int flags, mode_t mode) {
  PageFile file;
  file.fd = open_scoped(target, flags | O_NONBLOCK, mode);
  if (!file.fd) {
    file.refusal.error = errno;
    // A FIFO that nobody reads refuses a write-only open (ENXIO), a device without a driver any
    // open: what is there says more than the system's text.
    struct stat info {};
    if (file.refusal.error != ELOOP && stat_scoped(target, info) == 0 && !S_ISREG(info.st_mode) &&
        !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode)) {
      file.refusal = {0, static_cast<mode_t>(info.st_mode & S_IFMT)};
    }
    return file;
  }
  file.refusal = check_regular(file.fd.get());
  if (!file.refusal.ok()) file.fd.reset();
  return file;
}

Error page_file_failure(std::string_view what, std::string_view given, const RegularCheck& refusal) {
  if (refusal.other == 0) return scoped_failure(what, given, refusal.error);
  return err(fmt::format("{} {}: {}", what, given, regular_check_text(refusal)));
}

Result<std::string> read_page_file(int fd) { return read_fd_within(fd, kMaxPageReadBytes); }

}  // namespace fenro
