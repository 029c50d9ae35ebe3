/*
 * Checks ZipReader against small fixture archives, and is_valid_utf8() against byte strings. Tests
 * of good input open a fixture and compare its entries, contents and checksums with known texts.
 * Tests of damage load a fixture into a string, change a few header bytes at fixed offsets, mostly
 * with set32() and central_record(), reopen the string through open_bytes() and compare the error
 * text. Those offsets depend on the exact layout of the fixtures, so a fixture made anew with
 * other names or extra fields needs new numbers here.
 */
#include "src/platform/zip/zip_reader.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "tests/testing/zip/zip_testing.h"

namespace fenro::zip {
namespace {

using testing::fixture;
using ::testing::HasSubstr;
using testing::hello_text;
using testing::long_text;
using testing::slurp;
using ::testing::StartsWith;

// One MiB, well above the 80004 bytes of long.txt, so a refusal for size appears only where a case
// passes a lower limit of its own.
constexpr std::uint64_t kLimit = 1 << 20;

// Calls zlib directly, so the expected checksum does not come from the reader being tested.
std::uint32_t crc_of(const std::string& s) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// ZIP numbers are little-endian: 0x12345678 is written as 78 56 34 12. The four bytes must already
// exist, because indexing does not extend the string.
void set32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Builds the value from the highest byte down. The cast matters where char is signed: a byte such
// as 0x83 would otherwise widen to a negative number and set all the upper bits.
std::uint32_t get32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// Position of the n-th central directory record of an archive without comment or ZIP64.
std::size_t central_record(const std::string& zip, int n) {
  // Without a comment the end record is exactly the last 22 bytes, and the offset of the central
  // directory stands 16 bytes into it.
  std::size_t pos = get32(zip, zip.size() - 22 + 16);
  for (int i = 0; i < n; ++i) {
    auto u16 = [&](std::size_t at) {
      return static_cast<unsigned char>(zip[at]) | (static_cast<unsigned char>(zip[at + 1]) << 8);
    };
    // A record is 46 fixed bytes followed by its name, extra field and comment, whose lengths
    // stand at 28, 30 and 32. A record named "dir/" with neither of the other two takes 50 bytes.
    pos += 46 + u16(pos + 28) + u16(pos + 30) + u16(pos + 32);
  }
  // n counts from 0. Landing on a signature shows that the walk stayed in step, so a wrong n is
  // reported here and not as a puzzling error later.
  EXPECT_EQ(get32(zip, pos), 0x02014b50u);
  return pos;
}

ZipReader open_fixture(const std::string& name) {
  auto reader = ZipReader::open(fixture(name));
  // ASSERT_TRUE works only in functions that return void, so a failed open is merely recorded and
  // value() still runs. Pass only fixtures that must open.
  EXPECT_TRUE(reader) << name << ": " << reader.error();
  return std::move(reader).value();
}

TEST(ZipReader, ReadsEveryCompressionMethod) {
  struct Case {
    std::string archive;
    std::string entry;
    std::uint16_t method;
    std::string content;
  };
  const std::vector<Case> cases = {
      {"stored.zip", "dir/hello.txt", kStored, hello_text()},
      {"deflate.zip", "hello.txt", kDeflate, hello_text()},
      {"deflate.zip", "long.txt", kDeflate, long_text()},
      {"deflate64.zip", "hello.txt", kDeflate64, hello_text()},
      {"deflate64.zip", "long.txt", kDeflate64, long_text()},
      {"bzip2.zip", "long.txt", kBzip2, long_text()},
      {"lzma.zip", "hello.txt", kLzma, hello_text()},
      {"lzma.zip", "long.txt", kLzma, long_text()},
      {"lzma_eos.zip", "long.txt", kLzma, long_text()},
      {"xz.zip", "long.txt", kXz, long_text()},
      {"zstd.zip", "hello.txt", kZstandard, hello_text()},
      {"zstd.zip", "long.txt", kZstandard, long_text()},
      {"zip64.zip", "hello.txt", kStored, hello_text()},
      {"zip64.zip", "long.txt", kDeflate, long_text()},
      {"descriptor.zip", "long.txt", kDeflate, long_text()},  // sizes only in the central directory
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive + " " + c.entry);
    ZipReader reader = open_fixture(c.archive);
    auto index = reader.find(c.entry);
    ASSERT_TRUE(index);
    const Entry& entry = reader.entry(*index);
    // The metadata is compared with values worked out from the expected text, so a fixture with
    // other content shows up here, apart from any trouble in a decoder.
    EXPECT_EQ(entry.method, c.method);
    EXPECT_EQ(entry.uncompressed_size, c.content.size());
    EXPECT_EQ(entry.crc32, crc_of(c.content));
    EXPECT_TRUE(reader.check(*index));
    auto content = reader.read(*index, kLimit);
    ASSERT_TRUE(content) << content.error();
    EXPECT_EQ(*content, c.content);
  }
}

TEST(ZipReader, DescribesEntries) {
  ZipReader reader = open_fixture("stored.zip");
  ASSERT_EQ(reader.size(), 3u);
  EXPECT_EQ(reader.entry(0).name, "dir/");
  EXPECT_TRUE(reader.entry(0).is_dir());
  EXPECT_FALSE(reader.entry(1).is_dir());
  EXPECT_EQ(reader.entry(1).unix_mode(), 0100644u);
  EXPECT_FALSE(reader.entry(1).is_symlink());
  EXPECT_TRUE(reader.entry(2).is_symlink());
  // The data of a symbolic link is the path it points to, and it is read like the data of a file.
  EXPECT_EQ(reader.read(2, kLimit).value(), "dir/hello.txt");
  // 2024-05-06 07:08:10
  EXPECT_EQ(reader.entry(1).dos_date, ((2024 - 1980) << 9) | (5 << 5) | 6);
  // DOS time counts seconds in steps of two, so 10 is stored as 5. The whole field is 14336 + 256
  // + 5 = 14597.
  EXPECT_EQ(reader.entry(1).dos_time, (7 << 11) | (8 << 5) | 5);

  EXPECT_EQ(reader.find("dir/hello.txt"), 1u);
  // Names match as a whole and byte for byte: a missing slash, other letter case or a missing
  // folder part finds nothing.
  EXPECT_EQ(reader.find("dir"), std::nullopt);
  EXPECT_EQ(reader.find("DIR/hello.txt"), std::nullopt);
  EXPECT_EQ(reader.find("hello.txt"), std::nullopt);

  // Attributes from a host other than Unix are no st_mode.
  Entry dos = reader.entry(1);
  // The upper byte names the host system. The value 20 leaves it 0, which is MS-DOS; Unix would be
  // 3.
  dos.version_made_by = 20;
  dos.external_attributes = 0xA1FF0000;  // would read as a link on Unix
  EXPECT_EQ(dos.unix_mode(), 0u);
  EXPECT_FALSE(dos.is_symlink());
}

TEST(ZipReader, ReadsZip64Fields) {
  ZipReader reader = open_fixture("zip64.zip");
  ASSERT_EQ(reader.size(), 2u);
  // Every 32-bit field holds all ones; the values come from the ZIP64 extra field.
  EXPECT_EQ(reader.entry(0).compressed_size, hello_text().size());
  EXPECT_EQ(reader.entry(1).uncompressed_size, long_text().size());
  EXPECT_EQ(reader.entry(0).local_header_offset, 0u);
  // The first entry takes 30 header bytes, 9 for "hello.txt", 20 for its ZIP64 field (4 for id and
  // length, then two 8-byte sizes) and its stored text. The second header follows at once.
  EXPECT_EQ(reader.entry(1).local_header_offset, 30u + 9 + 20 + hello_text().size());
}

TEST(ZipReader, OpensFromPathDescriptorAndMemoryAlike) {
  int fd = ::open(fixture("deflate64.zip").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The reader owns the descriptor from here on, so closing it in the test would close it twice.
  auto from_fd = ZipReader::adopt(fd);
  ASSERT_TRUE(from_fd) << from_fd.error();
  auto from_memory = ZipReader::open_bytes(slurp(fixture("deflate64.zip")));
  ASSERT_TRUE(from_memory) << from_memory.error();
  ASSERT_EQ(from_fd->size(), 2u);
  ASSERT_EQ(from_memory->size(), 2u);
  EXPECT_EQ(from_fd->read(1, kLimit).value(), long_text());
  EXPECT_EQ(from_memory->read(1, kLimit).value(), long_text());

  auto missing = ZipReader::open("/nonexistent/pack.mrpack");
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(), StartsWith("cannot open /nonexistent/pack.mrpack: "));
}

TEST(ZipReader, StreamsEntriesInChunks) {
  ZipReader reader = open_fixture("deflate64.zip");
  std::string joined;
  int chunks = 0;
  Status st = reader.read_to(1, kLimit, [&](std::string_view chunk) -> Status {
    joined.append(chunk);
    ++chunks;
    return {};
  });
  ASSERT_TRUE(st) << st.error();
  EXPECT_EQ(joined, long_text());
  // The number of chunks is up to the decoder, so only a lower bound is checked.
  EXPECT_GE(chunks, 1);

  // A sink's failure ends the read and comes back unchanged.
  int calls = 0;
  st = reader.read_to(1, kLimit, [&](std::string_view) -> Status {
    ++calls;
    return err("No space left on device");
  });
  EXPECT_EQ(st.error(), "No space left on device");
  // The count matters: a reader that kept calling the sink after the failure would end with the
  // same error text.
  EXPECT_EQ(calls, 1);
}

TEST(ZipReader, ArchivesAfterOtherData) {
  // A self-extracting stub or launcher script in front moves every offset.
  for (const std::string name : {"deflate.zip", "zip64.zip"}) {
    SCOPED_TRACE(name);
    // Puts 30 + 100 = 130 bytes in front while the offsets inside the archive stay as they were.
    // Each one is now 130 too small, and the reader has to work out that shift.
    auto reader = ZipReader::open_bytes("#!/bin/sh\nexec java -jar \"$0\"\n" + std::string(100, '\0') +
                                        slurp(fixture(name)));
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_EQ(reader->read(*reader->find("long.txt"), kLimit).value(), long_text());
  }
}

TEST(ZipReader, ArchiveComments) {
  const std::string zip = slurp(fixture("stored.zip"));
  struct Case {
    std::string name;
    std::string comment;
  };
  // The second comment is 34 bytes, enough to pass for a 22-byte end record with 12 bytes after
  // it. Its comment length would read as 0x7878, or 30840, which does not fit those 12 bytes, and
  // this tells it from the real record.
  for (const Case& c :
       std::vector<Case>{{"plain", "made for a test"},
                         {"holding an end signature", std::string("PK\x05\x06", 4) + std::string(30, 'x')},
                         {"longest", std::string(65535, 'c')}}) {
    SCOPED_TRACE(c.name);
    std::string with = zip;
    // The length must be patched before the comment is appended, since both positions count from
    // the end of the original end record. A comment of 65535 bytes gives FF FF, the most the field
    // can hold.
    with[with.size() - 2] = static_cast<char>(c.comment.size() & 0xFF);
    with[with.size() - 1] = static_cast<char>(c.comment.size() >> 8);
    with += c.comment;
    auto reader = ZipReader::open_bytes(with);
    ASSERT_TRUE(reader) << reader.error();
    ASSERT_EQ(reader->size(), 3u);
    EXPECT_EQ(reader->read(1, kLimit).value(), hello_text());
  }
}

TEST(ZipReader, RefusesWhatItCannotOpen) {
  struct Case {
    std::string name;
    std::string archive;
    std::string entry;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"unknown method", "ppmd.zip", "long.txt",
       "entry \"long.txt\" uses an unsupported compression method: PPMd (method 98)"},
      {"encrypted", "encrypted.zip", "hello.txt", "entry \"hello.txt\" is encrypted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZipReader reader = open_fixture(c.archive);
    auto index = reader.find(c.entry);
    ASSERT_TRUE(index);
    // check() and read() must refuse with the same words, so a caller that checks first learns
    // what a read would say.
    EXPECT_EQ(reader.check(*index).error(), c.error);
    EXPECT_EQ(reader.read(*index, kLimit).error(), c.error);
  }
  ZipReader reader = open_fixture("stored.zip");
  // Three entries have the indexes 0 to 2, so 3 is the lowest one out of range.
  EXPECT_EQ(reader.check(3).error(), "no entry number 3 (the archive holds 3)");
  EXPECT_EQ(reader.read(3, kLimit).error(), "no entry number 3 (the archive holds 3)");
}

// Damage done to a good archive, and what reading the entry then says.
TEST(ZipReader, ReportsDamagedEntries) {
  const std::string stored = slurp(fixture("stored.zip"));
  const std::string deflated = slurp(fixture("deflate.zip"));
  struct Case {
    std::string name;
    std::string archive;
    std::size_t index;
    std::uint64_t limit;
    std::string error;
  };
  std::vector<Case> cases;
  {
    std::string z = stored;
    // The first entry is a bare header of 30 + 4 bytes, so this entry's data starts at 34 + 30 +
    // 13 = 77 and byte 82 changes. Stored data passes through no decoder, which leaves the CRC-32
    // as the only check that can notice.
    z[34 + 30 + 13 + 5] ^= 0x20;  // a byte of dir/hello.txt's data
    cases.push_back({"flipped data byte", z, 1, kLimit, "CRC-32 mismatch in entry \"dir/hello.txt\""});
  }
  {
    std::string z = stored;
    // The CRC-32 stands at offset 16 of a central record. The data is intact here, so the computed
    // value in the message is the true one.
    set32(z, central_record(z, 1) + 16, 0x12345678);
    cases.push_back({"wrong stored CRC", z, 1, kLimit,
                     "CRC-32 mismatch in entry \"dir/hello.txt\" (stored 12345678, computed 505683c9)"});
  }
  // The limit is one byte below the real size, which also shows that the bound is compared
  // exactly.
  cases.push_back({"over the caller's bound", deflated, 1, 80003,
                   "entry \"long.txt\" is too large: 80004 bytes, more than the limit of 80003"});
  {
    std::string z = deflated;
    // Offset 24 holds the decompressed size. The false 1000 is below the caller's limit, so the
    // refusal has to come while the data is being decompressed.
    set32(z, central_record(z, 1) + 24, 1000);
    cases.push_back({"more data than declared", z, 1, kLimit,
                     "entry \"long.txt\" holds more data than its declared size of 1000 bytes"});
  }
  {
    std::string z = deflated;
    // The stream ends normally at 80004 bytes, so only the comparison with the declared size after
    // the last chunk can find this.
    set32(z, central_record(z, 1) + 24, 90000);
    cases.push_back({"less data than declared", z, 1, kLimit,
                     "entry \"long.txt\" is shorter than its declared size (80004 of 90000 bytes)"});
  }
  {
    std::string z = deflated;
    set32(z, central_record(z, 1) + 20, 4000);  // compressed size cut: the stream stops early
    cases.push_back({"compressed data cut short", z, 1, kLimit,
                     "cannot decompress entry \"long.txt\": compressed data ends too early"});
  }
  {
    std::string z = deflated;
    // The second local header starts at 64 and its name is 8 bytes long, so the stream starts at
    // 102. A DEFLATE block opens with a final flag and a two-bit type in its lowest bits; 0xFF
    // makes that type 3, which the format does not allow.
    z[64 + 30 + 8] = '\xFF';  // first byte of the stream: block type 3
    cases.push_back({"garbled DEFLATE data", z, 1, kLimit,
                     "cannot decompress entry \"long.txt\": invalid DEFLATE data: invalid block type"});
  }
  {
    std::string z = deflated;
    set32(z, central_record(z, 1) + 20, 0x7FFFFFF0);
    cases.push_back(
        {"compressed size past the end", z, 1, kLimit, "entry \"long.txt\" lies outside the archive"});
  }
  {
    std::string z = deflated;
    // Offset 42 holds the position of the local header. Byte 7 lies inside the first entry's
    // header, where no signature begins.
    set32(z, central_record(z, 1) + 42, 7);
    cases.push_back(
        {"local header offset into data", z, 1, kLimit, "entry \"long.txt\" has a damaged local header"});
  }
  {
    std::string z = stored;
    // 46 + 4 is the "h" of "hello". The CRC-32 is then zeroed only to force an error that quotes
    // the name. The local header keeps the old name, so the case also shows that a difference
    // between the two names does not stop the read.
    z[central_record(z, 1) + 46 + 4] = '\x01';  // a control byte in the name shows escaped
    set32(z, central_record(z, 1) + 16, 0);
    cases.push_back({"escaped name", z, 1, kLimit, "CRC-32 mismatch in entry \"dir/\\x01ello.txt\""});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reader = ZipReader::open_bytes(c.archive);
    ASSERT_TRUE(reader) << reader.error();
    auto content = reader->read(c.index, c.limit);
    ASSERT_FALSE(content);
    // Only the start is compared, because some rows leave out the end of the message, such as the
    // checksum computed for the flipped byte.
    EXPECT_THAT(content.error(), StartsWith(c.error));
  }
}

// Whichever decoder reads it, a stream whose compressed size was cut in half runs out of input
// before its end, and says so rather than stopping quietly or spinning.
TEST(ZipReader, EveryMethodReportsAStreamCutShort) {
  for (const char* archive :
       {"deflate.zip", "deflate64.zip", "bzip2.zip", "lzma.zip", "lzma_eos.zip", "xz.zip", "zstd.zip"}) {
    SCOPED_TRACE(archive);
    std::string z = slurp(fixture(archive));
    auto whole = ZipReader::open_bytes(z);
    ASSERT_TRUE(whole) << whole.error();
    auto index = whole->find("long.txt");
    ASSERT_TRUE(index);
    const std::uint64_t compressed = whole->entry(*index).compressed_size;
    // Halves the size in the central record only; the local header is left alone. The expected
    // error therefore also shows that the reader goes by the central directory.
    set32(z, central_record(z, static_cast<int>(*index)) + 20, static_cast<std::uint32_t>(compressed / 2));
    auto cut = ZipReader::open_bytes(z);
    ASSERT_TRUE(cut) << cut.error();
    auto content = cut->read(*index, kLimit);
    ASSERT_FALSE(content);
    EXPECT_EQ(content.error(), "cannot decompress entry \"long.txt\": compressed data ends too early");
  }
}

TEST(ZipReader, RefusesDamagedArchives) {
  const std::string stored = slurp(fixture("stored.zip"));
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;
  };
  // An end record needs 22 bytes: with the last byte cut only 21 are left, while the 200 letters
  // have room for one but hold no signature.
  std::vector<Case> cases = {
      {"empty file", "", "not a ZIP archive: no end of central directory record"},
      {"text", std::string(200, 'a'), "not a ZIP archive: no end of central directory record"},
      {"last byte cut", stored.substr(0, stored.size() - 1),
       "not a ZIP archive: no end of central directory record"},
  };
  {
    std::string z = stored;
    // The count for the whole archive (offset 10) and the one for this disk (offset 8) change
    // together, so they agree with each other and only the records contradict them.
    z[z.size() - 22 + 10] = 4;  // four entries declared, three present
    z[z.size() - 22 + 8] = 4;
    cases.push_back({"entry count", z, "the central directory holds 3 entries, the end record says 4"});
  }
  {
    std::string z = stored;
    set32(z, z.size() - 22 + 12, 5000);  // central directory larger than the file
    cases.push_back({"directory size", z, "the central directory lies outside the archive"});
  }
  {
    std::string z = stored;
    // Index 1 here is "record 2" in the message, which counts from 1.
    z[central_record(z, 1)] = 'Q';
    cases.push_back({"record signature", z, "central directory record 2 is damaged"});
  }
  {
    // Only the tail of the archive is left: the end record points before the file's start.
    cases.push_back({"front cut off", stored.substr(200), "the central directory lies outside the archive"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reader = ZipReader::open_bytes(c.bytes);
    ASSERT_FALSE(reader);
    EXPECT_THAT(reader.error(), StartsWith(c.error));
  }
}

TEST(ZipReader, LayoutCheckRefusesEntriesThatShareBytes) {
  const std::string stored = slurp(fixture("stored.zip"));
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;  // empty: the layout is sound
  };
  std::vector<Case> cases;
  for (const std::string name : {"stored.zip", "deflate.zip", "deflate64.zip", "zip64.zip"}) {
    // Sound archives must pass, otherwise a check that refused everything would satisfy the rows
    // below.
    cases.push_back({name, slurp(fixture(name)), ""});
  }
  {
    // The bomb's trick: a second record that points at the first one's data.
    std::string z = stored;
    // Both ranges now begin at 0. They overlap although "dir/" has no data, because the local
    // header counts as part of an entry's range.
    set32(z, central_record(z, 1) + 42, get32(z, central_record(z, 0) + 42));
    cases.push_back({"two records, one local header", z,
                     "entries \"dir/\" and \"dir/hello.txt\" overlap in the archive"});
  }
  {
    std::string z = stored;
    const std::size_t second = central_record(z, 1);
    set32(z, second + 20, get32(z, second + 20) + 1);  // one byte into the next local header
    cases.push_back(
        {"data running into the next entry", z, "entries \"dir/hello.txt\" and \"link\" overlap"});
  }
  {
    std::string z = stored;
    const std::size_t last = central_record(z, 2);
    set32(z, last + 42, get32(z, z.size() - 22 + 16));  // the central directory's own offset
    cases.push_back({"local header inside the central directory", z, "reaches into the central directory"});
  }
  {
    std::string z = stored;
    const std::size_t last = central_record(z, 2);
    // The last entry ends exactly where the directory starts, so one more byte crosses over. The
    // untouched stored.zip row shows that touching the border is allowed.
    set32(z, last + 20, get32(z, last + 20) + 1);
    cases.push_back({"data running into the central directory", z, "reaches into the central directory"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reader = ZipReader::open_bytes(c.bytes);
    // Opening must still succeed for every row: shared bytes are reported by check_layout(), not
    // by open_bytes().
    ASSERT_TRUE(reader) << reader.error();
    Status layout = reader->check_layout();
    if (c.error.empty()) {
      EXPECT_TRUE(layout) << layout.error();
    } else {
      ASSERT_FALSE(layout);
      EXPECT_THAT(layout.error(), HasSubstr(c.error));
    }
  }
}

TEST(ZipReader, EveryTruncationFailsCleanly) {
  for (const std::string name : {"deflate64.zip", "zip64.zip", "stored.zip"}) {
    SCOPED_TRACE(name);
    const std::string zip = slurp(fixture(name));
    // Stops one byte before the full length, since the whole archive does open. Each shorter piece
    // has lost at least part of the end record.
    for (std::size_t len = 0; len < zip.size(); ++len) {
      auto reader = ZipReader::open_bytes(zip.substr(0, len));
      ASSERT_FALSE(reader) << len;
      EXPECT_FALSE(reader.error().empty());
    }
  }
}

// Every single-byte change of the headers of a small archive: opening and reading
// may fail, but only with an error, and a read that succeeds yields exactly the
// declared size.  (Damaged compressed data is the fuzz target's field.)
TEST(ZipReader, SurvivesEveryByteFlip) {
  for (const std::string name : {"stored.zip", "zip64.zip"}) {
    const std::string zip = slurp(fixture(name));
    for (std::size_t at = 0; at < zip.size(); ++at) {
      // Tries the first 200 and the last 400 bytes; an archive of up to 600 bytes is covered
      // completely.
      if (at >= 200 && at + 400 < zip.size()) continue;  // the middle of zip64.zip's DEFLATE data
      std::string z = zip;
      // XOR with a value other than zero always changes the byte, so no round tests the intact
      // archive.
      z[at] = static_cast<char>(z[at] ^ 0xA5);
      auto reader = ZipReader::open_bytes(z);
      if (!reader) continue;
      for (std::size_t i = 0; i < reader->size(); ++i) {
        auto content = reader->read(i, kLimit);
        // A change to a date, for example, leaves the data readable, so success is allowed. The
        // content must then agree with the record as it was parsed from the changed bytes.
        if (content) {
          EXPECT_EQ(content->size(), reader->entry(i).uncompressed_size);
          EXPECT_EQ(crc_of(*content), reader->entry(i).crc32);
        } else {
          EXPECT_FALSE(content.error().empty());
        }
      }
    }
  }
}

TEST(Utf8, ValidatesNames) {
  struct Case {
    std::string text;
    bool valid;
  };
  // The third row mixes characters of two, three and four bytes. C0 AF would decode to 0x2F, a
  // second spelling of the slash; ED A0 80 would be U+D800, and F4 90 80 80 would be U+110000, one
  // past the highest code point.
  const std::vector<Case> cases = {
      {"", true},
      {"overrides/config/a.txt", true},
      {"caf\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x98\x80", true},
      {"caf\xE9", false},           // Latin-1
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong "/"
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace fenro::zip
