#pragma once
// A temporary file in the same folder as the file it will become: written
// whole, then renamed over the target, so nobody ever sees a half-written
// file.  Dropped without commit(), it is removed.

#include <filesystem>
#include <string_view>

#include "model/result.h"

namespace fenro {

class SiblingTemp {
 public:
  // Creates a new empty file ".fenro-<tag>-<random>.tmp" beside `target` (the folder is not
  // created).  When a regular file is already at `target`, the new one gets its permission bits.
  // Errors are io_error_text of the failing step.
  static Result<SiblingTemp> create(const std::filesystem::path& target, std::string_view tag);

  SiblingTemp(SiblingTemp&& other) noexcept;
  SiblingTemp& operator=(SiblingTemp&&) = delete;
  SiblingTemp(const SiblingTemp&) = delete;
  ~SiblingTemp();

  const std::filesystem::path& path() const { return path_; }
  // The open descriptor, -1 after close_fd().
  int fd() const { return fd_; }
  // Closes the descriptor (for writers that open the path themselves).
  void close_fd();

  // Appends bytes; io_error_text on failure.
  Status write(std::string_view bytes);

  // Flushes the file to disk, renames it over the target and flushes the folder.  On failure the
  // temporary is removed when the object goes; the target is left as it was.
  Status commit();

 private:
  SiblingTemp(std::filesystem::path target, std::filesystem::path path, int fd);

  std::filesystem::path target_;
  std::filesystem::path path_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace fenro
