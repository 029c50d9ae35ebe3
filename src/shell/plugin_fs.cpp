// The fs plugin: file and folder operations for the page, each path checked against the scope.

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <utility>

#include "src/minecraft/utf8_text.h"
#include "src/platform/atomic_file.h"
#include "src/platform/io_error.h"
#include "src/platform/scoped_fd.h"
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
  std::mutex& mutex() { return mutex_; }

 private:
  ScopedFd fd_;
  std::mutex mutex_;
};

class LineReader : public PluginResource {
 public:
  LineReader(std::ifstream in, std::string path) : in_(std::move(in)), path_(std::move(path)) {}
  std::ifstream& in() { return in_; }
  const std::string& path() const { return path_; }
  std::mutex& mutex() { return mutex_; }

 private:
  std::ifstream in_;
  std::string path_;
  std::mutex mutex_;
};

constexpr std::string_view kFileKind = "an open file";
constexpr std::string_view kLinesKind = "a line reader";

Error io_failure(std::string_view what, std::string_view path, int errnum) {
  return err(fmt::format("{} {}: {}", what, path, io_error_text(errnum)));
}

// The "path" argument, checked against the scope; `given` receives the page's text for messages.
Result<fs::path> path_arg(const PluginEnv& env, const PluginCall& call, std::string_view key,
                          std::string& given) {
  auto text = read_arg<std::string>(call, key);
  if (!text) return std::move(text).take_error();
  given = *text;
  return scoped_path(env, given);
}

// Runs `op` on the "path" argument checked against the scope, and the page's own text of it for
// messages.
template <class Op>
Result<std::string> on_path(const PluginEnv& env, const PluginCall& call, Op&& op) {
  std::string given;
  auto path = path_arg(env, call, "path", given);
  if (!path) return std::move(path).take_error();
  return op(*path, given);
}

std::int64_t millis(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

json::Value file_info(const struct stat& st) {
  json::Object info;
  info["isFile"] = S_ISREG(st.st_mode);
  info["isDirectory"] = S_ISDIR(st.st_mode);
  info["isSymlink"] = S_ISLNK(st.st_mode);
  info["size"] = std::uint64_t(st.st_size);
  info["mtime"] = millis(st.st_mtim);
  info["atime"] = millis(st.st_atim);
  info["mode"] = std::uint64_t(st.st_mode & 07777);
  info["readonly"] = (st.st_mode & 0222) == 0;
  return info;
}

Result<std::string> stat_op(const PluginEnv& env, const PluginCall& call, bool follow) {
  return on_path(env, call, [&](const fs::path& path, const std::string& given) -> Result<std::string> {
    struct stat st {};
    int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0) return io_failure("failed to get information about", given, errno);
    return answer_value(file_info(st));
  });
}

Result<std::string> exists_op(const PluginEnv& env, const PluginCall& call) {
  return on_path(env, call, [&](const fs::path& path, const std::string& given) -> Result<std::string> {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return answer_value(true);
    if (errno == ENOENT || errno == ENOTDIR) return answer_value(false);
    return io_failure("failed to check", given, errno);
  });
}

Result<std::string> mkdir_op(const PluginEnv& env, const PluginCall& call) {
  return on_path(env, call, [&](const fs::path& path, const std::string& given) -> Result<std::string> {
    auto recursive = read_option(call, "recursive", false);
    if (!recursive) return std::move(recursive).take_error();
    if (*recursive) {
      std::error_code ec;
      fs::create_directories(path, ec);
      if (ec) return io_failure("failed to create directory", given, ec.value());
    } else if (::mkdir(path.c_str(), 0777) != 0) {
      return io_failure("failed to create directory", given, errno);
    }
    return answer_value(nullptr);
  });
}

