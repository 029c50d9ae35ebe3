/*
 * Writes a ZIP archive front to back, going back only to fill in the checksum and sizes in each
 * entry's local header. ZipWriter forwards to Impl: start() ends the previous entry and writes a
 * provisional header, write() adds data, stored or through zlib, and finish() ends the last entry
 * and writes the central directory from the kept records. All positions count from 0, so the
 * descriptor must be seekable and stand at the start of its file. Failures of I/O or the encoder
 * are final for the archive; misuse and oversized entries are not.
 */
#include "src/platform/zip/zip_writer.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "model/result_macros.h"
#include "src/platform/atomic_file.h"
#include "src/platform/scoped_fd.h"
#include "src/platform/zip/zip_reader.h"

namespace fenro::zip {
namespace {

// In a 32-bit size or offset field all ones means that the value is in the ZIP64 field. 0xFFFFFFFF
// itself therefore cannot be stored plainly, which is why the comparisons use >=.
constexpr std::uint32_t kMax32 = 0xFFFFFFFF;
constexpr std::size_t kFlushAt = 1 << 20;

// Writes little-endian, as ZIP requires, and silently drops bits above the lowest 16, so callers
// must keep values in range.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void put64(std::string& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}
std::uint32_t low32(std::uint64_t v) { return v >= kMax32 ? kMax32 : static_cast<std::uint32_t>(v); }

// Filled by start(), updated while data arrives and kept until finish(), which repeats it in the
// central directory. `large` means that the local header has room for 64-bit sizes, and `offset`
// is where that header begins.
struct Record {
  std::string name;
  std::uint16_t version_needed = 20;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  DosDateTime modified;
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0;
  std::uint64_t uncompressed = 0;
  std::uint64_t offset = 0;
  std::uint32_t external = 0;
  bool large = false;
  bool folder = false;
};

}  // namespace

// Packs the parts into two 16-bit fields without checking month to second. 2024-05-06 07:08:11
// gives the date 44 * 512 + 5 * 32 + 6 = 22694 and the time 14336 + 256 + 5 = 14597; the odd
// second is lost. The year has seven bits, so 1980 + 127 = 2107 is the last one and later dates
// become its final moment.
DosDateTime DosDateTime::from_parts(int year, int month, int day, int hour, int minute, int second) {
  DosDateTime d;
  if (year < 1980) return d;
  if (year > 2107) {
    year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
  }
  d.date = static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
  d.time = static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
  return d;
}

DosDateTime DosDateTime::from_time(std::chrono::system_clock::time_point when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  // The parts are taken in UTC, so the result does not depend on the machine's time zone.
  if (gmtime_r(&t, &tm) == nullptr) return DosDateTime{};
  return from_parts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

struct ZipWriter::Impl {
  std::optional<AtomicFileWriter> owned;  // the file create() replaces; put in place by finish()
  int fd = -1;                            // owned's descriptor, or one lent by write_to()
  std::string path;
  std::string buffer;        // bytes not yet written to the file
  std::uint64_t offset = 0;  // archive size so far, buffer included
  std::vector<Record> records;
  std::optional<std::string> failed;  // the first I/O failure; every later call answers it
  bool finished = false;

  bool in_entry = false;
  bool oversize = false;  // the current entry outgrew 4 GiB without the large-file option
  Record current;
  z_stream z{};
  bool z_active = false;

  // Frees zlib's memory for an entry that was never ended. Finishing the archive is left to
  // ZipWriter.
  ~Impl() {
    if (z_active) deflateEnd(&z);
  }

  Status fail(std::string text) {
    if (!failed) failed = std::move(text);
    return err(*failed);
  }

  Status flush() {
    if (int e = write_all_fd(fd, buffer)) return fail("cannot write " + path + ": " + std::strerror(e));
    buffer.clear();
    return {};
  }

  Status put(const char* data, std::size_t n) {
    buffer.append(data, n);
    offset += n;
    // offset has already moved on, so positions taken from it are right even while the bytes still
    // wait in the buffer.
    if (buffer.size() >= kFlushAt) return flush();
    return {};
  }

  Status pwrite_all(const std::string& bytes, std::uint64_t at) {
    if (int e = write_all_fd_at(fd, bytes, static_cast<off_t>(at)))
      return fail("cannot write " + path + ": " + std::strerror(e));
    return {};
  }

  // The largest size allowed without the large-file option is 4294967294. This does not go through
  // fail(), so the archive can go on once end_entry() has removed the entry.
  Status check_size() {
    if (current.large || (current.uncompressed < kMax32 && current.compressed < kMax32)) return {};
    oversize = true;
    return err("entry " + current.name +
               " is 4 GiB or larger and was not started with the large-file option");
  }

  // Runs the deflater over `input` (empty with Z_FINISH to end the stream).
  Status deflate_some(std::string_view input, int mode) {
    char out[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    for (;;) {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      int ret = ::deflate(&z, mode);
      if (ret == Z_STREAM_ERROR) return fail("the DEFLATE encoder failed");
      std::size_t produced = sizeof out - z.avail_out;
      current.compressed += produced;
      RETURN_IF_ERROR(put(out, produced));
      // With Z_NO_FLUSH the work is done when the input is used up and the output block is not
      // full; a full block may mean that more output is waiting. With Z_FINISH only Z_STREAM_END
      // counts.
      if (mode == Z_FINISH ? ret == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) return {};
    }
  }

  Status write(std::string_view bytes) {
    if (failed) return err(*failed);
    if (finished) return err("the archive is already finished");
    if (!in_entry) return err("no entry has been started");
    if (current.folder) return err("folder entry " + current.name + " takes no data");
    if (oversize) return check_size();
    while (!bytes.empty()) {
      // zlib takes 32-bit lengths, so the input is cut into pieces of 1 GiB. Checking after each
      // piece also stops early: 5 GiB in one call ends after the fourth piece.
      std::string_view piece = bytes.substr(0, 1 << 30);
      bytes.remove_prefix(piece.size());
      current.crc = static_cast<std::uint32_t>(
          crc32(current.crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size())));
      current.uncompressed += piece.size();
      if (current.method == 0) {
        current.compressed += piece.size();
        RETURN_IF_ERROR(put(piece.data(), piece.size()));
      } else {
        RETURN_IF_ERROR(deflate_some(piece, Z_NO_FLUSH));
      }
      RETURN_IF_ERROR(check_size());
    }
    return {};
  }

  // Completes the current entry's local header.  An entry that outgrew its size
  // limit is cut off the file so that the archive stays whole without it.
  Status end_entry() {
    if (!in_entry) return {};
    // Cleared first, so that an error below does not leave the entry half open for the next call.
    in_entry = false;
    Status result;
    if (z_active) {
      if (!oversize) result = deflate_some({}, Z_FINISH);
      deflateEnd(&z);
      z_active = false;
      // Ending the stream can write out held-back data, which may push the compressed size over
      // the limit only now.
      if (result) result = check_size();
    }
    if (failed) return err(*failed);
    // The header may still be in the buffer. Patching the file before flushing would let the later
    // flush write the placeholders over the patch.
    RETURN_IF_ERROR(flush());
    if (oversize) {
      // Cuts the file back to the start of this entry's header and moves the file position there
      // too, so the next entry takes its place without a gap.
      if (::ftruncate(fd, static_cast<off_t>(current.offset)) != 0 ||
          ::lseek(fd, static_cast<off_t>(current.offset), SEEK_SET) < 0)
        return fail("cannot write " + path + ": " + std::strerror(errno));
      offset = current.offset;
      oversize = false;
      return err("entry " + current.name +
                 " was left out: it is 4 GiB or larger and was not started with the large-file option");
    }
    std::string patch;
    put32(patch, current.crc);
    put32(patch, current.large ? kMax32 : static_cast<std::uint32_t>(current.compressed));
    put32(patch, current.large ? kMax32 : static_cast<std::uint32_t>(current.uncompressed));
    // The CRC-32 and both sizes lie together at offset 14, after the signature and five 16-bit
    // fields.
    RETURN_IF_ERROR(pwrite_all(patch, current.offset + 14));
    if (current.large) {
      patch.clear();
      put64(patch, current.uncompressed);
      put64(patch, current.compressed);
      // Skips the header, the name and the 4 bytes of id and length: with a 9-byte name that is 43
      // bytes in. ZIP64 puts the uncompressed size first, the reverse of the header.
      RETURN_IF_ERROR(pwrite_all(patch, current.offset + 30 + current.name.size() + 4));
    }
    records.push_back(std::move(current));
    return result;
  }

  Status start(std::string_view name, const EntryOptions& options) {
    if (failed) return err(*failed);
    if (finished) return err("the archive is already finished");
    if (name.empty()) return err("an entry name cannot be empty");
    if (name.size() > 0xFFFF) return err("entry name is longer than 65535 bytes");
    if (options.level < 0 || options.level > 9) return err("DEFLATE level must be between 0 and 9");
    // The arguments are checked before this, so a bad call leaves the current entry open. If the
    // previous entry is dropped as oversized, that error is returned and the new entry is not
    // started; a second call starts it.
    RETURN_IF_ERROR(end_entry());

    Record r;
    r.name = std::string(name);
    r.folder = name.back() == '/';
    r.method = (r.folder || options.compression == Compression::stored) ? 0 : 8;
    r.large = options.large_file;
    r.version_needed = r.large ? 45 : 20;
    // Names beyond ASCII are marked UTF-8 when they are; other bytes stay unmarked, as
    // tools then read them in the old code page.
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) &&
        is_valid_utf8(name))
      r.flags |= 0x0800;
    r.modified = options.modified;
    std::uint32_t mode = options.unix_mode.value_or(r.folder ? 040755 : 0100644);
    // A plain file gets 0x81A40000 and a folder 0x41ED0010, where 0x10 is the DOS directory
    // attribute. A given unix_mode is stored unchanged, so it has to carry the file type bits
    // itself.
    r.external = (mode << 16) | (r.folder ? 0x10 : 0);
    r.offset = offset;

    std::string h;
    put32(h, 0x04034b50);
    put16(h, r.version_needed);
    put16(h, r.flags);
    put16(h, r.method);
    put16(h, r.modified.time);
    put16(h, r.modified.date);
    put32(h, 0);  // CRC-32 and sizes are filled in when the entry ends
    put32(h, r.large ? kMax32 : 0);
    put32(h, r.large ? kMax32 : 0);
    put16(h, static_cast<std::uint32_t>(name.size()));
    // 20 is 2 + 2 + 8 + 8 bytes. The room must be reserved now, since nothing can be inserted once
    // data follows.
    put16(h, r.large ? 20 : 0);
    h += name;
    if (r.large) {
      put16(h, 0x0001);
      put16(h, 16);
      put64(h, 0);
      put64(h, 0);
    }
    RETURN_IF_ERROR(put(h.data(), h.size()));

    if (r.method == 8) {
      z = z_stream{};
      // Negative window bits select raw DEFLATE without zlib's own header and checksum, which is
      // the form ZIP entries hold.
      if (deflateInit2(&z, options.level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return fail("cannot start the DEFLATE encoder");
      z_active = true;
    }
    current = std::move(r);
    in_entry = true;
    return {};
  }

  Status finish() {
    if (failed) return err(*failed);
    if (finished) return err("the archive is already finished");
    // An oversized last entry must not spoil the rest, so its error is held back, the archive is
    // completed and the error is returned at the end.
    Status entry_status = end_entry();
    if (failed) return err(*failed);

    const std::uint64_t cd_offset = offset;
    std::string cd;
    for (const Record& r : records) {
      std::string extra;
      // Holds only the values that do not fit, in this fixed order; a reader tells which are
      // present by the all-ones fields. A small entry starting beyond 4 GiB gets just its offset,
      // 8 bytes, or 12 with id and length.
      if (r.uncompressed >= kMax32) put64(extra, r.uncompressed);
      if (r.compressed >= kMax32) put64(extra, r.compressed);
      if (r.offset >= kMax32) put64(extra, r.offset);
      if (!extra.empty()) {
        std::string field;
        put16(field, 0x0001);
        put16(field, static_cast<std::uint32_t>(extra.size()));
        extra = field + extra;
      }
      std::uint16_t needed = (r.large || !extra.empty()) ? 45 : r.version_needed;
      put32(cd, 0x02014b50);
      put16(cd, (3u << 8) | needed);  // made on Unix: the external attributes hold st_mode
      put16(cd, needed);
      put16(cd, r.flags);
      put16(cd, r.method);
      put16(cd, r.modified.time);
      put16(cd, r.modified.date);
      put32(cd, r.crc);
      put32(cd, low32(r.compressed));
      put32(cd, low32(r.uncompressed));
      put16(cd, static_cast<std::uint32_t>(r.name.size()));
      put16(cd, static_cast<std::uint32_t>(extra.size()));
      put16(cd, 0);  // comment
      put16(cd, 0);  // disk
      put16(cd, 0);  // internal attributes
      put32(cd, r.external);
      put32(cd, low32(r.offset));
      cd += r.name;
      cd += extra;
      // Hands the directory over in parts of about 1 MiB, so that its bytes are not all held in
      // memory. Its size is later taken from offset, which counts these parts as well.
      if (cd.size() >= kFlushAt) {
        RETURN_IF_ERROR(put(cd.data(), cd.size()));
        cd.clear();
      }
    }
    RETURN_IF_ERROR(put(cd.data(), cd.size()));
    const std::uint64_t cd_size = offset - cd_offset;
    const std::uint64_t count = records.size();

    std::string end;
    if (count >= 0xFFFF || cd_size >= kMax32 || cd_offset >= kMax32) {
      const std::uint64_t record_at = offset;
      put32(end, 0x06064b50);
      // The length of the rest of this record, without the signature and this field: 2 + 2 + 4 + 4
      // + 4 * 8 = 44.
      put64(end, 44);
      put16(end, (3u << 8) | 45);
      put16(end, 45);
      put32(end, 0);
      put32(end, 0);
      put64(end, count);
      put64(end, count);
      put64(end, cd_size);
      put64(end, cd_offset);
      put32(end, 0x07064b50);
      put32(end, 0);
      put64(end, record_at);
      put32(end, 1);
    }
    std::uint32_t short_count = count >= 0xFFFF ? 0xFFFF : static_cast<std::uint32_t>(count);
    // The ordinary end record is written in either case and must come last; values too large for
    // it are all ones and send readers to the ZIP64 record.
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, short_count);
    put16(end, short_count);
    put32(end, low32(cd_size));
    put32(end, low32(cd_offset));
    put16(end, 0);
    RETURN_IF_ERROR(put(end.data(), end.size()));
    RETURN_IF_ERROR(flush());
    if (owned) {
      // Puts the new file in place only after all bytes are flushed. A descriptor lent through
      // write_to() has no such step and is not closed here.
      if (Status placed = owned->commit(Durability::synced); !placed) {
        return fail("cannot write " + path + ": " + placed.error());
      }
    }
    fd = -1;
    finished = true;
    return entry_status;
  }
};

ZipWriter::ZipWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&& other) noexcept {
  if (this != &other) {
    // The archive held so far would otherwise be lost with its Impl, so it is finished first. Its
    // result is dropped.
    if (impl_ && !impl_->finished && !impl_->failed) (void)impl_->finish();
    impl_ = std::move(other.impl_);
  }
  return *this;
}

