/*
 * Drives ZipWriter through whole archives in scratch folders, then checks the result from outside:
 * with ZipReader, with the unzip and python3 tools, or by file size. sample_items supplies one
 * shared mix of entries and write_items turns it into a finished file, so the reader test and the
 * tools test judge the same input. The archive must be finished, by finish() or by the writer
 * going out of scope, before it is opened for reading. The remaining tests cover name flags, the
 * 16-bit entry count, refused calls and the clamping of DOS times.
 */
#include "src/platform/zip/zip_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "src/platform/zip/zip_reader.h"
#include "tests/testing/model/scratch_dir_testing.h"
#include "tests/testing/zip/zip_testing.h"

namespace fenro::zip {
namespace {

using fenro::testing::ScratchDir;
using ::testing::HasSubstr;
using testing::have_tool;
using testing::run_command;
using ::testing::StartsWith;

// One entry to write and, at the same time, what must be read back; a name ending in "/" makes it
// a folder, whose content has to stay empty.
struct Item {
  std::string name;
  std::string content;
  EntryOptions options;
};

// The order matters: RoundTripsThroughTheReader looks up big.bin by its index, 3. All entries
// share one modification time, and the tests repeat it as literals, so a change here must be made
// there too. Its second, 10, is even and so survives the 2-second steps unrounded.
std::vector<Item> sample_items() {
  std::mt19937 rng(11);
  std::string binary(300000, '\0');
  // Seven equally likely byte values carry about 2.8 bits each, so DEFLATE can bring 300000 bytes
  // to a little over a third. That leaves room below the half that the round-trip test demands,
  // and the fixed seed keeps the data the same on each run.
  for (auto& c : binary) c = static_cast<char>(rng() % 7);  // compressible, not trivially
  EntryOptions deflate;
  deflate.modified = DosDateTime::from_parts(2024, 5, 6, 7, 8, 10);
  EntryOptions stored = deflate;
  stored.compression = Compression::stored;
  EntryOptions large = deflate;
  large.large_file = true;
  EntryOptions executable = deflate;
  executable.unix_mode = 0100755;
  return {
      {"modrinth.index.json", "{\n  \"formatVersion\": 1\n}", deflate},
      {"overrides/", "", deflate},
      {"overrides/config/a.txt", "option=1\n", deflate},
      {"overrides/big.bin", binary, deflate},
      {"overrides/empty.txt", "", deflate},
      {"overrides/caf\xC3\xA9.txt", "accent", deflate},
      {"raw.bin", testing::long_text(), stored},
      {"large.txt", testing::long_text(), large},
      {"run.sh", "#!/bin/sh\n", executable},
  };
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, so the
// calling test still goes on to its own checks.
void write_items(const std::filesystem::path& path, const std::vector<Item>& items) {
  auto writer = ZipWriter::create(path);
  ASSERT_TRUE(writer) << writer.error();
  for (const auto& item : items) {
    ASSERT_TRUE(writer->start_entry(item.name, item.options)) << item.name;
    // Several writes per entry, as a caller streaming a file would do.
    for (std::size_t at = 0; at < item.content.size(); at += 65536) {
      // The 300000-byte item goes out as four pieces of 65536 bytes and a last one of 37856. Empty
      // content skips the loop altogether, which the folder entry relies on, since a folder
      // refuses write().
      Status st = writer->write(std::string_view(item.content).substr(at, 65536));
      ASSERT_TRUE(st) << st.error();
    }
  }
  // Only a successful finish() puts the file at its path, so the callers can open it once this has
  // passed.
  Status st = writer->finish();
  ASSERT_TRUE(st) << st.error();
}

TEST(ZipWriter, RoundTripsThroughTheReader) {
  ScratchDir dir{"fenro-zip"};
  const auto items = sample_items();
  write_items(dir.path() / "pack.mrpack", items);

  auto reader = ZipReader::open(dir.path() / "pack.mrpack");
  ASSERT_TRUE(reader) << reader.error();
  ASSERT_EQ(reader->size(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    const Entry& entry = reader->entry(i);
    SCOPED_TRACE(item.name);
    EXPECT_EQ(entry.name, item.name);
    bool folder = item.name.back() == '/';
    EXPECT_EQ(entry.is_dir(), folder);
    // The condition groups as (folder or stored) ? kStored : kDeflate. The sample folder asks for
    // deflate, so this also proves that a folder is stored whatever its options say.
    EXPECT_EQ(entry.method, folder || item.options.compression == Compression::stored ? kStored : kDeflate);
    // Packed as years since 1980, month and day: 44, 5 and 6 give 22528 + 160 + 6 = 22694.
    EXPECT_EQ(entry.dos_date, ((2024 - 1980) << 9) | (5 << 5) | 6);
    // Seconds are held halved, so 10 becomes 5: 14336 + 256 + 5 = 14597.
    EXPECT_EQ(entry.dos_time, (7 << 11) | (8 << 5) | 5);
    EXPECT_EQ(entry.unix_mode(), item.options.unix_mode.value_or(folder ? 040755u : 0100644u));
    // The byte C3 begins the accented letter in the one sample name that isn't plain ASCII.
    EXPECT_EQ(entry.utf8_flag(), item.name.find('\xC3') != std::string::npos);
    EXPECT_FALSE(entry.is_encrypted());
    auto content = reader->read(i, 1 << 20);
    ASSERT_TRUE(content) << content.error();
    EXPECT_EQ(*content, item.content);
  }
  // DEFLATE did its work on the compressible entries.
  EXPECT_LT(reader->entry(3).compressed_size, 300000u / 2);
}

// The third name holds a lone E9, which is not valid UTF-8 because a full stop follows where a
// continuation byte would have to be. It shows that a byte above 7F is not enough to set the flag,
// and that such a name still comes back byte for byte.
TEST(ZipWriter, MarksOnlyUtf8NamesAsUtf8) {
  ScratchDir dir{"fenro-zip"};
  const std::vector<std::pair<std::string, bool>> names = {
      {"plain.txt", false}, {"caf\xC3\xA9.txt", true}, {"caf\xE9.txt", false}};
  {
    auto writer = ZipWriter::create(dir.path() / "names.zip");
    ASSERT_TRUE(writer);
    // No data is written: each start_entry ends the empty entry before it, and finish() ends the
    // last.
    for (const auto& [name, utf8] : names) ASSERT_TRUE(writer->start_entry(name, EntryOptions{}));
    ASSERT_TRUE(writer->finish());
  }
  auto reader = ZipReader::open(dir.path() / "names.zip");
  ASSERT_TRUE(reader) << reader.error();
  ASSERT_EQ(reader->size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(reader->entry(i).name, names[i].first);
    EXPECT_EQ(reader->entry(i).utf8_flag(), names[i].second) << names[i].first;
  }
}

TEST(ZipWriter, OutputPassesUnzipAndPython) {
  if (!have_tool("unzip") || !have_tool("python3")) GTEST_SKIP() << "unzip or python3 missing";
  ScratchDir dir{"fenro-zip"};
  const auto items = sample_items();
  const auto path = dir.path() / "pack.zip";
  write_items(path, items);

  // Error output is merged into the captured text, so a failed check below shows what the tool
  // complained about.
  auto [unzip_status, unzip_out] = run_command("unzip -t '" + path.string() + "' 2>&1");
  EXPECT_EQ(unzip_status, 0) << unzip_out;
  EXPECT_THAT(unzip_out, HasSubstr("No errors detected"));

  // The script is passed to the shell inside single quotes, so it must not contain one itself. The
  // Unix mode sits in the upper 16 bits of external_attr, hence the shift.
  const std::string script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist():\n"
      "    print(i.filename, len(z.read(i)), i.date_time, oct(i.external_attr >> 16))\n";
  auto [py_status, py_out] = run_command("python3 -c '" + script + "' '" + path.string() + "' 2>&1");
  EXPECT_EQ(py_status, 0) << py_out;
  std::string expected;
  for (const auto& item : items) {
    bool folder = item.name.back() == '/';
    char mode[16];
    // Matches the form of Python's oct(): 0100644 becomes "0o100644", which fits the buffer with
    // its terminator.
    std::snprintf(mode, sizeof mode, "0o%o", item.options.unix_mode.value_or(folder ? 040755u : 0100644u));
    expected +=
        item.name + " " + std::to_string(item.content.size()) + " (2024, 5, 6, 7, 8, 10) " + mode + "\n";
  }
  EXPECT_EQ(py_out, expected);
}

// The count of 65540 is past the 65535 that the ordinary end record can hold. Each entry contains
// its own index, so reading the last one, f65539, shows that entries beyond the limit are still
// found and not mixed up.
TEST(ZipWriter, ManyEntriesGetZip64EndRecords) {
  ScratchDir dir{"fenro-zip"};
  const auto path = dir.path() / "many.zip";
  const std::size_t count = 65536 + 4;  // more than the 16-bit entry count holds
  {
    auto writer = ZipWriter::create(path);
    ASSERT_TRUE(writer) << writer.error();
    EntryOptions options;
    options.compression = Compression::stored;
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_TRUE(writer->start_entry("f" + std::to_string(i), options));
      ASSERT_TRUE(writer->write(std::to_string(i)));
    }
    ASSERT_TRUE(writer->finish());
  }
  auto reader = ZipReader::open(path);
  ASSERT_TRUE(reader) << reader.error();
  ASSERT_EQ(reader->size(), count);
  EXPECT_EQ(reader->read(count - 1, 100).value(), std::to_string(count - 1));

  // Skipping this late loses only the Python check; the reader's checks above have already run.
  if (!have_tool("python3")) GTEST_SKIP() << "python3 missing";
  auto [status, out] = run_command(
      "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
      "print(len(z.infolist()), z.read(\"f65539\").decode())' '" +
      path.string() + "' 2>&1");
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "65540 65539\n");
}

// finish() is left out on purpose: the end of the inner scope destroys the writer while b.txt is
// still open, and the destructor must end that entry and complete the file.
TEST(ZipWriter, LettingGoFinishesTheArchive) {
  ScratchDir dir{"fenro-zip"};
  const auto path = dir.path() / "partial.zip";
  {
    auto writer = ZipWriter::create(path);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->start_entry("a.txt", EntryOptions{}));
    ASSERT_TRUE(writer->write("first"));
    ASSERT_TRUE(writer->start_entry("b.txt", EntryOptions{}));
    ASSERT_TRUE(writer->write("second"));
  }
  auto reader = ZipReader::open(path);
  ASSERT_TRUE(reader) << reader.error();
  ASSERT_EQ(reader->size(), 2u);
  EXPECT_EQ(reader->read(0, 100).value(), "first");
  EXPECT_EQ(reader->read(1, 100).value(), "second");
}

TEST(ZipWriter, EmptyArchive) {
  ScratchDir dir{"fenro-zip"};
  {
    auto writer = ZipWriter::create(dir.path() / "empty.zip");
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->finish());
  }
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "empty.zip"), 22u);  // the end record alone
  auto reader = ZipReader::open(dir.path() / "empty.zip");
  ASSERT_TRUE(reader) << reader.error();
  EXPECT_EQ(reader->size(), 0u);
}

