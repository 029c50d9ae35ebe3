#pragma once
// Writes ZIP archives: entries stored or compressed with DEFLATE, no encryption.
// Each entry's header is completed in place once its data is written, so the
// archive needs no data descriptors; ZIP64 records appear only where an entry asks
// for the large-file option or the archive outgrows the 32-bit fields.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/result.h"

namespace fenro::zip {

// A modification time in the ZIP (MS-DOS) form: 2-second steps, years 1980 to 2107.
struct DosDateTime {
  std::uint16_t date = (1 << 5) | 1;  // 1980-01-01
  std::uint16_t time = 0;

  // Values outside the form's range are clamped to its first or last moment.
  static DosDateTime from_parts(int year, int month, int day, int hour, int minute, int second);
  // The UTC calendar time of `when`.
  static DosDateTime from_time(std::chrono::system_clock::time_point when);
};

enum class Compression { stored, deflate };

struct EntryOptions {
  Compression compression = Compression::deflate;
  int level = 6;  // DEFLATE level, 0 to 9
  DosDateTime modified;
  // Without it an entry is limited to 4 GiB - 1 bytes, compressed and uncompressed.
  bool large_file = false;
  // The Unix st_mode to record; none gives 0100644 for files and 040755 for folders.
  std::optional<std::uint32_t> unix_mode;
};

class ZipWriter {
 public:
  // Writes a new file that replaces the one at `path` when finish() succeeds (through a temporary
  // beside it, flushed to disk); until then, and after a failure, `path` is left as it was.
  static Result<ZipWriter> create(const std::filesystem::path& path);
  // Writes into `fd` from its current position, an open file that the caller keeps owning, flushes
  // and closes: finish() writes the last bytes but neither flushes nor closes it.  `name` stands for
  // the file in error texts.
  static ZipWriter write_to(int fd, std::string name);

  ZipWriter(ZipWriter&&) noexcept;
  ZipWriter& operator=(ZipWriter&&) noexcept;
  // Finishes the archive if finish() was not called, with the entries written so far.
  ~ZipWriter();

  // Ends the current entry and starts a new one.  A name ending in "/" is a folder
  // entry: stored, and it takes no data.
  Status start_entry(std::string_view name, const EntryOptions& options);
  // Adds bytes to the current entry.
  Status write(std::string_view bytes);
  // Ends the current entry, writes the central directory and, for create(), puts the file in place.
  Status finish();

 private:
  struct Impl;
  explicit ZipWriter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace fenro::zip