Result<std::string> read_dir_op(const PluginEnv& env, const PluginCall& call) {
  return on_path(env, call, [&](const fs::path& path, const std::string& given) -> Result<std::string> {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return io_failure("failed to read directory", given, ec.value());
    std::vector<std::pair<std::string, json::Value>> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      fs::file_status status = it->symlink_status(ec);
      if (ec) break;
      json::Object entry;
      std::string name = it->path().filename().string();
      entry["name"] = is_valid_utf8(name) ? name : utf8_lossy(name);
      entry["isFile"] = status.type() == fs::file_type::regular;
      entry["isDirectory"] = status.type() == fs::file_type::directory;
      entry["isSymlink"] = status.type() == fs::file_type::symlink;
      entries.emplace_back(name, std::move(entry));
    }
    if (ec) return io_failure("failed to read directory", given, ec.value());
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    json::Array list;
    for (auto& entry : entries) list.push_back(std::move(entry.second));
    return answer_value(list);
  });
}

Result<std::string> read_file_op(const PluginEnv& env, const PluginCall& call, bool text) {
  return on_path(env, call, [&](const fs::path& path, const std::string& given) -> Result<std::string> {
    auto content = read_file(path);
    if (!content) return err(fmt::format("failed to read file {}: {}", given, content.error()));
    if (!text) return answer_value(bytes_value(*content));
    if (!is_valid_utf8(*content)) return err(fmt::format("file is not valid UTF-8: {}", given));
    return answer_value(*content);
  });
}

Result<std::string> write_file_op(const PluginEnv& env, const PluginCall& call, bool text) {
  return on_path(env, call, [&](const fs::path& path, const std::string& given) -> Result<std::string> {
    auto data = text ? read_arg<std::string>(call, "data") : read_bytes_arg(call, "data");
    if (!data) return std::move(data).take_error();
    auto append = read_option(call, "append", false);
    if (!append) return std::move(append).take_error();
    auto create = read_option(call, "create", true);
    if (!create) return std::move(create).take_error();
    int flags = O_WRONLY | (*append ? O_APPEND : O_TRUNC) | (*create ? O_CREAT : 0);
    const ScopedFd fd = open_fd(path, flags, 0666);
    if (!fd) return io_failure("failed to open file", given, errno);
    if (int e = write_all_fd(fd.get(), *data)) return io_failure("failed to write file", given, e);
    return answer_value(nullptr);
  });
}

Result<std::string> open_op(const PluginEnv& env, const PluginCall& call, bool create_call) {
  return on_path(env, call, [&](const fs::path& path, const std::string& given) -> Result<std::string> {
    int flags = O_RDWR | O_CREAT | O_TRUNC;
    if (!create_call) {
      std::array<std::pair<const char*, bool>, 6> opts = {{{"read", false},
                                                           {"write", false},
                                                           {"append", false},
                                                           {"truncate", false},
                                                           {"create", false},
                                                           {"createNew", false}}};
      for (auto& [key, value] : opts) {
        auto read = read_option(call, key, false);
        if (!read) return std::move(read).take_error();
        value = *read;
      }
      auto [read, write, append, truncate, create, create_new] = std::tuple{
          opts[0].second, opts[1].second, opts[2].second, opts[3].second, opts[4].second, opts[5].second};
      bool writes = write || append;
      if ((truncate || create || create_new) && !writes) {
        return err(fmt::format("failed to open file {}: truncate, create and createNew need write or append",
                               given));
      }
      flags = writes ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
      if (append) flags |= O_APPEND;
      if (truncate) flags |= O_TRUNC;
      if (create_new) {
        flags |= O_CREAT | O_EXCL;
      } else if (create) {
        flags |= O_CREAT;
      }
    }
    ScopedFd fd = open_fd(path, flags, 0666);
    if (!fd) return io_failure("failed to open file", given, errno);
    return answer_value(std::uint64_t{env.state->add(std::make_shared<OpenFile>(std::move(fd)))});
  });
}

// Runs `op` on the open file under "rid", and the id for messages.
template <class Op>
Result<std::string> on_open_file(const PluginEnv& env, const PluginCall& call, Op&& op) {
  auto rid = read_rid(call);
  if (!rid) return std::move(rid).take_error();
  auto file = env.state->get<OpenFile>(*rid, kFileKind);
  if (!file) return std::move(file).take_error();
  return op(**file, *rid);
}