// The calls run in order on one writer, so each refusal must also leave it usable: after four
// refused calls a folder can still be started and the archive finished.
TEST(ZipWriter, RefusesMisuse) {
  ScratchDir dir{"fenro-zip"};
  auto writer = ZipWriter::create(dir.path() / "a.zip");
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->write("x").error(), "no entry has been started");
  EXPECT_EQ(writer->start_entry("", EntryOptions{}).error(), "an entry name cannot be empty");
  // The ZIP header keeps the name's length in 16 bits, so 70000 bytes cannot be recorded.
  EXPECT_EQ(writer->start_entry(std::string(70000, 'n'), EntryOptions{}).error(),
            "entry name is longer than 65535 bytes");
  EntryOptions bad_level;
  bad_level.level = 10;
  EXPECT_EQ(writer->start_entry("a", bad_level).error(), "DEFLATE level must be between 0 and 9");
  ASSERT_TRUE(writer->start_entry("folder/", EntryOptions{}));
  EXPECT_EQ(writer->write("x").error(), "folder entry folder/ takes no data");
  ASSERT_TRUE(writer->finish());
  EXPECT_EQ(writer->finish().error(), "the archive is already finished");
  EXPECT_EQ(writer->start_entry("b", EntryOptions{}).error(), "the archive is already finished");

  // A missing parent folder has to be reported by create() itself, not first at finish().
  auto missing = ZipWriter::create(dir.path() / "no-such-folder" / "a.zip");
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(), StartsWith("cannot create "));
  EXPECT_THAT(missing.error(), HasSubstr("No such file or directory"));
}

