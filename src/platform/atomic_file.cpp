#include "src/platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "src/platform/ids.h"
#include "src/platform/io_error.h"

namespace fenro {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  // Closes now and reports the close error: a write can surface only there (NFS, quota).
  int close_checked() {
    int rc = ::close(std::exchange(fd_, -1));
    return rc == 0 ? 0 : errno;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

int write_all_errno(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// The name of a temporary of the file named `name` without its random part.
std::string temporary_prefix(const std::string& name) { return "." + name + ".tmp-"; }
constexpr std::size_t kTemporarySuffixLength = 8;

int fsync_retry(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

Status write_file_atomic(const std::filesystem::path& path, std::string_view content) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const std::string name = path.filename().string();

  Fd fd;
  std::filesystem::path temp;
  // A random suffix and O_EXCL: two writers of the same file never share a temporary.
  for (int attempt = 0; attempt < 16 && fd.get() < 0; ++attempt) {
    temp = dir / (temporary_prefix(name) + new_uuid_v4().substr(0, kTemporarySuffixLength));
    int raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0) {
      if (errno == EEXIST) continue;
      return err(io_error_text(errno));
    }
    fd.reset(raw);
  }
  if (fd.get() < 0) return err(io_error_text(EEXIST));

  auto fail = [&](int errnum) {
    fd.reset();
    ::unlink(temp.c_str());
    return err(io_error_text(errnum));
  };

  struct stat old {};
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (::fchmod(fd.get(), old.st_mode & 07777) != 0) return fail(errno);
  }
  if (int e = write_all_errno(fd.get(), content)) return fail(e);
  if (int e = fsync_retry(fd.get())) return fail(e);
  if (int e = fd.close_checked()) return fail(e);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);

  // The new name is in place; flushing the folder makes the rename itself survive a power loss.
  // Some file systems refuse fsync on a folder, and the write has already succeeded, so a failure
  // here is not reported.
  Fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() >= 0) (void)fsync_retry(dir_fd.get());
  return {};
}

Status write_all(int fd, std::string_view bytes) {
  if (int e = write_all_errno(fd, bytes)) return err(io_error_text(e));
  return {};
}

std::vector<std::string> remove_leftover_temporaries(const std::filesystem::path& path) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const std::string prefix = temporary_prefix(path.filename().string());
  std::vector<std::string> removed;
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return removed;
  while (const dirent* item = ::readdir(listing)) {
    const std::string_view name = item->d_name;
    if (!name.starts_with(prefix) || name.size() != prefix.size() + kTemporarySuffixLength) continue;
    const std::filesystem::path temp = dir / std::string(name);
    struct stat info {};
    if (::lstat(temp.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (::unlink(temp.c_str()) == 0) removed.emplace_back(name);
  }
  ::closedir(listing);
  return removed;
}

Result<std::string> read_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return err(io_error_text(errno));
  std::string out;
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    out.reserve(static_cast<std::size_t>(st.st_size));
  }
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(io_error_text(errno));
    }
    if (n == 0) break;
    out.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace fenro
