#pragma once
// Reads ZIP archives (jars, modpacks): the central directory, ZIP64 records, and
// entries stored or compressed with DEFLATE, Deflate64, bzip2, LZMA, Zstandard or XZ.
// Everything read from the archive is treated as hostile: sizes in headers are
// never trusted for allocation, every read is bounded, and the caller gives an
// upper bound on each entry's decompressed size.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/result.h"
#include "model/utf8.h"  // is_valid_utf8, for entry names

namespace fenro::zip {

// Compression methods by their number in the ZIP format.
enum Method : std::uint16_t {
  kStored = 0,
  kDeflate = 8,
  kDeflate64 = 9,
  kBzip2 = 12,
  kLzma = 14,
  kZstandard = 93,
  kXz = 95,
};

// One central directory record.
struct Entry {
  std::string name;  // the raw bytes as stored; see utf8_flag() and is_valid_utf8()
  std::uint16_t version_made_by = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint32_t external_attributes = 0;
  std::uint64_t local_header_offset = 0;  // position in the file, after any data in front of the archive

  bool is_dir() const { return !name.empty() && name.back() == '/'; }
  bool is_encrypted() const { return (flags & 0x0001) != 0; }
  // General purpose flag bit 11: the writer declared the name UTF-8.
  bool utf8_flag() const { return (flags & 0x0800) != 0; }
  // Made on Unix (or macOS), where the upper 16 bits of the external attributes are st_mode.
  bool made_by_unix() const;
  // The Unix st_mode, 0 when the entry was not made on Unix.
  std::uint32_t unix_mode() const;
  bool is_symlink() const;
};

// Takes decompressed bytes chunk by chunk; an error stops the read and is answered unchanged.
using ChunkSink = std::function<Status(std::string_view chunk)>;

class ZipReader {
 public:
  // Reads the central directory of the file at `path`.
  static Result<ZipReader> open(const std::filesystem::path& path);
  // Same over an open file descriptor, which the reader then owns (closed also on failure).
  static Result<ZipReader> adopt(int fd);
  // Same over bytes in memory.
  static Result<ZipReader> open_bytes(std::string bytes);

  ZipReader(ZipReader&&) noexcept;
  ZipReader& operator=(ZipReader&&) noexcept;
  ~ZipReader();

  std::size_t size() const { return entries_.size(); }
  const Entry& entry(std::size_t index) const { return entries_.at(index); }
  const std::vector<Entry>& entries() const { return entries_; }
  // The first entry whose name is exactly `name`.
  std::optional<std::size_t> find(std::string_view name) const;

  // Opens the entry without decompressing it: fails for an index out of range, an
  // encrypted entry, a compression method this reader cannot decode, or a local
  // header that is missing or points outside the archive.
  Status check(std::size_t index) const;

  // Refuses an archive whose entries share bytes: the ranges from two entries' local headers to the
  // ends of their data overlap, or an entry's range reaches into the central directory.  Such an
  // archive lets a few bytes stand for any number of large files.  An entry whose local header is
  // damaged is left to check().  Errors: "entries {} and {} overlap in the archive", "entry {}
  // reaches into the central directory", or the read error, each name quoted.
  // Remembers where each entry's data starts, so later reads need no local header again.
  Status check_layout();

  // Refuses an entry whose declared size exceeds `max_size` (the reads below refuse it the same
  // way), so that a caller can refuse an archive before reading any of it:
  // "entry {} is too large: {} bytes, more than the limit of {}", the name quoted.
  Status check_size(std::size_t index, std::uint64_t max_size) const;

  // Decompresses the whole entry.  Fails once the output would exceed `max_size` or
  // the entry's declared size, when the output is shorter than declared, and when its
  // CRC-32 does not match.
  Result<std::string> read(std::size_t index, std::uint64_t max_size) const;
  // Same, handing the output to `sink` in chunks instead of holding it.  The checks
  // that need the whole output (size, CRC-32) come after the last chunk, so a caller
  // that writes a file must drop it when this fails.
  Status read_to(std::size_t index, std::uint64_t max_size, const ChunkSink& sink) const;

 private:
  struct Source;
  ZipReader(std::unique_ptr<Source> source, std::vector<Entry> entries, std::uint64_t data_end);
  static Result<ZipReader> parse(std::unique_ptr<Source> source);
  Result<std::uint64_t> data_offset(const Entry& entry) const;

  std::unique_ptr<Source> source_;
  std::vector<Entry> entries_;
  std::uint64_t data_end_ = 0;  // where the central directory starts: entry data lies before it
  // Where each entry's data starts, once check_layout() has read every local header (0: not known),
  // so that opening an entry afterwards reads no header again.
  std::vector<std::uint64_t> data_offsets_;
};

}  // namespace fenro::zip