Error resource_failure(std::string_view what, std::uint32_t rid, int errnum) {
  return err(fmt::format("{} resource {}: {}", what, rid, io_error_text(errnum)));
}

Result<std::string> read_op(const PluginEnv& env, const PluginCall& call) {
  return on_open_file(env, call, [&](OpenFile& file, std::uint32_t rid) -> Result<std::string> {
    auto len = read_arg<std::uint64_t>(call, "len");
    if (!len) return std::move(len).take_error();
    std::lock_guard lock(file.mutex());
    // Grows with the bytes that are really there, not with the length asked for.
    std::string bytes;
    std::array<char, 65536> chunk;
    while (bytes.size() < *len) {
      std::size_t want = std::min<std::uint64_t>(chunk.size(), *len - bytes.size());
      ssize_t n = ::read(file.fd(), chunk.data(), want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return resource_failure("failed to read", rid, errno);
      if (n == 0) break;
      bytes.append(chunk.data(), static_cast<std::size_t>(n));
    }
    return answer_value(bytes_value(bytes));
  });
}

Result<std::string> write_op(const PluginEnv& env, const PluginCall& call) {
  return on_open_file(env, call, [&](OpenFile& file, std::uint32_t rid) -> Result<std::string> {
    auto data = read_bytes_arg(call, "data");
    if (!data) return std::move(data).take_error();
    std::lock_guard lock(file.mutex());
    if (int e = write_all_fd(file.fd(), *data)) return resource_failure("failed to write", rid, e);
    return answer_value(std::uint64_t{data->size()});
  });
}

Result<std::string> seek_op(const PluginEnv& env, const PluginCall& call) {
  return on_open_file(env, call, [&](OpenFile& file, std::uint32_t rid) -> Result<std::string> {
    auto offset = read_signed_arg(call, "offset");
    if (!offset) return std::move(offset).take_error();
    auto whence = read_arg<std::uint32_t>(call, "whence");
    if (!whence) return std::move(whence).take_error();
    if (*whence > 2) return invalid_args(call.name, "whence", "expected 0 (start), 1 (current) or 2 (end)");
    constexpr std::array<int, 3> kWhence = {SEEK_SET, SEEK_CUR, SEEK_END};
    std::lock_guard lock(file.mutex());
    off_t position = ::lseek(file.fd(), static_cast<off_t>(*offset), kWhence[*whence]);
    if (position < 0) return resource_failure("failed to seek", rid, errno);
    return answer_value(std::uint64_t(position));
  });
}

Result<std::string> fstat_op(const PluginEnv& env, const PluginCall& call) {
  return on_open_file(env, call, [&](OpenFile& file, std::uint32_t rid) -> Result<std::string> {
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) {
      return resource_failure("failed to get information about", rid, errno);
    }
    return answer_value(file_info(st));
  });
}

Result<std::string> ftruncate_op(const PluginEnv& env, const PluginCall& call) {
  return on_open_file(env, call, [&](OpenFile& file, std::uint32_t rid) -> Result<std::string> {
    auto len = read_arg_or<std::uint64_t>(call, "len", 0);
    if (!len) return std::move(len).take_error();
    if (::ftruncate(file.fd(), static_cast<off_t>(*len)) != 0) {
      return resource_failure("failed to truncate", rid, errno);
    }
    return answer_value(nullptr);
  });
}

Result<std::string> truncate_op(const PluginEnv& env, const PluginCall& call) {
  return on_path(env, call, [&](const fs::path& path, const std::string& given) -> Result<std::string> {
    auto len = read_arg_or<std::uint64_t>(call, "len", 0);
    if (!len) return std::move(len).take_error();
    if (::truncate(path.c_str(), static_cast<off_t>(*len)) != 0)
      return io_failure("failed to truncate", given, errno);
    return answer_value(nullptr);
  });
}

Result<std::string> lines_op(const PluginEnv& env, const PluginCall& call) {
  return on_path(env, call, [&](const fs::path& path, const std::string& given) -> Result<std::string> {
    std::ifstream in(path, std::ios::binary);
    if (!in) return io_failure("failed to open file", given, errno);
    return answer_value(std::uint64_t{env.state->add(std::make_shared<LineReader>(std::move(in), given))});
  });
}

