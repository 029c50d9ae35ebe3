#include "src/platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <utility>

#include "model/result_macros.h"
#include "src/platform/ids.h"
#include "src/platform/io_error.h"
#include "src/platform/log.h"
#include "src/platform/parallel.h"

namespace fenro {
namespace {

constexpr std::size_t kTemporarySuffixLength = 8;
constexpr std::size_t kNameMax = 255;
constexpr std::string_view kTemporaryMark = ".tmp-";

// A temporary's name without its random part: "." + the target's name + ".tmp-".  The target's
// name is cut when the whole would be longer than a name may be; never inside a UTF-8 sequence.
std::string temporary_prefix(std::string_view name) {
  const std::size_t room = kNameMax - 1 - kTemporaryMark.size() - kTemporarySuffixLength;
  if (name.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name = name.substr(0, cut);
  }
  std::string prefix = ".";
  prefix += name;
  prefix += kTemporaryMark;
  return prefix;
}

bool is_random_suffix(std::string_view text) {
  return text.size() == kTemporarySuffixLength && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// A fresh temporary name for `target`, beside it; the caller creates it exclusively and asks
// again when it already exists.
std::filesystem::path temporary_for(const std::filesystem::path& target) {
  return folder_of(target) /
         (temporary_prefix(target.filename().native()) + new_uuid_v4().substr(0, kTemporarySuffixLength));
}

constexpr int kTemporaryAttempts = 16;

}  // namespace

Result<AtomicFileWriter> AtomicFileWriter::create(const std::filesystem::path& target,
                                                  std::optional<mode_t> mode) {
  return create_in(ScopedFd(), target, mode);
}

Result<AtomicFileWriter> AtomicFileWriter::create_at(int dir, const std::string& name,
                                                     std::optional<mode_t> mode) {
  ScopedFd own(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
  if (!own) return err(io_error_text(errno));
  return create_in(std::move(own), name, mode);
}

Result<AtomicFileWriter> AtomicFileWriter::create_in(ScopedFd dir, const std::filesystem::path& target,
                                                     std::optional<mode_t> mode) {
  const int at = dir ? dir.get() : AT_FDCWD;
  if (!mode) {
    struct stat old {};
    const int follow = dir ? AT_SYMLINK_NOFOLLOW : 0;
    if (::fstatat(at, target.c_str(), &old, follow) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
  }
  // A random suffix and O_EXCL: two writers of the same file never share a temporary.
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::filesystem::path temporary = temporary_for(target);
    // Created no more open than asked (the umask can only take bits away), so that nobody can
    // open it before the bits are set below; a secret never sits in a file more open than its own.
    ScopedFd fd = open_at(at, temporary, O_WRONLY | O_CREAT | O_EXCL, mode ? (*mode & 0777) : 0666);
    if (!fd) {
      if (errno == EEXIST) continue;
      return err(io_error_text(errno));
    }
    // Locked for as long as it may be written, so that a sweep of leftovers passes it over.  A
    // sweep that found it between the open and the lock has removed (or is removing) its name: it
    // is given up for another.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat own {};
    if (::fstat(fd.get(), &own) != 0) return err(io_error_text(errno));
    if (own.st_nlink == 0) continue;
    ScopedFd lock(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!lock) return err(io_error_text(errno));
    AtomicFileWriter writer(std::move(dir), target, std::move(temporary), std::move(fd), std::move(lock));
    if (mode && ::fchmod(writer.fd(), *mode & 07777) != 0) return err(io_error_text(errno));
    return writer;
  }
  return err(io_error_text(EEXIST));
}

AtomicFileWriter::AtomicFileWriter(ScopedFd dir, std::filesystem::path target,
                                   std::filesystem::path temporary, ScopedFd fd, ScopedFd lock)
    : dir_(std::move(dir)),
      target_(std::move(target)),
      temporary_(std::move(temporary)),
      fd_(std::move(fd)),
      lock_(std::move(lock)) {}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : dir_(std::move(other.dir_)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::move(other.fd_)),
      lock_(std::move(other.lock_)),
      committed_(std::exchange(other.committed_, true)) {}

AtomicFileWriter::~AtomicFileWriter() {
  if (!committed_) discard();
}

int AtomicFileWriter::dir() const { return dir_ ? dir_.get() : AT_FDCWD; }

void AtomicFileWriter::discard() {
  if (!temporary_.empty()) ::unlinkat(dir(), temporary_.c_str(), 0);
  fd_.reset();
  lock_.reset();
  committed_ = true;  // nothing is left to remove
}

Status AtomicFileWriter::write(std::string_view bytes) {
  if (!fd_) return err(io_error_text(EBADF));
  if (int e = write_all_fd(fd_.get(), bytes)) return err(io_error_text(e));
  return {};
}

Status AtomicFileWriter::commit(Durability durability) {
  if (committed_) return {};
  auto fail = [&](int errnum) {
    discard();
    return err(io_error_text(errnum));
  };
  if (!fd_) return fail(EBADF);
  if (durability == Durability::synced) {
    if (int e = fsync_fd(fd_.get())) return fail(e);
  }
  if (int e = fd_.close_checked()) return fail(e);
  if (::renameat(dir(), temporary_.c_str(), dir(), target_.c_str()) != 0) return fail(errno);
  lock_.reset();  // held until the rename: until then a sweep could still take the name
  committed_ = true;
  if (durability == Durability::synced) {
    if (dir_) {
      // The folder may be open as O_PATH, which takes no flush: flushed through a reading descriptor.
      const ScopedFd folder = open_at(dir_.get(), ".", O_RDONLY | O_DIRECTORY);
      if (folder) (void)fsync_fd(folder.get());
    } else {
      sync_folder(folder_of(target_));
    }
  }
  return {};
}

namespace {

// `content` through the writer just made, committed synced.
Status write_whole(Result<AtomicFileWriter> made, std::string_view content) {
  ASSIGN_OR_RETURN(auto writer, std::move(made));
  RETURN_IF_ERROR(writer.write(content));
  return writer.commit(Durability::synced);
}

}  // namespace

Status write_file_atomic(const std::filesystem::path& path, std::string_view content,
                         std::optional<mode_t> mode) {
  return write_whole(AtomicFileWriter::create(path, mode), content);
}

Status write_file_atomic_at(int dir, const std::string& name, std::string_view content,
                            std::optional<mode_t> mode) {
  return write_whole(AtomicFileWriter::create_at(dir, name, mode), content);
}

namespace {

// Copies what is left to read of `in` into the writer and commits it.
Status copy_into(int in, AtomicFileWriter& temp, Durability durability) {
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return err(io_error_text(errno));
    }
    if (got == 0) break;
    if (Status written = temp.write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        !written) {
      return written;
    }
  }
  return temp.commit(durability);
}

// link_file_atomic of `target`, a path relative to `dir` (or AT_FDCWD).
Status link_atomic_in(const std::filesystem::path& source, int dir, const std::filesystem::path& target) {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::filesystem::path temporary = temporary_for(target);
    if (::linkat(AT_FDCWD, source.c_str(), dir, temporary.c_str(), 0) != 0) {
      if (errno == EEXIST) continue;
      return err(io_error_text(errno));
    }
    if (::renameat(dir, temporary.c_str(), dir, target.c_str()) != 0) {
      const int e = errno;
      ::unlinkat(dir, temporary.c_str(), 0);
      return err(io_error_text(e));
    }
    // A rename between two names of one file does nothing, and the temporary would stay.
    struct stat left {};
    struct stat placed {};
    if (::fstatat(dir, temporary.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstatat(dir, target.c_str(), &placed, AT_SYMLINK_NOFOLLOW) == 0 && left.st_dev == placed.st_dev &&
        left.st_ino == placed.st_ino) {
      ::unlinkat(dir, temporary.c_str(), 0);
    }
    return {};
  }
  return err(io_error_text(EEXIST));
}

}  // namespace

Status copy_file_atomic(const std::filesystem::path& source, const std::filesystem::path& target,
                        Durability durability) {
  const ScopedFd in = open_fd(source, O_RDONLY);
  if (!in) return err(io_error_text(errno));
  ASSIGN_OR_RETURN(auto temp, AtomicFileWriter::create(target));
  return copy_into(in.get(), temp, durability);
}

Status copy_file_atomic_at(const std::filesystem::path& source, int dir, const std::string& name,
                           Durability durability) {
  const ScopedFd in = open_fd(source, O_RDONLY);
  if (!in) return err(io_error_text(errno));
  ASSIGN_OR_RETURN(auto temp, AtomicFileWriter::create_at(dir, name));
  return copy_into(in.get(), temp, durability);
}

Status link_file_atomic(const std::filesystem::path& source, const std::filesystem::path& target) {
  return link_atomic_in(source, AT_FDCWD, target);
}

Status link_file_atomic_at(const std::filesystem::path& source, int dir, const std::string& name) {
  return link_atomic_in(source, dir, name);
}

bool is_temporary_name(std::string_view name) {
  const std::size_t tail = kTemporaryMark.size() + kTemporarySuffixLength;
  // "." and at least one byte of the target's name before the tail.
  if (name.size() < 2 + tail || name.front() != '.') return false;
  return name.substr(name.size() - tail, kTemporaryMark.size()) == kTemporaryMark &&
         is_random_suffix(name.substr(name.size() - kTemporarySuffixLength));
}

void sync_folder(const std::filesystem::path& folder) {
  ScopedFd fd = open_fd(folder, O_RDONLY | O_DIRECTORY);
  if (fd) (void)fsync_fd(fd.get());
}

namespace {

// Flushes one path; 0 or the errno of the failure.
int sync_path(const std::filesystem::path& path) {
  const ScopedFd fd = open_fd(path, O_RDONLY | O_NOFOLLOW);
  if (!fd) return errno;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return errno;
  const int error = fsync_fd(fd.get());
  // Some file systems refuse to flush a folder; its names are as durable as they can be made.
  if (error != 0 && S_ISDIR(info.st_mode) && (error == EINVAL || error == EROFS)) return 0;
  return error;
}

}  // namespace

Status sync_paths(const std::vector<std::filesystem::path>& paths) {
  // Measured with bench/import (10,000 small files on ext4): the flush took about 0.4 s with 64 at
  // a time, about 0.5 s with 32 and again more with 256.  A thread of its own pays only from a few
  // paths on.
  constexpr std::size_t kMaxThreads = 64;
  constexpr std::size_t kPathsPerThread = 16;
  std::atomic<int> failure{0};
  for_each_index(paths.size(), kMaxThreads, kPathsPerThread, [&](std::size_t i) {
    if (failure.load() != 0) return;  // the first failure ends it
    if (int error = sync_path(paths[i]); error != 0) {
      int none = 0;
      failure.compare_exchange_strong(none, error);
    }
  });
  if (int error = failure.load(); error != 0) return err(io_error_text(error));
  return {};
}

std::vector<std::string> remove_leftover_temporaries_at(int dir, const std::string& name) {
  const std::string prefix = temporary_prefix(name);
  std::vector<std::string> removed;
  ScopedFd listed = open_at(dir, ".", O_RDONLY | O_DIRECTORY);
  if (!listed) return removed;
  DIR* listing = ::fdopendir(listed.get());
  if (listing == nullptr) return removed;
  listed.release();  // the listing owns it now
  const int folder = ::dirfd(listing);
  while (const dirent* item = ::readdir(listing)) {
    const std::string entry = item->d_name;
    if (!entry.starts_with(prefix) || !is_random_suffix(std::string_view(entry).substr(prefix.size())))
      continue;
    // A writer holds its temporary locked until it is renamed or removed: a locked one is in use.
    const ScopedFd fd = open_at(folder, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat held {
    }, named{};
    if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
    // Still the file that was locked, not one that took the name meanwhile.
    if (::fstatat(folder, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != held.st_ino ||
        named.st_dev != held.st_dev)
      continue;
    if (::unlinkat(folder, entry.c_str(), 0) == 0) removed.push_back(entry);
  }
  ::closedir(listing);
  return removed;
}

std::vector<std::string> remove_leftover_temporaries(const std::filesystem::path& path) {
  const ScopedFd folder = open_fd(folder_of(path), O_PATH | O_DIRECTORY);
  if (!folder) return {};
  return remove_leftover_temporaries_at(folder.get(), path.filename().native());
}

namespace {

void log_swept(const std::filesystem::path& path, const std::vector<std::string>& removed) {
  for (const std::string& name : removed) {
    logger("files")->info("Removed {}, left by a write that did not finish",
                          (folder_of(path) / name).string());
  }
}

}  // namespace

void sweep_leftover_temporaries_of(const std::filesystem::path& path) {
  log_swept(path, remove_leftover_temporaries(path));
}

void sweep_leftover_temporaries_at(int dir, const std::filesystem::path& path) {
  log_swept(path, remove_leftover_temporaries_at(dir, path.filename().native()));
}

Result<std::string> read_file(const std::filesystem::path& path) {
  ScopedFd fd = open_fd(path, O_RDONLY);
  if (!fd) return err(io_error_text(errno));
  return read_fd(fd.get());
}

Result<std::string> read_fd(int fd) {
  std::string out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    out.reserve(static_cast<std::size_t>(st.st_size));
  }
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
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
