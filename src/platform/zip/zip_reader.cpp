/*
 * Parses a ZIP archive's directory once, then hands out entry contents on demand. The open
 * functions wrap a file or a buffer in a Source and pass it to parse, which locates the end
 * record, reads the central directory into a list of entries and keeps the directory's start as
 * the upper limit for entry data. Reading goes through read_to, which checks the entry, finds its
 * data behind the local header and pulls it through the decompressor while counting bytes and
 * computing the CRC-32. check_layout is a separate pass that refuses overlapping entries and fills
 * the offset table which data_offset consults first.
 */
#include "src/platform/zip/zip_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "model/result_macros.h"
#include "src/platform/scoped_fd.h"
#include "src/platform/zip/decompress.h"

namespace fenro::zip {
namespace {

// Signatures are written as u32 returns them, so the file bytes 50 4b 03 04 compare equal to
// 0x04034b50. The sizes further down cover only the fixed part of each record; names, extra fields
// and comments follow it.
constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kZip64EndSig = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kReadChunk = 65536;

// ZIP numbers are little-endian. Building them byte by byte works at odd addresses and on hosts of
// either byte order.
std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would not
// fit a signed int.
std::uint32_t u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t u64(const unsigned char* p) { return u32(p) | (static_cast<std::uint64_t>(u32(p + 4)) << 32); }

// The entry name for error texts: printable, with control bytes and broken UTF-8 escaped.
std::string shown(const std::string& name) {
  // Validity is judged for the name as a whole: one broken sequence makes every byte from 0x80 up
  // appear as an escape. Quotes and backslashes are escaped as well, so a name cannot imitate the
  // closing quote or an escape.
  bool utf8 = is_valid_utf8(name);
  std::string out = "\"";
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\\' || (c >= 0x80 && !utf8)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string hex32(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

}  // namespace

// The high byte of version_made_by names the host system: 3 is Unix and 19 is macOS. For example
// 0x031e gives host 3.
bool Entry::made_by_unix() const {
  int host = version_made_by >> 8;
  return host == 3 || host == 19;
}

// The Unix mode is the upper half of the external attributes. Other hosts yield 0, which also
// makes is_symlink false for them.
std::uint32_t Entry::unix_mode() const { return made_by_unix() ? external_attributes >> 16 : 0; }

// Compares only the file type bits. Attributes of 0xA1FF0000 give mode 0120777, whose type part
// 0120000 marks a symbolic link.
bool Entry::is_symlink() const { return (unix_mode() & 0170000) == 0120000; }

// The archive's bytes: an open file read with pread (so reads need no shared
// position and may run from several threads), or a buffer in memory.
struct ZipReader::Source {
  ScopedFd fd;
  std::string bytes;
  // Length of the archive, set once before parse; read_at checks against it for files and buffers
  // alike.
  std::uint64_t size = 0;