// Finishes an archive the caller left open, but has no way to report an error. Callers that need
// to know must call finish() themselves.
ZipWriter::~ZipWriter() {
  if (impl_ && !impl_->finished && !impl_->failed) (void)impl_->finish();
}

Result<ZipWriter> ZipWriter::create(const std::filesystem::path& path) {
  auto file = AtomicFileWriter::create(path);
  if (!file) return err("cannot create " + path.string() + ": " + file.error());
  auto impl = std::make_unique<Impl>();
  impl->owned.emplace(std::move(file).value());
  impl->fd = impl->owned->fd();
  impl->path = path.string();
  return ZipWriter(std::move(impl));
}

// The descriptor is only borrowed, and the name is used in error messages.
ZipWriter ZipWriter::write_to(int fd, std::string name) {
  auto impl = std::make_unique<Impl>();
  impl->fd = fd;
  impl->path = std::move(name);
  return ZipWriter(std::move(impl));
}

Status ZipWriter::start_entry(std::string_view name, const EntryOptions& options) {
  if (!impl_) return err("the archive writer was moved from");
  return impl_->start(name, options);
}

Status ZipWriter::write(std::string_view bytes) {
  if (!impl_) return err("the archive writer was moved from");
  return impl_->write(bytes);
}

Status ZipWriter::finish() {
  if (!impl_) return err("the archive writer was moved from");
  return impl_->finish();
}

}  // namespace fenro::zip