TEST(DosDateTime, ConvertsAndClamps) {
  struct Case {
    std::string name;
    DosDateTime value;
    std::uint16_t date;
    std::uint16_t time;
  };
  // Expected values are packed by hand. Second 59 is stored as 29, which reads back as 58. Year
  // 2150 becomes the last moment, 2107-12-31 23:59:58, and not merely year 2107 with its own month
  // and day. The time point 1714979290 is 2024-05-06 07:08:10 UTC, so it must equal the plain
  // case.
  const std::vector<Case> cases = {
      {"plain", DosDateTime::from_parts(2024, 5, 6, 7, 8, 10), ((2024 - 1980) << 9) | (5 << 5) | 6,
       (7 << 11) | (8 << 5) | 5},
      {"odd second rounds down", DosDateTime::from_parts(2000, 1, 1, 23, 59, 59), (20 << 9) | (1 << 5) | 1,
       (23 << 11) | (59 << 5) | 29},
      {"before 1980", DosDateTime::from_parts(1970, 1, 1, 0, 0, 0), (1 << 5) | 1, 0},
      {"after 2107", DosDateTime::from_parts(2150, 6, 1, 0, 0, 0), (127 << 9) | (12 << 5) | 31,
       (23 << 11) | (59 << 5) | 29},
      {"UTC time point", DosDateTime::from_time(std::chrono::system_clock::from_time_t(1714979290)),
       ((2024 - 1980) << 9) | (5 << 5) | 6, (7 << 11) | (8 << 5) | 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.date, c.date);
    EXPECT_EQ(c.value.time, c.time);
  }
}

}  // namespace
}  // namespace fenro::zip