  Source() = default;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // Reads exactly `n` bytes at `offset`; an error when the archive ends first.
  Status read_at(std::uint64_t offset, void* to, std::size_t n) const {
    // The offset is tested first so that size - offset cannot wrap around. Adding offset and n
    // instead could overflow with the 64-bit offsets a ZIP64 archive may state.
    if (offset > size || n > size - offset) return err("unexpected end of archive");
    if (!fd) {
      std::memcpy(to, bytes.data() + offset, n);
      return {};
    }
    auto* p = static_cast<char*>(to);
    // pread may return fewer bytes than asked, so the loop continues from where it stopped, and a
    // call interrupted by a signal is repeated.
    while (n > 0) {
      ssize_t got = ::pread(fd.get(), p, n, static_cast<off_t>(offset));
      if (got < 0) {
        if (errno == EINTR) continue;
        return err(std::string("cannot read archive: ") + std::strerror(errno));
      }
      // The range was within the size taken at opening, so reaching the end here means the file
      // has become shorter since.
      if (got == 0) return err("unexpected end of archive");
      p += got;
      n -= static_cast<std::size_t>(got);
      offset += static_cast<std::uint64_t>(got);
    }
    return {};
  }
};

ZipReader::ZipReader(std::unique_ptr<Source> source, std::vector<Entry> entries, std::uint64_t data_end)
    : source_(std::move(source)), entries_(std::move(entries)), data_end_(data_end) {}
// The moves and the destructor are defined here, where Source is a complete type, because the
// unique_ptr must be able to delete it.
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

Result<ZipReader> ZipReader::open(const std::filesystem::path& path) {
  ScopedFd fd = open_fd(path, O_RDONLY);
  if (!fd) return err("cannot open " + path.string() + ": " + std::strerror(errno));
  return adopt(fd.release());
}

// Takes ownership of the descriptor. It goes into the Source before the first check, so the error
// returns leave it with an owner.
Result<ZipReader> ZipReader::adopt(int fd) {
  auto source = std::make_unique<Source>();
  source->fd.reset(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return err(std::string("cannot read archive: ") + std::strerror(errno));
  // Parsing relies on a fixed size and on reads at arbitrary offsets, which pipes and devices do
  // not offer.
  if (!S_ISREG(st.st_mode)) return err("not a ZIP archive: not a regular file");
  source->size = static_cast<std::uint64_t>(st.st_size);
  return parse(std::move(source));
}

Result<ZipReader> ZipReader::open_bytes(std::string bytes) {
  auto source = std::make_unique<Source>();
  source->size = bytes.size();
  source->bytes = std::move(bytes);
  return parse(std::move(source));
}

Result<ZipReader> ZipReader::parse(std::unique_ptr<Source> source) {
  const std::uint64_t size = source->size;
  if (size < kEndSize) return err("not a ZIP archive: no end of central directory record");

  // The end record sits in the last 22 bytes plus at most a 65535-byte comment.
  std::size_t tail_len = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndSize + 0xFFFF));
  std::uint64_t tail_pos = size - tail_len;
  std::string tail(tail_len, '\0');
  RETURN_IF_ERROR(source->read_at(tail_pos, tail.data(), tail_len));
  const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
  std::optional<std::size_t> end_at, fitting;
  // Searches backwards from the last place where a whole record fits: with a tail of 100 bytes, i
  // starts at 78. A record whose comment ends exactly at the end of the file wins at once, which
  // passes over signature bytes that merely occur inside a comment.
  for (std::size_t i = tail_len - kEndSize + 1; i-- > 0;) {
    if (u32(t + i) != kEndSig) continue;
    std::size_t comment = u16(t + i + 20);
    if (i + kEndSize + comment == tail_len) {
      end_at = i;
      break;
    }
    // Some writers leave bytes after the comment; take the last record that still fits.
    if (!fitting && i + kEndSize + comment <= tail_len) fitting = i;
  }
  if (!end_at) end_at = fitting;
  if (!end_at) return err("not a ZIP archive: no end of central directory record");
  const unsigned char* e = t + *end_at;
  const std::uint64_t end_pos = tail_pos + *end_at;
  std::uint64_t total = u16(e + 10);
  std::uint64_t cd_size = u32(e + 12);
  std::uint64_t cd_offset = u32(e + 16);
  std::uint64_t cd_end = end_pos;  // the central directory ends where the next record starts
  bool zip64 = false;

  // A ZIP64 locator, if there is one, lies directly in front of the end record. Without its
  // signature, the 16-bit and 32-bit values read above stand.
  if (end_pos >= kZip64LocatorSize) {
    unsigned char loc[kZip64LocatorSize];
    RETURN_IF_ERROR(source->read_at(end_pos - kZip64LocatorSize, loc, sizeof loc));
    if (u32(loc) == kZip64LocatorSig) {
      if (u32(loc + 16) > 1) return err("archives split over several files are not supported");
      // The record normally sits right before the locator; its stated offset is
      // wrong when data was put in front of the archive.
      std::uint64_t stated = u64(loc + 8);
      // Where no record fits in front of the locator, size serves as a position that the loop
      // below skips.
      std::uint64_t before =
          end_pos - kZip64LocatorSize >= kZip64EndSize ? end_pos - kZip64LocatorSize - kZip64EndSize : size;
      unsigned char rec[kZip64EndSize];
      bool found = false;
      for (std::uint64_t at : {stated, before}) {
        if (at >= size || size - at < kZip64EndSize) continue;
        RETURN_IF_ERROR(source->read_at(at, rec, sizeof rec));
        if (u32(rec) == kZip64EndSig) {
          found = true;
          // The directory now has to end at the ZIP64 record rather than at the plain end record.
          cd_end = at;
          break;
        }
      }
      if (!found) return err("damaged ZIP64 end of central directory record");
      zip64 = true;
      total = u64(rec + 32);
      cd_size = u64(rec + 40);
      cd_offset = u64(rec + 48);
    }
  }