Result<std::string> lines_next_op(const PluginEnv& env, const PluginCall& call) {
  auto rid = read_rid(call);
  if (!rid) return std::move(rid).take_error();
  auto reader = env.state->get<LineReader>(*rid, kLinesKind);
  if (!reader) return std::move(reader).take_error();
  std::lock_guard lock((*reader)->mutex());
  std::string line;
  json::Object next;
  if (!std::getline((*reader)->in(), line)) {
    if ((*reader)->in().bad()) return err(fmt::format("failed to read file {}", (*reader)->path()));
    next["line"] = nullptr;
    next["done"] = true;
    return answer_value(next);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!is_valid_utf8(line)) return err(fmt::format("file is not valid UTF-8: {}", (*reader)->path()));
  next["line"] = line;
  next["done"] = false;
  return answer_value(next);
}

Result<std::string> remove_op(const PluginEnv& env, const PluginCall& call) {
  return on_path(env, call, [&](const fs::path& path, const std::string& given) -> Result<std::string> {
    auto recursive = read_option(call, "recursive", false);
    if (!recursive) return std::move(recursive).take_error();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return io_failure("failed to remove", given, errno);
    if (*recursive) {
      std::error_code ec;
      fs::remove_all(path, ec);
      if (ec) return io_failure("failed to remove", given, ec.value());
    } else if (::remove(path.c_str()) != 0) {
      return io_failure("failed to remove", given, errno);
    }
    return answer_value(nullptr);
  });
}

Result<std::string> two_paths_op(const PluginEnv& env, const PluginCall& call, std::string_view from_key,
                                 std::string_view to_key, bool copy) {
  std::string from_given, to_given;
  auto from = path_arg(env, call, from_key, from_given);
  if (!from) return std::move(from).take_error();
  auto to = path_arg(env, call, to_key, to_given);
  if (!to) return std::move(to).take_error();
  if (copy) {
    std::error_code ec;
    fs::copy_file(*from, *to, fs::copy_options::overwrite_existing, ec);
    if (ec)
      return err(fmt::format("failed to copy {} to {}: {}", from_given, to_given, io_error_text(ec.value())));
  } else if (::rename(from->c_str(), to->c_str()) != 0) {
    return err(fmt::format("failed to rename {} to {}: {}", from_given, to_given, io_error_text(errno)));
  }
  return answer_value(nullptr);
}

}  // namespace

Result<std::string> run_fs_operation(const PluginEnv& env, const PluginCall& call, std::string_view op) {
  if (op == "exists") return exists_op(env, call);
  if (op == "stat") return stat_op(env, call, true);
  if (op == "lstat") return stat_op(env, call, false);
  if (op == "fstat") return fstat_op(env, call);
  if (op == "mkdir") return mkdir_op(env, call);
  if (op == "read_dir") return read_dir_op(env, call);
  if (op == "read_file") return read_file_op(env, call, false);
  if (op == "read_text_file") return read_file_op(env, call, true);
  if (op == "read_text_file_lines") return lines_op(env, call);
  if (op == "read_text_file_lines_next") return lines_next_op(env, call);
  if (op == "write_file") return write_file_op(env, call, false);
  if (op == "write_text_file") return write_file_op(env, call, true);
  if (op == "create") return open_op(env, call, true);
  if (op == "open") return open_op(env, call, false);
  if (op == "read") return read_op(env, call);
  if (op == "write") return write_op(env, call);
  if (op == "seek") return seek_op(env, call);
  if (op == "ftruncate") return ftruncate_op(env, call);
  if (op == "truncate") return truncate_op(env, call);
  if (op == "remove") return remove_op(env, call);
  if (op == "rename") return two_paths_op(env, call, "oldPath", "newPath", false);
  if (op == "copy_file") return two_paths_op(env, call, "fromPath", "toPath", true);
  if (op == "watch" || op == "unwatch") return run_fs_watch_operation(env, call, op);
  return err(not_found_text(op));
}

}  // namespace fenro
