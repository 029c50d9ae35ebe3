// The fs plugin: file and folder operations for the page, each path checked against the scope.

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "model/result_macros.h"
#include "model/utf8.h"
#include "src/platform/io_error.h"
#include "src/platform/regular_file.h"
#include "src/platform/scoped_fd.h"
#include "src/shell/plugin_file_open.h"
#include "src/shell/plugin_fs_scope.h"
#include "src/shell/plugin_fs_watch.h"
#include "src/shell/plugin_operations.h"
#include "src/shell/plugin_state.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;

// An open file the page holds by id; the mutex keeps a read and a seek of one file from interleaving.
class OpenFile : public PluginResource {
 public:
  explicit OpenFile(ScopedFd fd) : fd_(std::move(fd)) {}
  int fd() const { return fd_.get(); }
  // Held by read_op, write_op and seek_op, which share the descriptor's single file offset.
  // fstat_op and ftruncate_op neither use nor move that offset and do without it.
  std::mutex& mutex() { return mutex_; }

 private:
  ScopedFd fd_;
  std::mutex mutex_;
};

// Reads the lines of an open file one at a time; a line may hold any bytes (NUL too) and is at most
// kMaxPageReadBytes long.
class LineReader : public PluginResource {
 public:
  LineReader(ScopedFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  // The next line with its line end ("" at the end of the file), or the page's text of a failure.
  Result<std::string> next() {
    // Where the search for a line end goes on. It moves ahead of start_ while a long line is
    // gathered, so that bytes already searched are not searched again.
    std::size_t from = start_;
    for (;;) {
      std::size_t newline = buffered_.find('\n', from);
      // The count includes the newline. With "ab\ncd\n" buffered and start_ at 3, the newline is
      // found at 5 and take(3) hands out "cd\n".
      if (newline != std::string::npos) return take(newline + 1 - start_);
      // Reached only when no line end is buffered, so this measures one unfinished line and keeps
      // a file without newlines from filling the memory. Exactly the limit still passes. The
      // failure changes nothing in the reader, so a further call fails the same way without
      // reading more.
      if (buffered_.size() - start_ > kMaxPageReadBytes) {
        return err(
            fmt::format("failed to read file {}: a line is longer than {} bytes", path_, kMaxPageReadBytes));
      }
      // The last line may lack its newline. With nothing left this takes 0 bytes, and the empty
      // string is what tells lines_next_op that the file has ended.
      if (at_end_) return take(buffered_.size() - start_);
      // Drops the lines already handed out before more is read, so the buffer holds little more
      // than the current line. What stays has no newline, so the search resumes behind it:
      // "ab\ncd" with start_ at 3 becomes "cd" with from at 2. Set `from` after the erase and
      // before the append, or new bytes are skipped.
      buffered_.erase(0, start_);
      start_ = 0;
      from = buffered_.size();
      std::array<char, 65536> chunk;
      ssize_t n = ::read(fd_.get(), chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      // The part of the line gathered so far stays buffered, so a later call tries the read again
      // from there.
      if (n < 0) return err(fmt::format("failed to read file {}: {}", path_, io_error_text(errno)));
      // Appends nothing and goes round once more, so that the remainder is handed out by the
      // at_end_ branch above.
      if (n == 0) at_end_ = true;
      buffered_.append(chunk.data(), static_cast<std::size_t>(n));
    }
  }
  const std::string& path() const { return path_; }
  std::mutex& mutex() { return mutex_; }

 private:
  // Only moves start_ forward; the bytes themselves leave the buffer at the next refill in next().
  // This avoids shifting the buffer once for each short line.
  std::string take(std::size_t count) {
    std::string line = buffered_.substr(start_, count);
    start_ += count;
    return line;
  }

  ScopedFd fd_;
  std::string path_;
  std::string buffered_;  // read from the file; the lines handed out end at start_
  std::size_t start_ = 0;
  // Once set, the file is not read again, so text appended to it later does not show up in this
  // reader.
  bool at_end_ = false;
  std::mutex mutex_;
};

constexpr std::string_view kFileKind = "an open file";
constexpr std::string_view kLinesKind = "a line reader";

// The path argument under `key` checked against the scope; `given` receives the page's text of it
// for messages.
Result<ScopedPath> path_arg(const PluginEnv& env, const PluginCall& call, std::string_view key,
                            std::string& given, LastLink last = LastLink::follow) {
  // An argument that is missing or of the wrong type returns here, before the scope is asked and
  // with `given` untouched.
  ASSIGN_OR_RETURN(auto text, read_arg<std::string>(call, key));
  given = text;
  return resolve_in_scope(env, given, last);
}

// Runs `op` on the "path" argument checked against the scope, with the page's own text of it for
// messages.
template <class Op>
Result<std::string> on_path(const PluginEnv& env, const PluginCall& call, LastLink last, Op&& op) {
  // Both the text and the resolved path live in this frame while `op` runs, so `op` may take them
  // by reference but must copy what it keeps, as lines_op does for its reader.
  std::string given;
  ASSIGN_OR_RETURN(auto path, path_arg(env, call, "path", given, last));
  return op(path, given);
}

std::int64_t millis(const timespec& t) {
  // The nanoseconds are cut, not rounded: 12 s and 345678901 ns give 12345. A time before 1970
  // works too, as tv_nsec counts forward: -1 s and 500000000 ns give -500.
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

json::Value file_info(const struct stat& st) {
  json::Object info;
  // The three flags are all false for a FIFO, a device or a socket.
  info["isFile"] = S_ISREG(st.st_mode);
  info["isDirectory"] = S_ISDIR(st.st_mode);
  info["isSymlink"] = S_ISLNK(st.st_mode);
  info["size"] = std::uint64_t(st.st_size);
  info["mtime"] = millis(st.st_mtim);
  info["atime"] = millis(st.st_atim);
  // Keeps the permission, set-id and sticky bits and drops the file type, which the flags above
  // already tell.
  info["mode"] = std::uint64_t(st.st_mode & 07777);
  // True only when owner, group and others all lack the write bit: 0444 is readonly, 0644 is not.
  // It does not say whether this process may write the file.
  info["readonly"] = (st.st_mode & 0222) == 0;
  return info;
}

// Serves both stat and lstat: `follow` decides whether a link at the end of the path is resolved
// or described itself.
Result<std::string> stat_op(const PluginEnv& env, const PluginCall& call, bool follow) {
  return on_path(env, call, follow ? LastLink::follow : LastLink::keep,
                 [&](const ScopedPath& path, const std::string& given) -> Result<std::string> {
                   struct stat st {};
                   if (int e = stat_scoped(path, st))
                     return scoped_failure("failed to get information about", given, e);
                   return answer_value(file_info(st));
                 });
}

Result<std::string> exists_op(const PluginEnv& env, const PluginCall& call) {
  return on_path(env, call, LastLink::follow,
                 [&](const ScopedPath& path, const std::string& given) -> Result<std::string> {
                   struct stat st {};
                   int e = stat_scoped(path, st);
                   if (e == 0) return answer_value(true);
                   // ENOTDIR means that a part of the way is no folder, as in "a.txt/b", so the
                   // target cannot exist either. Other failures, such as a folder that may not be
                   // searched, leave the question open and are reported instead of answered with
                   // false.
                   if (e == ENOENT || e == ENOTDIR) return answer_value(false);
                   return scoped_failure("failed to check", given, e);
                 });
}

// mkdir of the target; EEXIST for whatever is there already.
int make_folder(const ScopedPath& path) {
  // path.dir is only of use when the way to the target was opened, so its error has to be asked
  // for first.
  if (int e = path.way_error()) return e;
  // The new folder's mode is 0777 less the process's umask.
  return ::mkdirat(path.dir.get(), path.name.c_str(), 0777) == 0 ? 0 : errno;
}

Result<std::string> mkdir_op(const PluginEnv& env, const PluginCall& call) {
  ASSIGN_OR_RETURN(auto recursive, read_option(call, "recursive", false));
  // Made like the system's mkdir: a link at the end is not followed; with "recursive" a folder
  // that is there (behind a link inside, too) is fine.
  return on_path(env, call, recursive ? LastLink::follow : LastLink::keep,
                 [&](ScopedPath& path, const std::string& given) -> Result<std::string> {
                   // Makes the folders above the target only; the target itself is left to
                   // make_folder, so both modes share its errors.
                   int e = recursive ? make_missing_folders(path) : 0;
                   if (e == 0) e = make_folder(path);
                   struct stat st {};
                   // EEXIST does not say what is there. Only a folder counts as success; a file of
                   // that name stays a failure even with "recursive".
                   if (e == EEXIST && recursive && stat_scoped(path, st) == 0 && S_ISDIR(st.st_mode)) e = 0;
                   if (e != 0) return scoped_failure("failed to create directory", given, e);
                   return answer_value(nullptr);
                 });
}

// A folder being listed: readdir over a descriptor it owns.
class Folder {
 public:
  // Takes `fd` (an open folder); holds nothing when `fd` does not or fdopendir fails (errno says).
  explicit Folder(ScopedFd fd) : dir_(fd ? ::fdopendir(fd.get()) : nullptr) {
    // After a successful fdopendir the stream owns the descriptor and closedir closes it, so `fd`
    // must let go or it would be closed twice. When fdopendir fails, `fd` still owns it and closes
    // it.
    if (dir_ != nullptr) (void)fd.release();
  }
  ~Folder() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  // A copy would close the same stream a second time.
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  explicit operator bool() const { return dir_ != nullptr; }
  // For calls relative to the listed folder. Valid only while this object lives and holds a
  // stream; the stream keeps ownership.
  int fd() const { return ::dirfd(dir_); }
  // The next entry other than "." and "..", or nullptr at the end or on a failure (error()).
  const dirent* next() {
    for (;;) {
      // readdir returns nullptr both at the end and on a failure, and only errno tells them apart.
      // It does not clear errno at the end, so an old value would look like a failure.
      errno = 0;
      const dirent* item = ::readdir(dir_);
      if (item == nullptr) {
        error_ = errno;
        return nullptr;
      }
      const std::string_view name = item->d_name;
      // Skipping these two matters most to remove_tree_at, which would otherwise descend into the
      // same folder again or climb into its parent. The entry is valid until the following call of
      // next().
      if (name != "." && name != "..") return item;
    }
  }
  int error() const { return error_; }

 private:
  DIR* dir_;
  int error_ = 0;
};

// The target opened as a folder to list; anything else is refused before it is opened (a FIFO
// would hold the open), a link there now as ELOOP.
ScopedFd open_folder(const ScopedPath& path) {
  ScopedFd fd = open_scoped(path, O_RDONLY | O_DIRECTORY);
  struct stat st {};
  // The open can report ENOTDIR for a link just as for a plain file. A second look separates them,
  // because scoped_failure words ELOOP as a forbidden path and not as a system error.
  if (!fd && errno == ENOTDIR && stat_scoped(path, st) == 0 && S_ISLNK(st.st_mode)) errno = ELOOP;
  return fd;
}

Result<std::string> read_dir_op(const PluginEnv& env, const PluginCall& call) {
  return on_path(env, call, LastLink::follow,
                 [&](const ScopedPath& path, const std::string& given) -> Result<std::string> {
                   Folder listing(open_folder(path));
                   if (!listing) return scoped_failure("failed to read directory", given, errno);
                   // Each entry is paired with its raw name, which the sort below uses; the name
                   // inside the JSON object may have been altered.
                   std::vector<std::pair<std::string, json::Value>> entries;
                   while (const dirent* item = listing.next()) {
                     std::string name = item->d_name;
                     struct stat st {};
                     // Looks the name up in the open folder itself, so the result holds even if
                     // the folder is renamed meanwhile. Links are described as links, not as what
                     // they lead to.
                     if (::fstatat(listing.fd(), item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                       if (errno == ENOENT) continue;  // gone since it was listed
                       return scoped_failure("failed to read directory", given, errno);
                     }
                     json::Object entry;
                     // File names are plain bytes on Linux, but JSON text must be valid Unicode. A
                     // name changed here no longer spells the file's real name.
                     entry["name"] = is_valid_utf8(name) ? name : utf8_lossy(name);
                     entry["isFile"] = S_ISREG(st.st_mode);
                     entry["isDirectory"] = S_ISDIR(st.st_mode);
                     entry["isSymlink"] = S_ISLNK(st.st_mode);
                     entries.emplace_back(std::move(name), std::move(entry));
                   }
                   // next() ends the loop on a failure as well, so without this check a listing
                   // cut short would pass for a complete one.
                   if (listing.error() != 0)
                     return scoped_failure("failed to read directory", given, listing.error());
                   // readdir gives no particular order. Names are compared byte by byte, so "B"
                   // comes before "a".
                   std::sort(entries.begin(), entries.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
                   json::Array list;
                   for (auto& entry : entries) list.push_back(std::move(entry.second));
                   return answer_value(list);
                 });
}

Result<std::string> read_file_op(const PluginEnv& env, const PluginCall& call, bool text) {
  return on_path(env, call, LastLink::follow,
                 [&](const ScopedPath& path, const std::string& given) -> Result<std::string> {
                   const PageFile file = open_page_file(path, O_RDONLY);
                   if (!file.fd) return page_file_failure("failed to read file", given, file.refusal);
                   auto content = read_page_file(file.fd.get());
                   if (!content)
                     return err(fmt::format("failed to read file {}: {}", given, content.error()));
                   // The two read operations differ from here on: read_file answers the bytes as a
                   // JSON value, whatever they are, while read_text_file insists on valid UTF-8
                   // and answers a string.
                   if (!text) return answer_value(bytes_value(*content));
                   if (!is_valid_utf8(*content))
                     return err(fmt::format("file is not valid UTF-8: {}", given));
                   return answer_value(*content);
                 });
}

Result<std::string> write_file_op(const PluginEnv& env, const PluginCall& call, bool text) {
  return on_path(env, call, LastLink::follow,
                 [&](const ScopedPath& path, const std::string& given) -> Result<std::string> {
                   // All arguments are read before the file is opened, because the open may
                   // already empty or create it. A call with a bad argument must leave the file as
                   // it was.
                   ASSIGN_OR_RETURN(
                       auto data, text ? read_arg<std::string>(call, "data") : read_bytes_arg(call, "data"));
                   ASSIGN_OR_RETURN(auto append, read_option(call, "append", false));
                   ASSIGN_OR_RETURN(auto create, read_option(call, "create", true));
                   // Without "append" the old content is gone as soon as the open succeeds, so a
                   // write that fails later does not bring it back. With "create" false a missing
                   // file is an error.
                   int flags = O_WRONLY | (append ? O_APPEND : O_TRUNC) | (create ? O_CREAT : 0);
                   const PageFile file = open_page_file(path, flags, 0666);
                   if (!file.fd) return page_file_failure("failed to open file", given, file.refusal);
                   if (int e = write_all_fd(file.fd.get(), data))
                     return scoped_failure("failed to write file", given, e);
                   return answer_value(nullptr);
                 });
}

Result<std::string> open_op(const PluginEnv& env, const PluginCall& call, bool create_call) {
  return on_path(
      env, call, LastLink::follow,
      [&](const ScopedPath& path, const std::string& given) -> Result<std::string> {
        // The create operation has these fixed flags and ignores any options: the file is made or
        // emptied, and the page may both read and write it.
        int flags = O_RDWR | O_CREAT | O_TRUNC;
        if (!create_call) {
          // The order here is tied to the unpacking below, which goes by position; a new option
          // has to be added in both places.
          std::array<std::pair<const char*, bool>, 6> opts = {{{"read", false},
                                                               {"write", false},
                                                               {"append", false},
                                                               {"truncate", false},
                                                               {"create", false},
                                                               {"createNew", false}}};
          for (auto& [key, value] : opts) {
            ASSIGN_OR_RETURN(auto read, read_option(call, key, false));
            value = read;
          }
          auto [read, write, append, truncate, create, create_new] = std::tuple{
              opts[0].second, opts[1].second, opts[2].second, opts[3].second, opts[4].second, opts[5].second};
          bool writes = write || append;
          // These three change the file or the folder, which an open for reading only must not do;
          // what O_TRUNC does with O_RDONLY is not even defined by POSIX.
          if ((truncate || create || create_new) && !writes) {
            return err(fmt::format(
                "failed to open file {}: truncate, create and createNew need write or append", given));
          }
          // "append" alone counts as writing: it gives O_WRONLY | O_APPEND, and together with
          // "read" O_RDWR | O_APPEND. With no option set the file is opened for reading, even
          // though "read" defaults to false.
          flags = writes ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
          if (append) flags |= O_APPEND;
          if (truncate) flags |= O_TRUNC;
          // "createNew" wins over "create": O_EXCL makes the open fail with EEXIST when something
          // is there already, so an existing file is never reused.
          if (create_new) {
            flags |= O_CREAT | O_EXCL;
          } else if (create) {
            flags |= O_CREAT;
          }
        }
        PageFile file = open_page_file(path, flags, 0666);
        if (!file.fd) return page_file_failure("failed to open file", given, file.refusal);
        // The descriptor moves into a shared object kept by the plugin state, and the page
        // receives only its id. The later calls find the file through on_open_file.
        return answer_value(std::uint64_t{env.state->add(std::make_shared<OpenFile>(std::move(file.fd)))});
      });
}

// Runs `op` on the open file under "rid", and the id for messages.
template <class Op>
Result<std::string> on_open_file(const PluginEnv& env, const PluginCall& call, Op&& op) {
  // The id must be readable and lead to an OpenFile before `op` runs, so the operations below deal
  // only with their own arguments and the file.
  ASSIGN_OR_RETURN(auto rid, read_rid(call));
  ASSIGN_OR_RETURN(auto file, env.state->get<OpenFile>(rid, kFileKind));
  return op(*file, rid);
}

// Names the file by its id because an OpenFile does not keep the path it was opened with.
Error resource_failure(std::string_view what, std::uint32_t rid, int errnum) {
  return err(fmt::format("{} resource {}: {}", what, rid, io_error_text(errnum)));
}

Result<std::string> read_op(const PluginEnv& env, const PluginCall& call) {
  return on_open_file(env, call, [&](OpenFile& file, std::uint32_t rid) -> Result<std::string> {
    ASSIGN_OR_RETURN(auto len, read_arg<std::uint64_t>(call, "len"));
    // Refused before the lock and before any read, so the file's offset has not moved.
    if (len > kMaxPageReadBytes) {
      return invalid_args(call.name, "len", fmt::format("at most {} bytes at once", kMaxPageReadBytes));
    }
    std::lock_guard lock(file.mutex());
    // Grows with the bytes that are really there, not with the length asked for.
    std::string bytes;
    std::array<char, 65536> chunk;
    while (bytes.size() < len) {
      // Never asks for more than is still missing, so the offset ends right behind the bytes
      // answered. A len of 70000 is read as 65536 and then 4464 bytes, if the file has them.
      std::size_t want = std::min<std::uint64_t>(chunk.size(), len - bytes.size());
      ssize_t n = ::read(file.fd(), chunk.data(), want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return resource_failure("failed to read", rid, errno);
      // The end of the file is not an error: the answer is just shorter than asked for, and empty
      // when the offset was at the end already.
      if (n == 0) break;
      bytes.append(chunk.data(), static_cast<std::size_t>(n));
    }
    return answer_value(bytes_value(bytes));
  });
}

Result<std::string> write_op(const PluginEnv& env, const PluginCall& call) {
  return on_open_file(env, call, [&](OpenFile& file, std::uint32_t rid) -> Result<std::string> {
    ASSIGN_OR_RETURN(auto data, read_bytes_arg(call, "data"));
    std::lock_guard lock(file.mutex());
    if (int e = write_all_fd(file.fd(), data)) return resource_failure("failed to write", rid, e);
    return answer_value(std::uint64_t{data.size()});
  });
}

Result<std::string> seek_op(const PluginEnv& env, const PluginCall& call) {
  return on_open_file(env, call, [&](OpenFile& file, std::uint32_t rid) -> Result<std::string> {
    // Signed, because a seek from the current position or from the end may go backwards.
    ASSIGN_OR_RETURN(auto offset, read_signed_arg(call, "offset"));
    ASSIGN_OR_RETURN(auto whence, read_arg<std::uint32_t>(call, "whence"));
    // Also guards the index into kWhence below.
    if (whence > 2) return invalid_args(call.name, "whence", "expected 0 (start), 1 (current) or 2 (end)");
    constexpr std::array<int, 3> kWhence = {SEEK_SET, SEEK_CUR, SEEK_END};
    std::lock_guard lock(file.mutex());
    // The answer is the new offset from the start of the file, whatever `whence` was: -10 from the
    // end of a 100-byte file gives 90. Landing before the start fails with EINVAL; landing beyond
    // the end is allowed and does not grow the file.
    off_t position = ::lseek(file.fd(), static_cast<off_t>(offset), kWhence[whence]);
    if (position < 0) return resource_failure("failed to seek", rid, errno);
    return answer_value(std::uint64_t(position));
  });
}

Result<std::string> fstat_op(const PluginEnv& env, const PluginCall& call) {
  return on_open_file(env, call, [&](OpenFile& file, std::uint32_t rid) -> Result<std::string> {
    struct stat st {};
    // Asks the descriptor, not a path, so it describes the opened file even after that was renamed
    // or removed.
    if (::fstat(file.fd(), &st) != 0) {
      return resource_failure("failed to get information about", rid, errno);
    }
    return answer_value(file_info(st));
  });
}

Result<std::string> ftruncate_op(const PluginEnv& env, const PluginCall& call) {
  return on_open_file(env, call, [&](OpenFile& file, std::uint32_t rid) -> Result<std::string> {
    // Without "len" the file is emptied. A larger len than the file's size extends it with zero
    // bytes; the offset stays where it is in either case.
    ASSIGN_OR_RETURN(auto len, read_arg_or<std::uint64_t>(call, "len", 0));
    if (::ftruncate(file.fd(), static_cast<off_t>(len)) != 0) {
      return resource_failure("failed to truncate", rid, errno);
    }
    return answer_value(nullptr);
  });
}

Result<std::string> truncate_op(const PluginEnv& env, const PluginCall& call) {
  return on_path(env, call, LastLink::follow,
                 [&](const ScopedPath& path, const std::string& given) -> Result<std::string> {
                   ASSIGN_OR_RETURN(auto len, read_arg_or<std::uint64_t>(call, "len", 0));
                   // Neither O_CREAT nor O_TRUNC: a missing file is an error, and the first `len`
                   // bytes have to survive the open.
                   const PageFile file = open_page_file(path, O_WRONLY);
                   if (!file.fd) return page_file_failure("failed to truncate", given, file.refusal);
                   if (::ftruncate(file.fd.get(), static_cast<off_t>(len)) != 0)
                     return scoped_failure("failed to truncate", given, errno);
                   return answer_value(nullptr);
                 });
}

Result<std::string> lines_op(const PluginEnv& env, const PluginCall& call) {
  return on_path(env, call, LastLink::follow,
                 [&](const ScopedPath& path, const std::string& given) -> Result<std::string> {
                   PageFile file = open_page_file(path, O_RDONLY);
                   if (!file.fd) return page_file_failure("failed to open file", given, file.refusal);
                   // Nothing is read yet, so a line that is too long or not UTF-8 only shows when
                   // the page asks for it.
                   return answer_value(std::uint64_t{
                       env.state->add(std::make_shared<LineReader>(std::move(file.fd), given))});
                 });
}

Result<std::string> lines_next_op(const PluginEnv& env, const PluginCall& call) {
  ASSIGN_OR_RETURN(auto rid, read_rid(call));
  ASSIGN_OR_RETURN(auto reader, env.state->get<LineReader>(rid, kLinesKind));
  // next() changes the buffer and its position, so two calls on one reader must take turns.
  std::lock_guard lock(reader->mutex());
  ASSIGN_OR_RETURN(std::string line, reader->next());
  json::Object next;
  // Only the end of the file gives an empty string, because a blank line still carries its "\n" at
  // this point.
  if (line.empty()) {
    next["line"] = nullptr;
    next["done"] = true;
    return answer_value(next);
  }
  // Strips one line end of either kind: "ab\r\n" and "ab\n" both give "ab", and "\n" gives "" with
  // done false. A "\r" that ends the file without a newline is dropped too.
  if (line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // The reader has already moved past this line, so the next call goes on with the one after it.
  if (!is_valid_utf8(line)) return err(fmt::format("file is not valid UTF-8: {}", reader->path()));
  next["line"] = std::move(line);
  next["done"] = false;
  return answer_value(next);
}

// Removes `name` beneath the folder `dir` and, for a folder, everything in it, never through a
// link (a link is removed itself); 0 or the errno of the first failure.
int remove_tree_at(int dir, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISDIR(st.st_mode)) {
    // O_NOFOLLOW is needed although the entry was just seen to be a folder: it may have been
    // replaced by a link since, and following that would delete files elsewhere.
    ScopedFd fd = open_at(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    Folder folder(std::move(fd));
    if (!folder) return errno;
    while (const dirent* item = folder.next()) {
      // Each level works relative to its own open folder and keeps that descriptor until its
      // entries are gone, so a deep tree holds one open per level. The first failure stops
      // everything; what was removed before stays removed.
      if (int e = remove_tree_at(folder.fd(), item->d_name)) return e;
    }
    if (folder.error() != 0) return folder.error();
  }
  // A folder has to be empty by now, as unlinkat with AT_REMOVEDIR refuses a filled one. Files and
  // links take the plain form, which removes a link and not its target.
  return ::unlinkat(dir, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0 ? 0 : errno;
}

Result<std::string> remove_op(const PluginEnv& env, const PluginCall& call) {
  return on_path(env, call, LastLink::keep,
                 [&](const ScopedPath& path, const std::string& given) -> Result<std::string> {
                   ASSIGN_OR_RETURN(auto recursive, read_option(call, "recursive", false));
                   struct stat st {};
                   // Reports a missing target or a broken way before path.dir is used, and tells
                   // whether the plain removal below needs AT_REMOVEDIR. Without "recursive" a
                   // folder that still has entries fails and keeps them.
                   int e = stat_scoped(path, st);
                   if (e == 0 && recursive) {
                     e = remove_tree_at(path.dir.get(), path.name);
                   } else if (e == 0 && ::unlinkat(path.dir.get(), path.name.c_str(),
                                                   S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0) {
                     e = errno;
                   }
                   if (e != 0) return scoped_failure("failed to remove", given, e);
                   return answer_value(nullptr);
                 });
}

// Copies the regular file open as `from` into `to`, which it empties first, with `from`'s
// permission bits; 0 or the errno.
int copy_contents(int from, int to) {
  struct stat in {};
  struct stat out {};
  if (::fstat(from, &in) != 0 || ::fstat(to, &out) != 0) return errno;
  // Compares device and inode rather than paths, because two different paths can name one file,
  // for example through a hard link.
  if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) return EEXIST;  // one file: emptying it loses it
  if (::ftruncate(to, 0) != 0) return errno;
  std::array<char, 65536> chunk;
  for (;;) {
    ssize_t n = ::read(from, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    if (int e = write_all_fd(to, std::string_view(chunk.data(), static_cast<std::size_t>(n)))) return e;
  }
  // Set explicitly, since a new target was made with 0666 less the umask and an existing one kept
  // its own mode.
  return ::fchmod(to, in.st_mode & 07777) == 0 ? 0 : errno;
}

Result<std::string> two_paths_op(const PluginEnv& env, const PluginCall& call, std::string_view from_key,
                                 std::string_view to_key, bool copy) {
  // A rename moves a link itself, as the system's does; a copy reads and writes what links lead to.
  const LastLink last = copy ? LastLink::follow : LastLink::keep;
  std::string from_given, to_given;
  // Both paths must pass the scope before either file is touched.
  ASSIGN_OR_RETURN(auto from, path_arg(env, call, from_key, from_given, last));
  ASSIGN_OR_RETURN(auto to, path_arg(env, call, to_key, to_given, last));
  int e = 0;
  std::string_view failed = from_given;  // the path whose open failed
  if (copy) {
    // Nothing is made at the target unless the source is a regular file.
    const PageFile in = open_page_file(from, O_RDONLY);
    // Opened without O_TRUNC on purpose: copy_contents empties the target itself, after it has
    // made sure that it is not the source.
    const PageFile out = in.fd ? open_page_file(to, O_WRONLY | O_CREAT, 0666) : PageFile{};
    // The source's refusal comes first, as the target was not even tried then. When both files are
    // open this is the target's empty refusal.
    const RegularCheck& refused = !in.fd ? in.refusal : out.refusal;
    if (in.fd && !out.fd) failed = to_given;
    // A FIFO, a device or a socket has no errno to report, so the text names the offending path
    // and its type. A folder arrives as EISDIR in refused.error and takes the common way below.
    if (refused.other != 0) {
      return err(fmt::format("failed to copy {} to {}: {} is {}", from_given, to_given, failed,
                             regular_check_text(refused)));
    }
    e = in.fd && out.fd ? copy_contents(in.fd.get(), out.fd.get()) : refused.error;
  } else if (!(e = from.way_error()) && !(e = to.way_error()) &&
             ::renameat(from.dir.get(), from.name.c_str(), to.dir.get(), to.name.c_str()) != 0) {
    e = errno;
  }
  if (e == ELOOP) return err(forbidden_path(failed));
  if (e != 0) {
    return err(fmt::format("failed to {} {} to {}: {}", copy ? "copy" : "rename", from_given, to_given,
                           io_error_text(e)));
  }
  return answer_value(nullptr);
}

}  // namespace

// Enters the operations under the plugin name "fs". The entries capture nothing and get the
// environment as an argument when they are called. Several pairs share one function and differ
// only in a flag: stat and lstat, the whole-file reads and writes, create and open, rename and
// copy_file.
void add_fs_operations(OperationTable& table, const PluginEnv& env) {
  auto add = [&](std::string_view operation, EnvOperation code) {
    add_env_operation(table, env, "fs", operation, std::move(code));
  };
  add("exists", [](const PluginEnv& env, const PluginCall& call) { return exists_op(env, call); });
  add("stat", [](const PluginEnv& env, const PluginCall& call) { return stat_op(env, call, true); });
  add("lstat", [](const PluginEnv& env, const PluginCall& call) { return stat_op(env, call, false); });
  add("fstat", [](const PluginEnv& env, const PluginCall& call) { return fstat_op(env, call); });
  add("mkdir", [](const PluginEnv& env, const PluginCall& call) { return mkdir_op(env, call); });
  add("read_dir", [](const PluginEnv& env, const PluginCall& call) { return read_dir_op(env, call); });
  add("read_file",
      [](const PluginEnv& env, const PluginCall& call) { return read_file_op(env, call, false); });
  add("read_text_file",
      [](const PluginEnv& env, const PluginCall& call) { return read_file_op(env, call, true); });
  add("read_text_file_lines",
      [](const PluginEnv& env, const PluginCall& call) { return lines_op(env, call); });
  add("read_text_file_lines_next",
      [](const PluginEnv& env, const PluginCall& call) { return lines_next_op(env, call); });
  add("write_file",
      [](const PluginEnv& env, const PluginCall& call) { return write_file_op(env, call, false); });
  add("write_text_file",
      [](const PluginEnv& env, const PluginCall& call) { return write_file_op(env, call, true); });
  add("create", [](const PluginEnv& env, const PluginCall& call) { return open_op(env, call, true); });
  add("open", [](const PluginEnv& env, const PluginCall& call) { return open_op(env, call, false); });
  add("read", [](const PluginEnv& env, const PluginCall& call) { return read_op(env, call); });
  add("write", [](const PluginEnv& env, const PluginCall& call) { return write_op(env, call); });
  add("seek", [](const PluginEnv& env, const PluginCall& call) { return seek_op(env, call); });
  add("ftruncate", [](const PluginEnv& env, const PluginCall& call) { return ftruncate_op(env, call); });
  add("truncate", [](const PluginEnv& env, const PluginCall& call) { return truncate_op(env, call); });
  add("remove", [](const PluginEnv& env, const PluginCall& call) { return remove_op(env, call); });
  add("rename", [](const PluginEnv& env, const PluginCall& call) {
    return two_paths_op(env, call, "oldPath", "newPath", false);
  });
  add("copy_file", [](const PluginEnv& env, const PluginCall& call) {
    return two_paths_op(env, call, "fromPath", "toPath", true);
  });
  add_fs_watch_operations(table, env);
}

}  // namespace fenro