  // Each comparison protects the next subtraction: cd_size is known to fit before cd_end - cd_size
  // is formed, and cd_offset before shift is.
  if (cd_size > cd_end || cd_offset > cd_end - cd_size)
    return err("the central directory lies outside the archive (truncated or damaged file)");
  // Bytes in front of the archive (a self-extractor stub, say) move every offset.
  const std::uint64_t shift = cd_end - cd_size - cd_offset;
  // Equals cd_end - cd_size. For a directory of 100 bytes ending at 1000 with a stated offset of
  // 880, shift is 20 and the directory starts at 900; each local header offset then also moves by
  // 20.
  const std::uint64_t cd_start = cd_offset + shift;

  std::string cd(static_cast<std::size_t>(cd_size), '\0');
  RETURN_IF_ERROR(source->read_at(cd_start, cd.data(), cd.size()));
  const auto* c = reinterpret_cast<const unsigned char*>(cd.data());

  std::vector<Entry> entries;
  // The stated count is unverified at this point, so the reservation is capped by the number of
  // minimal 46-byte records that the directory has room for.
  entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(total, cd_size / kCentralSize)));
  std::size_t pos = 0;
  while (pos < cd.size()) {
    const std::string where = "central directory record " + std::to_string(entries.size() + 1);
    if (cd.size() - pos < kCentralSize || u32(c + pos) != kCentralSig) return err(where + " is damaged");
    const unsigned char* h = c + pos;
    std::size_t name_len = u16(h + 28), extra_len = u16(h + 30), comment_len = u16(h + 32);
    // Subtracting kCentralSize cannot wrap because the check above has made sure of that many
    // bytes.
    if (cd.size() - pos - kCentralSize < name_len + extra_len + comment_len)
      return err(where + " is damaged");
    Entry entry;
    entry.version_made_by = u16(h + 4);
    entry.flags = u16(h + 8);
    entry.method = u16(h + 10);
    entry.dos_time = u16(h + 12);
    entry.dos_date = u16(h + 14);
    entry.crc32 = u32(h + 16);
    entry.compressed_size = u32(h + 20);
    entry.uncompressed_size = u32(h + 24);
    entry.external_attributes = u32(h + 38);
    std::uint64_t offset = u32(h + 42);
    entry.name.assign(reinterpret_cast<const char*>(h + kCentralSize), name_len);

    // ZIP64 extra field: the 64-bit values of the fields that hold all ones, in this order.
    bool need_usize = entry.uncompressed_size == 0xFFFFFFFF;
    bool need_csize = entry.compressed_size == 0xFFFFFFFF;
    bool need_offset = offset == 0xFFFFFFFF;
    const unsigned char* x = h + kCentralSize + name_len;
    std::size_t xpos = 0;
    while (xpos + 4 <= extra_len) {
      std::uint16_t id = u16(x + xpos), len = u16(x + xpos + 2);
      // A field that claims more than the extra data holds ends the search without an error; the
      // entry keeps its 32-bit values.
      if (xpos + 4 + len > extra_len) break;
      if (id == 0x0001) {
        const unsigned char* f = x + xpos + 4;
        std::size_t left = len;
        auto take = [&](std::uint64_t& to) {
          if (left < 8) return false;
          to = u64(f);
          f += 8;
          left -= 8;
          return true;
        };
        if ((need_usize && !take(entry.uncompressed_size)) || (need_csize && !take(entry.compressed_size)) ||
            (need_offset && !take(offset)))
          return err(where + " has a damaged ZIP64 extra field");
        need_usize = need_csize = need_offset = false;
        break;
      }
      xpos += 4 + len;
    }
    // Tested in two steps so that offset + shift cannot overflow.
    if (offset > size || shift > size - offset) return err(where + " points outside the archive");
    entry.local_header_offset = offset + shift;
    entries.push_back(std::move(entry));
    pos += kCentralSize + name_len + extra_len + comment_len;
  }
  // The plain end record counts in 16 bits, so 65537 entries are stated as 1 and only the low bits
  // are compared. A ZIP64 count must match in full.
  if (entries.size() != total && (zip64 || (entries.size() & 0xFFFF) != total))
    return err("the central directory holds " + std::to_string(entries.size()) +
               " entries, the end record says " + std::to_string(total));
  // The start of the directory becomes data_end_, the limit that local headers and compressed data
  // may not cross.
  return ZipReader(std::move(source), std::move(entries), cd_start);
}

// Linear search by exact bytes; with duplicate names the first entry in directory order is
// returned.
std::optional<std::size_t> ZipReader::find(std::string_view name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].name == name) return i;
  return std::nullopt;
}

Result<std::uint64_t> ZipReader::data_offset(const Entry& entry) const {
  // The index comes from pointer distance, so the argument must be an element of entries_ itself,
  // not a copy.
  const std::size_t index = static_cast<std::size_t>(&entry - entries_.data());
  // A stored 0 means not known: real data starts at least 30 bytes in, behind its local header.
  if (index < data_offsets_.size() && data_offsets_[index] != 0) return data_offsets_[index];
  const std::uint64_t at = entry.local_header_offset;
  if (at > data_end_ || data_end_ - at < kLocalSize)
    return err("entry " + shown(entry.name) + " lies outside the archive");
  unsigned char h[kLocalSize];
  RETURN_IF_ERROR(source_->read_at(at, h, sizeof h));
  if (u32(h) != kLocalSig) return err("entry " + shown(entry.name) + " has a damaged local header");
  // Uses the name and extra lengths of the local header, since its extra field may differ in
  // length from the one in the central directory.
  std::uint64_t data = at + kLocalSize + u16(h + 26) + u16(h + 28);
  if (data > data_end_ || data_end_ - data < entry.compressed_size)
    return err("entry " + shown(entry.name) + " lies outside the archive");
  return data;
}

Status ZipReader::check(std::size_t index) const {
  if (index >= entries_.size())
    return err("no entry number " + std::to_string(index) + " (the archive holds " +
               std::to_string(entries_.size()) + ")");
  const Entry& entry = entries_[index];
  // Comes before the method check so that method 99 is reported as encryption and not as an
  // unsupported method.
  if (entry.is_encrypted() || entry.method == 99) return err("entry " + shown(entry.name) + " is encrypted");
  if (!method_supported(entry.method))
    return err("entry " + shown(entry.name) +
               " uses an unsupported compression method: " + method_name(entry.method));
  RETURN_IF_ERROR(data_offset(entry));
  return {};
}

// Writes data_offsets_, which the const methods read without a lock, so it must finish before the
// reader is shared between threads.
Status ZipReader::check_layout() {
  struct Range {
    std::uint64_t start;
    std::uint64_t end;
    std::size_t index;
  };
  std::vector<Range> ranges;
  ranges.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    const std::uint64_t at = entry.local_header_offset;
    if (at > data_end_ || data_end_ - at < kLocalSize)
      return err("entry " + shown(entry.name) + " reaches into the central directory");
    unsigned char h[kLocalSize];
    RETURN_IF_ERROR(source_->read_at(at, h, sizeof h));
    // An entry without a local signature is left out here and keeps offset 0, so data_offset reads
    // its header again and reports the damage when that entry is used.
    if (u32(h) != kLocalSig) continue;
    const std::uint64_t data = at + kLocalSize + u16(h + 26) + u16(h + 28);
    if (data > data_end_ || data_end_ - data < entry.compressed_size)
      return err("entry " + shown(entry.name) + " reaches into the central directory");
    // A range runs from the local header to the end of the compressed data. Gaps between ranges
    // are accepted.
    ranges.push_back({at, data + entry.compressed_size, i});
  }
  std::vector<std::uint64_t> offsets(entries_.size(), 0);
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
    return a.start != b.start ? a.start < b.start : a.index < b.index;
  });
  // The range reaching furthest so far: one entry may cover several that follow it.
  const Range* furthest = nullptr;
  for (const Range& range : ranges) {
    // Ends are exclusive: 0 to 100 followed by 100 to 150 passes, while 0 to 100 followed by 90 to
    // 150 is refused. Two entries sharing one local header also overlap.
    if (furthest != nullptr && range.start < furthest->end) {
      return err("entries " + shown(entries_[furthest->index].name) + " and " +
                 shown(entries_[range.index].name) + " overlap in the archive");
    }
    if (furthest == nullptr || range.end > furthest->end) furthest = &range;
    offsets[range.index] = range.end - entries_[range.index].compressed_size;
  }
  // Stored only after all ranges have passed, so a failed check leaves the earlier table in place.
  data_offsets_ = std::move(offsets);
  return {};
}

Status ZipReader::check_size(std::size_t index, std::uint64_t max_size) const {
  // at() throws for a bad index; read_to runs check first, which turns that case into an error
  // status.
  const Entry& entry = entries_.at(index);
  if (entry.uncompressed_size > max_size)
    return err("entry " + shown(entry.name) + " is too large: " + std::to_string(entry.uncompressed_size) +
               " bytes, more than the limit of " + std::to_string(max_size));
  return {};
}

// The sink receives data before the final size and CRC-32 checks, so a caller must not rely on
// what it got until this returns success.
Status ZipReader::read_to(std::size_t index, std::uint64_t max_size, const ChunkSink& sink) const {
  RETURN_IF_ERROR(check(index));
  RETURN_IF_ERROR(check_size(index, max_size));
  const Entry& entry = entries_[index];
  const std::string name = shown(entry.name);
  ASSIGN_OR_RETURN(auto data, data_offset(entry));

  std::uint64_t in_pos = data;
  std::uint64_t in_left = entry.compressed_size;
  ByteSource source = [&](unsigned char* buffer, std::size_t capacity) -> Result<std::size_t> {
    // Limiting n to in_left keeps the decompressor from reading into the next entry; once nothing
    // is left, the 0 tells it that the input has ended.
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>({in_left, capacity, kReadChunk}));
    if (n == 0) return std::size_t{0};
    RETURN_IF_ERROR(source_->read_at(in_pos, buffer, n));
    in_pos += n;
    in_left -= n;
    return n;
  };

  std::uint64_t produced = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  // Tells errors raised in the checked sink, which are passed on unchanged, from decoding errors,
  // which get the entry's name added.
  bool sink_failed = false;
  ByteSink checked = [&](std::string_view chunk) -> Status {
    // produced never exceeds the declared size, so the subtraction cannot wrap. With 10 bytes
    // declared and 8 produced, a chunk of 3 is refused before the caller's sink sees it.
    if (chunk.size() > entry.uncompressed_size - produced) {
      sink_failed = true;
      return err("entry " + name + " holds more data than its declared size of " +
                 std::to_string(entry.uncompressed_size) + " bytes");
    }
    produced += chunk.size();
    crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
    Status st = sink(chunk);
    if (!st) sink_failed = true;
    return st;
  };
  if (Status st = decompress(entry.method, entry.flags, entry.uncompressed_size, source, checked); !st) {
    if (sink_failed) return st;
    return err("cannot decompress entry " + name + ": " + st.error());
  }
  if (produced != entry.uncompressed_size)
    return err("entry " + name + " is shorter than its declared size (" + std::to_string(produced) + " of " +
               std::to_string(entry.uncompressed_size) + " bytes)");
  // uLong can be wider than 32 bits, hence the cast before comparing.
  if (static_cast<std::uint32_t>(crc) != entry.crc32)
    return err("CRC-32 mismatch in entry " + name + " (stored " + hex32(entry.crc32) + ", computed " +
               hex32(static_cast<std::uint32_t>(crc)) + ")");
  return {};
}

Result<std::string> ZipReader::read(std::size_t index, std::uint64_t max_size) const {
  std::string out;
  // A bad index only skips the reservation; read_to then reports it. The declared size is
  // unproven, so at most 16 MiB is reserved up front and the string grows beyond that as data
  // arrives.
  if (index < entries_.size())
    out.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>({entries_[index].uncompressed_size, max_size, 16u << 20})));
  RETURN_IF_ERROR(read_to(index, max_size, [&](std::string_view chunk) -> Status {
    out.append(chunk);
    return {};
  }));
  return out;
}

}  // namespace fenro::zip
