/*
 * Builds small archives on disk, imports them and compares the answer, the profile list, the log
 * and the files left behind with exact expectations. Archives come from the ordinary zip writer,
 * with header fields patched afterwards where a false size, flag or offset is wanted, or are put
 * together field by field where Zstandard data is needed. The fixture's tests go through the
 * import command, or call import_modpack directly to pass their own limits, while the index and
 * path functions are tested without a data folder. Tests of refused packs take a snapshot once
 * their set-up is done and require the same state after the import.
 */
#include "src/core/mrpack_import.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "src/platform/io_error.h"
#include "src/platform/log.h"
#include "src/platform/zip/zip_writer.h"
#include "tests/testing/core/modpack_testing.h"
#include "tests/testing/platform/folder_snapshot_testing.h"

namespace fenro {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::make_profile;
using testing::read_text;
using ::testing::StartsWith;
using testing::tree;
using testing::write_text;

// One archive entry. The constructor gives the mode a default, so a test can write just {name,
// content}. A name ending in "/" stands for a folder, and for a symbolic link (mode 0120777) the
// content is the path it leads to.
struct Item {
  Item(std::string entry_name, std::string entry_content, std::optional<std::uint32_t> mode = std::nullopt)
      : name(std::move(entry_name)), content(std::move(entry_content)), unix_mode(mode) {}
  std::string name;
  std::string content;
  std::optional<std::uint32_t> unix_mode;
};

// Writes the entries in order, DEFLATE-compressed like the export's.
void write_zip(const std::filesystem::path& path, const std::vector<Item>& items) {
  // The ASSERT lines in this helper return from the helper only. A failed write marks the test as
  // failed, yet the caller goes on with whatever archive is there.
  std::filesystem::create_directories(path.parent_path());
  auto writer = zip::ZipWriter::create(path);
  ASSERT_TRUE(writer.ok()) << writer.error();
  for (const Item& item : items) {
    zip::EntryOptions options;
    options.unix_mode = item.unix_mode;
    ASSERT_TRUE(writer->start_entry(item.name, options).ok()) << item.name;
    // Folder entries and empty files take this path: the entry is started and the next start_entry
    // or finish closes it with no data.
    if (!item.content.empty()) {
      ASSERT_TRUE(writer->write(item.content).ok());
    }
  }
  ASSERT_TRUE(writer->finish().ok());
}

// Overwrites four bytes in place, lowest byte first as ZIP stores its numbers, and needs at + 4 to
// lie within the string. The value 1000 (0x3E8) becomes E8 03 00 00.
void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Rewrites the local and central headers of the entry `name`: `patch` gets the whole file and the
// offsets of the general-purpose flags and of the uncompressed size in each header.
void patch_headers(const std::filesystem::path& path, const std::string& name,
                   const std::function<void(std::string&, std::size_t flags, std::size_t size)>& patch) {
  std::string bytes = read_text(path);
  int patched = 0;
  // Looks for header signatures at every byte offset instead of walking the archive's structure.
  // The bound of 46 is the length of a central record before its name; a local header has only 30
  // such bytes, but the central directory always follows it, so none is missed.
  for (std::size_t at = 0; at + 46 <= bytes.size(); ++at) {
    const bool local = bytes.compare(at, 4, "PK\x03\x04") == 0;
    const bool central = bytes.compare(at, 4, "PK\x01\x02") == 0;
    if (!local && !central) continue;
    const std::size_t name_at = at + (local ? 30 : 46);
    // The length of the name is a two-byte number at offset 26 of a local header and 28 of a
    // central record. Going through unsigned char keeps a byte of 0x80 or more from being
    // sign-extended.
    const std::size_t length_at = at + (local ? 26 : 28);
    const std::size_t length =
        static_cast<unsigned char>(bytes[length_at]) | static_cast<unsigned char>(bytes[length_at + 1]) << 8;
    // The name check also throws out signature bytes that turn up by chance within compressed
    // data. Comparing the length first keeps a name from matching a longer one that begins with
    // it.
    if (length != name.size() || bytes.compare(name_at, length, name) != 0) continue;
    patch(bytes, at + (local ? 6 : 8), at + (local ? 22 : 24));
    ++patched;
  }
  // One local header and one central record must have matched. A misspelt name gives 0 and two
  // entries of the same name give 4, so a test cannot go on with an archive that was patched in
  // the wrong places.
  ASSERT_EQ(patched, 2) << name;
  write_text(path, bytes);
}

// Changes the declared uncompressed size in both headers, so that they agree with each other, and
// leaves the data and its compressed size alone. The entry then holds more or less than it claims.
void declare_size(const std::filesystem::path& path, const std::string& name, std::uint32_t size) {
  patch_headers(path, name, [&](std::string& bytes, std::size_t, std::size_t at) { put32(bytes, at, size); });
}

// Sets bit 0 of the flags, ZIP's mark for an encrypted entry. The data stays plain, so a reader
// can refuse the entry by its flag alone.
void mark_encrypted(const std::filesystem::path& path, const std::string& name) {
  patch_headers(path, name, [](std::string& bytes, std::size_t at, std::size_t) { bytes[at] |= 1; });
}

// Points the central directory record of `name` at the local header of `other`, or, with no
// `other`, makes its compressed size `size`: the two ways an archive can make entries share bytes.
void rewrite_central_record(const std::filesystem::path& path, const std::string& name,
                            const std::string& other, std::uint32_t size = 0) {
  std::string bytes = read_text(path);
  std::map<std::string, std::size_t> records;
  // Collects the offset of each central record under its entry name. Only the central directory is
  // of interest here, because the local headers stay as they are.
  for (std::size_t at = 0; at + 46 <= bytes.size(); ++at) {
    if (bytes.compare(at, 4, "PK\x01\x02") != 0) continue;
    const std::size_t length =
        static_cast<unsigned char>(bytes[at + 28]) | static_cast<unsigned char>(bytes[at + 29]) << 8;
    records[bytes.substr(at + 46, length)] = at;
  }
  ASSERT_TRUE(records.count(name)) << name;
  // Offset 20 of a central record is the compressed size and offset 42 the position of the local
  // header. Copying the four bytes at 42 makes two records lead to the same local header; a new
  // value at 20 stretches the entry's data over whatever follows it.
  if (other.empty()) {
    put32(bytes, records[name] + 20, size);
  } else {
    ASSERT_TRUE(records.count(other)) << other;
    bytes.replace(records[name] + 42, 4, bytes.substr(records[other] + 42, 4));
  }
  write_text(path, bytes);
}

// A Zstandard frame of `size` zero bytes, as an encoder makes it for such data: one run-length
// block (4 bytes) per 128 KiB, so 2 GiB take 64 KiB.
std::string zstd_zeros(std::uint64_t size) {
  std::string frame = "\x28\xb5\x2f\xfd";  // magic number
  frame += '\xc0';                         // 8-byte content size, window descriptor, no checksum
  // The upper five bits hold the exponent, here 7, and the lower three the mantissa, here 0, so
  // the window is 2^(10+7) = 131072 bytes. That is also the largest size a block may have, and the
  // reason for kBlock below.
  frame += '\x38';                         // window of 128 KiB
  for (int i = 0; i < 8; ++i) frame += static_cast<char>((size >> (8 * i)) & 0xFF);
  constexpr std::uint32_t kBlock = 128 * 1024;
  for (std::uint64_t left = size; left > 0;) {
    // The last block takes what is left. For 1000 bytes there is a single block of 1000; for 2 GiB
    // + 1 there are 16384 full blocks and one block of a single byte. A size of 0 would give a
    // frame without a last block, so callers pass more.
    const std::uint32_t run = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, kBlock));
    left -= run;
    // Three bytes, lowest first: bit 0 marks the last block, bits 1 and 2 hold the type and the
    // size starts at bit 3. A full block in the middle is 131072 * 8 + 2 = 0x100002, stored as 02
    // 00 10 and followed by the one byte to repeat.
    const std::uint32_t header = (run << 3) | (1u << 1) | (left == 0 ? 1u : 0u);  // an RLE block
    for (int i = 0; i < 3; ++i) frame += static_cast<char>((header >> (8 * i)) & 0xFF);
    frame += '\0';
  }
  return frame;
}

// A pack whose override entries each hold `size` zero bytes compressed with Zstandard (method 93),
// written field by field: the export's writer makes no Zstandard entries.
void write_zstd_pack(const std::filesystem::path& path, const std::vector<std::string>& names,
                     std::uint64_t size) {
  const std::string index = R"({"name":"Amplified","dependencies":{"minecraft":"1.21.4"}})";
  const std::string packed = zstd_zeros(size);
  // The checksum must be right for the uncompressed data, since the pack of 1000-byte entries is
  // imported in full later on.
  uLong crc = crc32(0L, Z_NULL, 0);
  {
    const std::string mib(1 << 20, '\0');
    const uLong mib_crc =
        crc32(0L, reinterpret_cast<const Bytef*>(mib.data()), static_cast<uInt>(mib.size()));
    std::uint64_t done = 0;
    // Joins the checksum of one MiB of zeros to the running one without hashing those bytes again,
    // so 2 GiB take 2048 cheap steps. What is left after the loop is less than one MiB and is
    // hashed from the same buffer: 1 byte for 2 GiB + 1, all 1000 for an entry of 1000.
    for (; done + mib.size() <= size; done += mib.size())
      crc = crc32_combine(crc, mib_crc, static_cast<z_off_t>(mib.size()));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(mib.data()), static_cast<uInt>(size - done));
  }
  std::string body, central;
  // Appends the low `bytes` bytes of the value, lowest first. A size written in four bytes must
  // stay below 4 GiB, which the largest one used here, 2 GiB + 1, does.
  auto put = [](std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  auto entry = [&](const std::string& name, std::uint16_t method, std::uint32_t entry_crc,
                   const std::string& data, std::uint64_t plain) {
    // Taken before anything is added to body, so it is the position of this entry's own local
    // header, which the central record has to name.
    const std::size_t offset = body.size();
    // Both headers share their fields from the version needed up to the extra-field length, so one
    // pass writes each of them. The central record has one more field before that run and several
    // after it, and only the local header is followed by the data.
    for (std::string* out : {&body, &central}) {
      const bool local = out == &body;
      put(*out, local ? 0x04034B50 : 0x02014B50, 4);
      // The high byte 3 says that the entry was made on Unix, which is what gives the upper half
      // of the external attributes below the meaning of a file mode. The low byte 63 stands for
      // version 6.3 of the ZIP format.
      if (!local) put(*out, (3 << 8) | 63, 2);
      put(*out, 63, 2);
      put(*out, 0, 2);
      put(*out, method, 2);
      put(*out, 0, 4);  // time and date
      put(*out, entry_crc, 4);
      put(*out, data.size(), 4);
      put(*out, plain, 4);
      put(*out, name.size(), 2);
      put(*out, 0, 2);
      if (!local) {
        put(*out, 0, 6);  // comment length, disk, internal attributes
        // Mode 0100644 is a regular file. With a link's mode the importer would skip the entry
        // instead of counting its size.
        put(*out, 0100644u << 16, 4);
        put(*out, offset, 4);
      }
      *out += name;
      if (local) *out += data;
    }
  };
  entry("modrinth.index.json", 0,
        static_cast<std::uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(index.data()), static_cast<uInt>(index.size()))),
        index, index.size());
  // Each entry gets its own copy of the frame. Records that shared one copy would make the archive
  // fail for overlapping entries before any size limit came into play.
  for (const std::string& name : names) entry(name, 93, static_cast<std::uint32_t>(crc), packed, size);
  std::string archive = body + central;
  // The end record: signature, two disk numbers, the entry count twice (the override entries plus
  // the index), the size and offset of the central directory and an empty comment. As the archive
  // starts with body, body.size() is that offset.
  put(archive, 0x06054B50, 4);
  put(archive, 0, 4);
  put(archive, names.size() + 1, 2);
  put(archive, names.size() + 1, 2);
  put(archive, central.size(), 4);
  put(archive, body.size(), 4);
  put(archive, 0, 2);
  std::filesystem::create_directories(path.parent_path());
  write_text(path, archive);
}

// Adds to the shared fixture the two views of the profile list that an import must keep equal, the
// one in memory and the one in profiles.json, and a snapshot of the whole data folder. The pack
// lies beside the data folder, so writing it does not change a snapshot.
class ImportTest : public testing::ModpackFixture {
 protected:
  std::filesystem::path pack() const { return dir.path() / "in" / "pack.mrpack"; }
  std::vector<Profile> stored_profiles() {
    // A missing or broken profiles.json fails the test and gives an empty list, so the result is
    // never dereferenced when it holds an error.
    auto list = json::from_text<std::vector<Profile>>(read_text(data() / "profiles.json"));
    EXPECT_TRUE(list.ok()) << (list.ok() ? "" : list.error());
    return list.ok() ? *list : std::vector<Profile>{};
  }
  std::vector<Profile> memory_profiles() { return backend->state().profiles.copy(); }
  // The profile list in memory and everything in the data folder with its content.
  std::pair<std::vector<Profile>, std::map<std::string, std::string>> data_snapshot() {
    std::map<std::string, std::string> files;
    // Names from tree() end in "/" for folders. These are entered with empty text, so a folder
    // that appears or vanishes shows in a comparison just as a changed file does.
    for (const std::string& name : tree(data()))
      files[name] = name.ends_with('/') ? "" : read_text(data() / name);
    return {memory_profiles(), files};
  }
  // The profile a successful import answered.
  Profile imported(const CommandAnswer& answer) {
    EXPECT_TRUE(answer.ok) << answer.text;
    // The command answers with the new profile as JSON. If the import failed, the default Profile
    // returned here lets the test run on and report its other expectations.
    auto profile = json::from_text<Profile>(answer.text);
    EXPECT_TRUE(profile.ok()) << answer.text;
    return profile.ok() ? *profile : Profile{};
  }
};

// Exports a profile and imports the result. One of the four resources is disabled and does not
// travel, hence the "3 resources" in the log, and the jar under mods/ is not packed as an override
// but comes back only as an entry of the resource list.
TEST_F(ImportTest, ExportedProfileComesBackAsANewProfileWithItsResourcesAndOverrides) {
  add_profile(make_profile("p1", "Survival", LoaderType::fabric, "0.16.9"));
  const auto source = instance("p1");
  write_text(
      source / "resources.json",
      R"([{"slug":"sodium","title":"Sodium","resource_type":"mod","enabled":true,"file_name":"sodium.jar",)"
      R"("file_url":"https://cdn.modrinth.com/data/AANobbMI/versions/v1/sodium.jar"},)"
      R"({"slug":"faithful","title":"Faithful","resource_type":"resourcepack","enabled":true,)"
      R"("file_name":"Faithful 32x.zip","file_url":"https://x/Faithful.zip"},)"
      R"({"slug":"off","title":"Off","resource_type":"shader","enabled":false,"file_name":"o.zip","file_url":"u"},)"
      R"({"slug":"bsl","title":"BSL","resource_type":"shader","enabled":true,"file_name":"bsl.jar.zip",)"
      R"("file_url":"https://cdn.modrinth.com/data/Q1vvjJYV"}])");
  write_text(source / "config" / "sodium" / "options.json", R"({"fog":false})");
  write_text(source / "config" / "a" / "b.txt", std::string(200000, 'b'));
  write_text(source / "resourcepacks" / "Faithful 32x.zip", "faithful");
  write_text(source / "shaderpacks" / "bsl.jar.zip", "bsl");
  write_text(source / "mods" / "sodium.jar", "not carried");
  std::filesystem::create_directories(pack().parent_path());
  ASSERT_EQ(export_pack("p1", pack()), ok("null"));

  // Starts capturing after the export, so the exact list of two lines below holds the import's
  // messages alone.
  LogCapture capture;
  const CommandAnswer answer = import_pack(pack());
  const Profile profile = imported(answer);
  EXPECT_THAT(capture.lines(),
              ElementsAre("[info] [import] [Import] Found index file: modrinth.index.json",
                          "[info] [import] [Import] Imported .mrpack: Survival (3 resources)"));

  Profile expected;
  // The id is new for each import and can only be taken from the answer. Name, game version and
  // loader come from the pack; icon, memory and resolution are the defaults of an imported
  // profile.
  expected.id = profile.id;
  expected.name = "Survival";
  expected.icon = "game";
  expected.mc_version = "1.21.1";
  expected.loader_type = LoaderType::fabric;
  expected.loader_version = "0.16.9";
  expected.memory_mb = 4096;
  expected.resolution_width = 854;
  expected.resolution_height = 480;
  expected.created = "2024-05-06T07:08:09.123+00:00";
  EXPECT_EQ(profile, expected);
  EXPECT_EQ(answer.text, json::to_compact(expected));
  EXPECT_NE(profile.id, "p1");
  EXPECT_EQ(memory_profiles().back(), expected);
  EXPECT_EQ(stored_profiles(), memory_profiles());

  const auto target = instance(profile.id);
  auto resources = json::from_text<std::vector<InstanceResource>>(read_text(target / "resources.json"));
  ASSERT_TRUE(resources.ok()) << resources.error();
  EXPECT_EQ(read_text(target / "resources.json"), json::to_pretty(*resources));
  // The index has no place for a title or the old slug, so both are worked out again: "Faithful"
  // returns as "Faithful 32x", from its file name. Slugs come from the project part of a
  // cdn.modrinth.com address, even one that ends right after it, and from the file name for other
  // hosts.
  const std::vector<InstanceResource> expected_resources = {
      {"AANobbMI", "sodium", std::nullopt, "mod", true, std::nullopt, "sodium.jar",
       "https://cdn.modrinth.com/data/AANobbMI/versions/v1/sodium.jar"},
      {"Faithful 32x.zip", "Faithful 32x", std::nullopt, "resourcepack", true, std::nullopt,
       "Faithful 32x.zip", "https://x/Faithful.zip"},
      {"Q1vvjJYV", "bsl.jar", std::nullopt, "shader", true, std::nullopt, "bsl.jar.zip",
       "https://cdn.modrinth.com/data/Q1vvjJYV"},
  };
  EXPECT_EQ(*resources, expected_resources);

  EXPECT_EQ(tree(target), (std::set<std::string>{"config/", "config/a/", "config/a/b.txt", "config/sodium/",
                                                 "config/sodium/options.json", "resourcepacks/",
                                                 "resourcepacks/Faithful 32x.zip", "resources.json",
                                                 "shaderpacks/", "shaderpacks/bsl.jar.zip"}));
  for (const char* file : {"config/a/b.txt", "config/sodium/options.json", "resourcepacks/Faithful 32x.zip",
                           "shaderpacks/bsl.jar.zip"}) {
    EXPECT_EQ(read_text(target / file), read_text(source / file)) << file;
  }
}

// The order of the known names decides, not the order in the archive: manifest.json comes first in
// the first case, yet modrinth.index.json is read. Names must match in case and lie at the top
// level, so "Pack.json" and "pack/modrinth.index.json" do not count. An index that is an array
// parses and gives the fallback name, and error texts speak of modrinth.index.json even when
// pack.json was read.
TEST_F(ImportTest, IndexIsTheFirstNamePresentAndReadByTheSameRules) {
  struct Case {
    std::vector<Item> items;
    std::string found;  // empty: the import fails with `error`
    std::string name;
    std::string error;
  } cases[] = {
      {{{"manifest.json", R"({"name":"From manifest"})"},
        {"modrinth.index.json", R"({"name":"From index"})"}},
       "modrinth.index.json",
       "From index",
       ""},
      {{{"manifest.json", R"({"name":"From manifest"})"}}, "manifest.json", "From manifest", ""},
      {{{"pack/modrinth.index.json", "{}"}, {"Pack.json", "{}"}, {"kestrel.json", R"({"name":"K"})"}},
       "kestrel.json",
       "K",
       ""},
      {{{"pack.json", "[1,2]"}}, "pack.json", "Imported Pack", ""},
      {{{"overrides/config/a.txt", "a"}, {"Modrinth.index.json", "{}"}},
       "",
       "",
       "No modrinth.index.json, pack.json, kestrel.json, or manifest.json found in the archive"},
      {{{"pack.json", R"({"name":)"}},
       "",
       "",
       "Invalid modrinth.index.json: EOF while parsing a value at line 1 column 8"},
      {{{"modrinth.index.json", R"({"name":"x"} {})"}},
       "",
       "",
       "Invalid modrinth.index.json: trailing characters at line 1 column 14"},
      {{{"modrinth.index.json", "{\"name\":\"\xff\"}"}},
       "",
       "",
       "Failed to read modrinth.index.json: stream did not contain valid UTF-8"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const auto path = dir.path() / ("case" + std::to_string(++n) + ".zip");
    SCOPED_TRACE(path.filename().string());
    write_zip(path, c.items);
    const auto before = memory_profiles();
    LogCapture capture;
    const CommandAnswer answer = import_pack(path);
    if (c.found.empty()) {
      EXPECT_EQ(answer, fail(c.error));
      EXPECT_EQ(memory_profiles(), before);
      // Nothing may have saved the list yet, in which case there is no profiles.json to read. If
      // there is one, it must not have grown.
      EXPECT_FALSE(std::filesystem::exists(data() / "profiles.json") &&
                   stored_profiles().size() > before.size());
    } else {
      EXPECT_EQ(imported(answer).name, c.name);
      // Looks for one line among several, because a successful import logs its summary as well.
      EXPECT_THAT(capture.lines(), Contains("[info] [import] [Import] Found index file: " + c.found));
    }
  }
}

TEST_F(ImportTest, ArchiveThatCannotBeReadIsRefusedBeforeAnythingChanges) {
  write_text(dir.path() / "notzip.mrpack", "this is not an archive");
  std::filesystem::create_directories(dir.path() / "folder.mrpack");
  // Nobody writes to this pipe, so a plain blocking open for reading would wait for ever. The
  // exact message expected below shows that the pipe is turned away for not being a regular file.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.mrpack").c_str(), 0600), 0);
  const auto before = memory_profiles();
  EXPECT_EQ(import_pack(dir.path() / "missing.mrpack"), fail("File not found"));
  const CommandAnswer not_zip = import_pack(dir.path() / "notzip.mrpack");
  EXPECT_FALSE(not_zip.ok);
  EXPECT_THAT(not_zip.text, StartsWith("Invalid modpack (not a valid zip): "));
  const CommandAnswer folder = import_pack(dir.path() / "folder.mrpack");
  EXPECT_FALSE(folder.ok);
  EXPECT_THAT(folder.text, StartsWith("Invalid modpack (not a valid zip): "));
  EXPECT_EQ(import_pack(dir.path() / "pipe.mrpack"),
            fail("Invalid modpack (not a valid zip): not a ZIP archive: not a regular file"));
  EXPECT_EQ(memory_profiles(), before);
  // The instances folder is made only when an import starts to write, so its absence shows that
  // all four were refused earlier than that.
  EXPECT_FALSE(std::filesystem::exists(data() / "instances"));
}

// Fabric wins over Forge even when Forge is listed first, and Forge wins over NeoForge. A loader
// whose version is a number or null counts as not named, while an empty string counts as named.
// Only Fabric's version is kept: Forge "47.2.0" gives the loader without a version. A name or game
// version that is not a string falls back to "Imported Pack" and "1.21.4".
TEST(ProfileFromIndex, FallbacksAndLoaderChoice) {
  struct Case {
    std::string index;
    std::string name;
    std::string mc_version;
    LoaderType loader;
    std::optional<std::string> loader_version;
  } cases[] = {
      {"{}", "Imported Pack", "1.21.4", LoaderType::vanilla, std::nullopt},
      {"[]", "Imported Pack", "1.21.4", LoaderType::vanilla, std::nullopt},
      {R"({"name":7,"dependencies":[]})", "Imported Pack", "1.21.4", LoaderType::vanilla, std::nullopt},
      {R"({"name":"Pack","dependencies":{"minecraft":"1.20.1","forge":"47","fabric-loader":"0.15.0"}})",
       "Pack", "1.20.1", LoaderType::fabric, "0.15.0"},
      {R"({"dependencies":{"forge":"47.2.0","neoforge":"20"}})", "Imported Pack", "1.21.4", LoaderType::forge,
       std::nullopt},
      {R"({"dependencies":{"fabric-loader":0.15,"neoforge":"20.4"}})", "Imported Pack", "1.21.4",
       LoaderType::neoforge, std::nullopt},
      {R"({"dependencies":{"fabric-loader":null,"quilt-loader":"0.26","minecraft":1.2}})", "Imported Pack",
       "1.21.4", LoaderType::quilt, std::nullopt},
      {R"({"dependencies":{"fabric-loader":""}})", "Imported Pack", "1.21.4", LoaderType::fabric, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    auto index = json::parse(c.index);
    ASSERT_TRUE(index.ok());
    Profile p = profile_from_index(*index, "new-id", "2024-05-06T07:08:09+00:00");
    // Id and creation time are passed through as given, which keeps the function free of clocks
    // and random numbers. The values from the icon onwards are the same for every index.
    EXPECT_EQ(p.id, "new-id");
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(p.mc_version, c.mc_version);
    EXPECT_EQ(p.loader_type, c.loader);
    EXPECT_EQ(p.loader_version, c.loader_version);
    EXPECT_EQ(p.icon, "game");
    EXPECT_EQ(p.memory_mb, 4096u);
    EXPECT_EQ(p.resolution_width, 854u);
    EXPECT_EQ(p.resolution_height, 480u);
    EXPECT_EQ(p.java_path, std::nullopt);
    EXPECT_EQ(p.created, "2024-05-06T07:08:09+00:00");
  }
}

TEST(ResourcesFromIndex, PathsAndAddressesGiveTheFields) {
  const std::string cdn = "https://cdn.modrinth.com/data/abc123XY/versions/v9/sodium.jar";
  struct Case {
    std::string file;  // one element of "files"
    std::optional<InstanceResource> expected;
  } cases[] = {
      {R"({"path":"mods/sodium.jar","downloads":[")" + cdn + R"("]})",
       InstanceResource{"abc123XY", "sodium", {}, "mod", true, {}, "sodium.jar", cdn}},
      {R"({"path":"mods/sodium.jar","downloads":["https://example.com/data/abc123XY/sodium.jar"]})",
       InstanceResource{"sodium.jar",
                        "sodium",
                        {},
                        "mod",
                        true,
                        {},
                        "sodium.jar",
                        "https://example.com/data/abc123XY/sodium.jar"}},
      {R"({"path":"mods/","fileSize":0})", InstanceResource{"mods", "mods", {}, "mod", true, {}, "mods", {}}},
      {R"({"path":"resourcepacks/a.jar.jar","downloads":[]})",
       InstanceResource{"a.jar.jar", "a", {}, "resourcepack", true, {}, "a.jar.jar", {}}},
      {R"({"path":"shaderpacks/x.zip.jar","downloads":[7,"https://x/y"]})",
       InstanceResource{"x.zip.jar", "x", {}, "shader", true, {}, "x.zip.jar", {}}},
      {R"({"path":"shaderpacks/deep\\x.jar.zip"})",
       InstanceResource{"x.jar.zip", "x.jar", {}, "shader", true, {}, "x.jar.zip", {}}},
      {R"({"path":"mods/a/..","downloads":["https://cdn.modrinth.com/data/"]})",
       InstanceResource{"", "", {}, "mod", true, {}, {}, "https://cdn.modrinth.com/data/"}},
      {R"({"path":"mods/./","downloads":["https://elsewhere/x"]})",
       InstanceResource{"mods", "mods", {}, "mod", true, {}, "mods", "https://elsewhere/x"}},
      {R"({"path":"mods/.."})", InstanceResource{"unknown", "unknown", {}, "mod", true, {}, {}, {}}},
      {R"({"path":"config/sodium.json","downloads":["https://x"]})", std::nullopt},
      {R"({"path":"Mods/x.jar"})", std::nullopt},
      {R"({"path":7})", std::nullopt},
      {R"("mods/x.jar")", std::nullopt},
  };
  json::Array files;
  std::vector<InstanceResource> expected;
  for (const Case& c : cases) {
    auto file = json::parse(c.file);
    ASSERT_TRUE(file.ok()) << c.file;
    files.push_back(*file);
    // All cases go into one index and the refused ones add nothing here, so the single comparison
    // below also checks that the remaining resources keep their order.
    if (c.expected) expected.push_back(*c.expected);
  }
  EXPECT_EQ(resources_from_index(json::Object{{"files", files}}, "cdn.modrinth.com"), expected);
  // A "files" that is an object instead of an array counts as an empty list, not as an error.
  EXPECT_THAT(resources_from_index(json::Object{{"files", json::Object{}}}, "cdn.modrinth.com"), IsEmpty());
}

// A size is kept only when it is a whole number above zero: 0, -1, 51.2 and "5120" all mean
// unknown. Each digest is judged by itself, so a SHA-1 of 39 digits is dropped while the SHA-512
// next to it stays. If neither remains, hashes is none as a whole rather than a pair of empty
// fields.
TEST(ResourcesFromIndex, SizesAndDigestsAreKeptWhenTheIndexKnowsThem) {
  const std::string sha1(40, 'a'), sha512(128, 'b'), upper = std::string(40, 'C');
  struct Case {
    std::string members;  // besides "path" and "downloads"
    std::optional<std::uint64_t> file_size;
    std::optional<ResourceHashes> hashes;
  } cases[] = {
      {R"("fileSize":5120,"hashes":{"sha1":")" + sha1 + R"(","sha512":")" + sha512 + R"("})", 5120,
       ResourceHashes{sha1, sha512}},
      // Kept as the pack says it: the download, not the import, refuses a size past its ceiling.
      {R"("fileSize":1000000000000000)", 1'000'000'000'000'000, std::nullopt},
      // What an index says when it does not know (the export of a profile that never knew).
      {R"("fileSize":0,"hashes":{})", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {R"("fileSize":-1,"hashes":[])", std::nullopt, std::nullopt},
      {R"("fileSize":"5120","hashes":null)", std::nullopt, std::nullopt},
      {R"("fileSize":51.2,"hashes":"sha1")", std::nullopt, std::nullopt},
      // Digests that cannot be one are not kept; the case of hex digits does not matter.
      {R"("hashes":{"sha1":")" + sha1.substr(1) + R"(","sha512":")" + sha512 + R"("})", std::nullopt,
       ResourceHashes{std::nullopt, sha512}},
      {R"("hashes":{"sha1":")" + upper + R"(","sha512":7})", std::nullopt,
       ResourceHashes{upper, std::nullopt}},
      {R"("hashes":{"sha256":")" + std::string(64, 'd') +
           R"(","sha1":"not hex at all, forty characters long!"})",
       std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    std::string text = R"({"path":"mods/a.jar","downloads":["https://x/a.jar"])";
    // The text so far has no closing brace, so the members can be put in behind a comma. The case
    // without members must skip the comma or the text would not be JSON.
    if (!c.members.empty()) text += "," + c.members;
    text += "}";
    auto file = json::parse(text);
    ASSERT_TRUE(file.ok()) << text;
    const auto resources =
        resources_from_index(json::Object{{"files", json::Array{*file}}}, "cdn.modrinth.com");
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0].file_size, c.file_size);
    EXPECT_EQ(resources[0].hashes, c.hashes);
  }
}

// The three resources know everything, one digest only, and nothing. That covers each way in which
// an unknown value has to get through the index format and come back as unknown.
TEST_F(ImportTest, ExportedPackRoundTripsSizesAndDigests) {
  add_profile(make_profile("p1", "Checked", LoaderType::fabric, "0.16.9"));
  const std::string sha1(40, '1'), sha512(128, '5');
  const std::string list =
      R"([{"slug":"sodium","title":"Sodium","resource_type":"mod","enabled":true,"file_name":"sodium.jar",)"
      R"("file_url":"https://x/sodium.jar","file_size":7,"hashes":{"sha1":")" +
      sha1 + R"(","sha512":")" + sha512 +
      R"("}},)"
      R"({"slug":"lith","title":"Lithium","resource_type":"mod","enabled":true,"file_name":"lith.jar",)"
      R"("file_url":"https://x/lith.jar","hashes":{"sha512":")" +
      sha512 +
      R"("}},)"
      R"({"slug":"old","title":"Old","resource_type":"mod","enabled":true,"file_name":"old.jar",)"
      R"("file_url":"https://x/old.jar"}])";
  write_text(instance("p1") / "resources.json", list);
  std::filesystem::create_directories(pack().parent_path());
  ASSERT_EQ(export_pack("p1", pack()), ok("null"));

  // The index carries what is known, and the format's "unknown" for the rest.
  auto index = json::parse(testing::entry_text(pack(), "modrinth.index.json"));
  ASSERT_TRUE(index.ok()) << index.error();
  const json::Array& files = index->find("files")->as_array();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(*files[0].find("fileSize"), json::Value(7));
  EXPECT_EQ(*files[0].find("hashes"), json::Value(json::Object{{"sha1", sha1}, {"sha512", sha512}}));
  // The index says 0 for a size that is not known. The import reads that 0 as none again, which is
  // why the second resource below has no size instead of a size of zero.
  EXPECT_EQ(*files[1].find("fileSize"), json::Value(0));
  EXPECT_EQ(*files[1].find("hashes"), json::Value(json::Object{{"sha512", sha512}}));
  EXPECT_EQ(*files[2].find("fileSize"), json::Value(0));
  EXPECT_EQ(*files[2].find("hashes"), json::Value(json::Object{}));

  // Imported again, each resource knows what it knew before, and no more.
  const Profile profile = imported(import_pack(pack()));
  auto resources =
      json::from_text<std::vector<InstanceResource>>(read_text(instance(profile.id) / "resources.json"));
  ASSERT_TRUE(resources.ok()) << resources.error();
  ASSERT_EQ(resources->size(), 3u);
  EXPECT_EQ((*resources)[0].file_size, 7u);
  EXPECT_EQ((*resources)[0].hashes, (ResourceHashes{sha1, sha512}));
  EXPECT_EQ((*resources)[1].file_size, std::nullopt);
  EXPECT_EQ((*resources)[1].hashes, (ResourceHashes{std::nullopt, sha512}));
  EXPECT_EQ((*resources)[2].file_size, std::nullopt);
  EXPECT_EQ((*resources)[2].hashes, std::nullopt);
  // The one that knew nothing is written as every list was before.
  EXPECT_EQ(json::to_compact((*resources)[2]),
            R"({"slug":"old.jar","title":"old","icon_url":null,"resource_type":"mod","enabled":true,)"
            R"("version_id":null,"file_name":"old.jar","file_url":"https://x/old.jar"})");
}

// Entries are applied in archive order and two names that clean up to the same path meet in one
// file: "./config//same.txt" and the later "config/same.txt" leave "second". The bare name
// "overrides" is no folder entry and is ignored, "overrides/" stands for the instance folder
// itself, and "config/sub/" makes an empty folder.
TEST_F(ImportTest, OverrideEntriesLandInTheInstanceFolder) {
  write_zip(pack(), {
                        {"modrinth.index.json", R"({"name":"Layout"})"},
                        {"overrides", "not copied"},
                        {"overrides/", ""},
                        {"overrides/config/a.txt", "a"},
                        {"client-overrides/options.txt", "options"},
                        {"overrides/config/sub/", ""},
                        {"overrides/./config//same.txt", "first"},
                        {"client-overrides/config/same.txt", "second"},
                        {"notes/readme.txt", "not copied"},
                        {"overrides/empty.txt", ""},
                    });
  const Profile profile = imported(import_pack(pack()));
  const auto target = instance(profile.id);
  // There is no resources.json in this tree, because the index lists no files.
  EXPECT_EQ(tree(target), (std::set<std::string>{"config/", "config/a.txt", "config/sub/", "config/same.txt",
                                                 "options.txt", "empty.txt"}));
  EXPECT_EQ(read_text(target / "config" / "a.txt"), "a");
  EXPECT_EQ(read_text(target / "options.txt"), "options");
  EXPECT_EQ(read_text(target / "config" / "same.txt"), "second");
  EXPECT_EQ(read_text(target / "empty.txt"), "");
}

// Many files are written several at a time, with the result of writing them one after the other
// in the archive's order: every file, the later of two of one name, the first failure in that order.
TEST_F(ImportTest, ManyOverrideFilesGiveWhatOneAfterTheOtherWouldGive) {
  constexpr int kFiles = 300;
  auto name_of = [](int i) {
    return "config/d" + std::to_string(i % 10) + "/f" + std::to_string(i) + ".txt";
  };
  // Number and length both differ from file to file, so a file that was cut short or got its
  // neighbour's content cannot pass.
  auto content_of = [](int i) {
    return "file " + std::to_string(i) + std::string(static_cast<std::size_t>(i), '.');
  };
  // Writes the pack with its 300 files, where an item in the map takes the place of the file with
  // that number. The others keep their usual name and content, and the index is always the first
  // entry.
  auto pack_with = [&](const std::map<int, Item>& replaced) {
    std::vector<Item> items = {{"modrinth.index.json", R"({"name":"Many"})"}};
    for (int i = 0; i < kFiles; ++i) {
      auto found = replaced.find(i);
      items.push_back(found != replaced.end() ? found->second
                                              : Item("overrides/" + name_of(i), content_of(i)));
    }
    write_zip(pack(), items);
  };

  pack_with({});
  Profile profile = imported(import_pack(pack()));
  for (int i = 0; i < kFiles; ++i)
    ASSERT_EQ(read_text(instance(profile.id) / name_of(i)), content_of(i)) << i;
  // 300 files, the ten folders d0 to d9, and config/ itself: 311 names.
  EXPECT_EQ(tree(instance(profile.id)).size(), static_cast<std::size_t>(kFiles + 10 + 1));

  // Two entries of one name: the later one's content.
  pack_with({{10, Item("overrides/config/same.txt", "first")},
             {290, Item("client-overrides/config/same.txt", "last")}});
  profile = imported(import_pack(pack()));
  EXPECT_EQ(read_text(instance(profile.id) / "config" / "same.txt"), "last");
  // The neighbour of the replaced entry is still written as usual, so handling the doubled name
  // does not drop other work.
  EXPECT_EQ(read_text(instance(profile.id) / name_of(289)), content_of(289));

  // Two that fail: the answer is the earlier one's, whichever failed first.
  const auto before = data_snapshot();
  pack_with({});
  declare_size(pack(), "overrides/" + name_of(250), 1);
  // Entry 120 comes before 250 in the archive, so its error must be the answer even if 250 is
  // found bad first by a parallel writer. Each file is longer than the one byte now declared, so
  // both do fail.
  declare_size(pack(), "overrides/" + name_of(120), 1);
  EXPECT_EQ(import_pack(pack()), fail("Failed to extract " + name_of(120) + ": entry \"overrides/" +
                                      name_of(120) + "\" holds more data than its declared size of 1 bytes"));
  EXPECT_EQ(data_snapshot(), before);

  // A file where a later entry needs a folder: that entry fails, as it would one after the other.
  pack_with({{50, Item("overrides/config/x", "a file")}, {80, Item("overrides/config/x/y.txt", "below it")}});
  // Entry 50 creates config/x as a file and entry 80 needs it as a folder. The staging folder's
  // name contains an id that the test does not know, so only the beginning and the end of the
  // message are compared.
  const CommandAnswer blocked = import_pack(pack());
  EXPECT_FALSE(blocked.ok);
  EXPECT_THAT(blocked.text, StartsWith("Failed to create " + (data() / "instances").string()));
  EXPECT_THAT(blocked.text, ::testing::EndsWith("/config/x/y.txt: Not a directory (os error 20)"));
  EXPECT_EQ(data_snapshot(), before);
}

// A drive is one letter and a colon at the start of the name, so "a:b/c" is refused while "ab:c/d"
// and "config/C:/x" pass. "." parts are dropped before that check, hence "./C:/x" is refused too.
// Any ".." is refused, even in "config/..", which would stay inside. The empty name passes and
// gives an empty path, not none.
TEST(OverrideRelativePath, OnlyPlainRelativeNamesPass) {
  struct Case {
    std::string name;
    std::optional<std::string> path;
  } cases[] = {
      {"config/a.txt", "config/a.txt"},
      {"./config//a.txt", "config/a.txt"},
      {"", ""},
      {"config/", "config"},
      {"ab:c/d", "ab:c/d"},
      {"a:b/c", std::nullopt},
      {"config/C:/x", "config/C:/x"},
      {"..", std::nullopt},
      {"../x", std::nullopt},
      {"config/../../x", std::nullopt},
      {"config/..", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"C:/x", std::nullopt},
      {"c:x", std::nullopt},
      {"./C:/x", std::nullopt},
      {"C:\\x", std::nullopt},
      {"config\\a.txt", std::nullopt},
      {"..\\..\\x", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = override_relative_path(c.name);
    // Both must agree on whether there is a path before either is dereferenced below.
    ASSERT_EQ(path.has_value(), c.path.has_value());
    if (path) {
      EXPECT_EQ(path->string(), *c.path);
    }
  }
}

TEST_F(ImportTest, HostileEntriesAreSkippedAndNothingLandsOutsideTheInstance) {
  // Put after "overrides/", this gives a relative name that itself starts with "/". Joining such a
  // name to the instance folder with std::filesystem would drop the folder and leave the absolute
  // path.
  const std::string absolute = (dir.path() / "absolute.txt").string();
  // Three groups. The first three names are not below an override folder and are passed over
  // without a word, the next twelve are skipped with a warning, and the last two are written. The
  // length 18 given for the NUL name keeps the constructor from stopping at the NUL.
  const std::vector<Item> hostile = {
      {"../x", "x"},
      {"/etc/x", "x"},
      {"C:\\x", "x"},
      {"overrides/../../x", "x"},
      {"overrides/../../../escaped.txt", "x"},
      {"overrides/../../../../escaped.txt", "x"},
      {"client-overrides/../evil.txt", "x"},
      {"overrides/" + absolute, "x"},
      {"overrides/C:\\x.txt", "x"},
      {"overrides/C:/x.txt", "x"},
      {"overrides/config\\a.txt", "x"},
      {"overrides/..\\..\\..\\backslash.txt", "x"},
      {"overrides/bad\xff.txt", "x"},
      {std::string("overrides/nul\0.txt", 18), "x"},
      {"overrides/link", "../../../../linked", 0120777},
      {"overrides/link/through.txt", "through"},
      {"overrides/config/ok.txt", "ok"},
  };
  std::vector<Item> items = {{"modrinth.index.json", "{}"}};
  items.insert(items.end(), hostile.begin(), hostile.end());
  write_zip(pack(), items);

  LogCapture capture;
  const Profile profile = imported(import_pack(pack()));
  const std::string at = "data/instances/" + profile.id + "/";
  // Lists the whole scratch folder, not just the instance, so a file that climbed out by a few
  // levels would show up. Because the link entry is skipped, "link/" is an ordinary folder made
  // for through.txt.
  EXPECT_EQ(tree(dir.path()),
            (std::set<std::string>{"data/", "data/launcher.lock", "data/profiles.json", "data/instances/", at,
                                   at + "config/", at + "config/ok.txt", at + "link/",
                                   at + "link/through.txt", "in/", "in/pack.mrpack"}));
  EXPECT_EQ(read_text(dir.path() / at / "link" / "through.txt"), "through");

  // Each skipped override entry says so; names are shown without raw control or non-UTF-8 bytes.
  std::vector<std::string> warnings;
  for (const auto& line : capture.lines()) {
    if (line.starts_with("[warning] [import] [Import] Skipped ")) warnings.push_back(line);
  }
  // One for each of the twelve override entries that were skipped. The three names outside the
  // override folders add none.
  EXPECT_EQ(warnings.size(), 12u);
  EXPECT_THAT(warnings,
              Contains("[warning] [import] [Import] Skipped overrides/link: it is a symbolic link"));
  EXPECT_THAT(warnings,
              Contains("[warning] [import] [Import] Skipped overrides/bad\\xff.txt: the name is not "
                       "valid UTF-8"));
  EXPECT_THAT(warnings,
              Contains("[warning] [import] [Import] Skipped overrides/nul\\x00.txt: it is no plain path "
                       "inside the instance folder"));
  EXPECT_THAT(warnings,
              Contains("[warning] [import] [Import] Skipped overrides/../../x: it is no plain path inside "
                       "the instance folder"));
}

// A link already in the folder the import writes into (left there, or planted while it runs) that
// leads out of it: the entry that would be written through it fails the import, and nothing in the
// folder it leads to is written or replaced.
TEST_F(ImportTest, ALinkInTheImportsFolderIsNeverWrittenThrough) {
  // With a known id the staging folder's path is known beforehand, so the test can put a link into
  // it before the import starts.
  backend->state().ids.new_id = [] { return std::string("pack"); };
  const std::filesystem::path staging = import_staging_dir(data(), "pack");
  const std::filesystem::path outside = dir.path() / "the player's folder";
  struct Case {
    std::string name;
    std::string link;              // below the import's folder
    std::filesystem::path target;  // where the link leads
    std::string error;
  };
  // A linked folder is noticed when its real place turns out to lie outside the staging folder,
  // and the message names the link's target. A linked file fails with ELOOP, the error of an open
  // that refuses to follow a link in the last path part.
  const std::vector<Case> cases = {
      {"a folder", "config", outside,
       "Failed to create " + (staging / "config" / "a.txt").string() + ": " + (staging / "config").string() +
           " leads outside " + staging.string() + ": it is a link to " + outside.string()},
      {"a file", "options.txt", outside / "options.txt",
       "Failed to create " + (staging / "options.txt").string() + ": " + io_error_text(ELOOP)},
  };
  write_zip(pack(), {{"modrinth.index.json", R"({"name":"Linked"})"},
                     {"overrides/config/a.txt", "the pack's a"},
                     {"overrides/options.txt", "the pack's options"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The player's files have the same names as the pack's entries, so a write through either link
    // would replace their content and not merely add a file.
    write_text(outside / "a.txt", "the player's a");
    write_text(outside / "options.txt", "the player's options");
    std::filesystem::create_directories(staging);
    std::filesystem::create_symlink(c.target, staging / c.link);
    // Taken after the link is in place and compared after the import has failed and cleaned up.
    // The clean-up must remove the link itself and leave alone what it leads to.
    const std::map<std::string, testing::Seen> outside_before = testing::snapshot(outside);
    const std::vector<Profile> profiles_before = memory_profiles();

    EXPECT_EQ(import_pack(pack()), fail(c.error));
    EXPECT_EQ(testing::snapshot(outside), outside_before) << "written or replaced outside";
    EXPECT_EQ(memory_profiles(), profiles_before);
    // symlink_status looks at the path itself without following it, so even a dangling link left
    // under the staging name would count as still there.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(staging)));
    EXPECT_FALSE(std::filesystem::exists(instance("pack")));
  }
}

TEST_F(ImportTest, OversizedEntriesFailClearlyAndLeaveNoPartialFiles) {
  const std::string index =
      R"({"name":"Bomb","files":[{"path":"mods/a.jar","downloads":["https://x/a.jar"]}]})";
  // An entry that declares 4 GiB is refused before a byte is written.
  write_zip(pack(), {{"modrinth.index.json", index},
                     {"overrides/config/a.txt", "a"},
                     {"overrides/big.bin", "small"},
                     {"overrides/after.txt", "after"}});
  // 4294967280 is above the 2 GiB allowed for one file and still below 0xFFFFFFFF, the value by
  // which ZIP says that the real size is in a Zip64 field. The entry's real content is five bytes,
  // so only the declared size can be the reason for the refusal.
  declare_size(pack(), "overrides/big.bin", 0xFFFFFFF0u);

  const auto before = data_snapshot();
  const CommandAnswer answer = import_pack(pack());
  EXPECT_EQ(
      answer,
      fail("Failed to extract big.bin: entry \"overrides/big.bin\" is too large: 4294967280 bytes, more "
           "than the limit of 2147483648"));
  // Nothing of the failed import stays: no profile, no folder, no file.
  EXPECT_EQ(data_snapshot(), before);

  // One whose data inflates past what it declares stops at the declared size.
  write_zip(pack(), {{"modrinth.index.json", "{}"}, {"overrides/bomb.bin", std::string(8 << 20, '\0')}});
  // Eight MiB of zeros with a declared size of 1000. The declared size passes every limit, so the
  // failure can only come while the data is being unpacked and the staging folder already exists.
  declare_size(pack(), "overrides/bomb.bin", 1000);
  const CommandAnswer bomb = import_pack(pack());
  EXPECT_EQ(bomb,
            fail("Failed to extract bomb.bin: entry \"overrides/bomb.bin\" holds more data than its declared "
                 "size of 1000 bytes"));
  EXPECT_EQ(data_snapshot(), before);

  // The index is read into memory, so its bound is far smaller.
  write_zip(pack(), {{"modrinth.index.json", "{}"}});
  // The index has its own limit of 64 MiB, 67108864 bytes, and the message names that figure
  // instead of the 2 GiB for override files.
  declare_size(pack(), "modrinth.index.json", 0xFFFFFFF0u);
  const auto count = memory_profiles().size();
  EXPECT_EQ(import_pack(pack()),
            fail("Failed to read modrinth.index.json: entry \"modrinth.index.json\" is too large: "
                 "4294967280 bytes, more than the limit of 67108864"));
  EXPECT_EQ(memory_profiles().size(), count);
}

// A few hundred kilobytes of Zstandard declare gigabytes: such a pack is refused before anything
// is written when its files would not fit, and the profile list stays as it was.
TEST_F(ImportTest, PacksThatWouldFillTheDiskAreRefusedBeforeAnyWrite) {
  constexpr std::uint64_t kGiB = 1ull << 30;
  // Makes a query that answers with the given number for every path, so the outcome does not
  // depend on the disk of the machine that runs the test.
  const auto free_space = [](std::uint64_t bytes) {
    return [bytes](const std::filesystem::path&) -> Result<std::uint64_t> { return bytes; };
  };
  struct Case {
    std::string name;
    std::vector<std::string> entries;
    std::uint64_t entry_size;
    ImportLimits limits;
    std::string error;
  };
  // The first pack is exactly at the limit for one file and below the total, so only the free
  // space stops it. The second adds up to 4 * 2 GiB = 8 GiB against 4 GiB allowed. In the third, 4
  // * 256 MiB = 1073741824 bytes meet 939524096 free, of which 805306368 are usable after the
  // margin. The last is one byte over the limit for one file.
  const std::vector<Case> cases = {
      {"one big entry, a disk with 1 GiB free",
       {"overrides/world.bin"},
       2 * kGiB,
       ImportLimits{.free_space = free_space(kGiB)},
       "Not enough free space for the modpack: its files need 2147483648 bytes, 1073741824 bytes are free "
       "and 134217728 of them are kept free"},
      {"four big entries, more than any pack may hold",
       {"overrides/a.bin", "overrides/b.bin", "overrides/c.bin", "client-overrides/d.bin"},
       2 * kGiB,
       ImportLimits{},
       "Modpack too large: its files add up to 8589934592 bytes, more than the limit of 4294967296 bytes"},
      {"four entries, together more than the free space less the margin",
       {"overrides/a.bin", "overrides/b.bin", "overrides/c.bin", "overrides/d.bin"},
       kGiB / 4,
       ImportLimits{.free_space = free_space(kGiB - kGiB / 8)},
       "Not enough free space for the modpack: its files need 1073741824 bytes, 939524096 bytes are free "
       "and 134217728 of them are kept free"},
      {"one entry past the limit of one file",
       {"overrides/world.bin"},
       2 * kGiB + 1,
       ImportLimits{},
       "Failed to extract world.bin: entry \"overrides/world.bin\" is too large: 2147483649 bytes, more than "
       "the limit of 2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_zstd_pack(pack(), c.entries, c.entry_size);
    // A 2 GiB entry takes 16384 blocks of 4 bytes, 65536 in all, plus the frame header and the zip
    // headers, which stays under 70000 per entry.
    EXPECT_LT(std::filesystem::file_size(pack()), c.entries.size() * 70000) << "a small pack";
    const auto before = data_snapshot();
    // Calls the import directly instead of through the command, because the command has no
    // argument for limits.
    const Result<Profile> result = import_modpack(backend->state(), pack(), c.limits);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(data_snapshot(), before);
  }

  // The pack is what it claims: its entry decodes to zero bytes.
  write_zstd_pack(pack(), {"overrides/world.bin"}, 2 * kGiB);
  auto reader = zip::ZipReader::open(pack());
  ASSERT_TRUE(reader.ok()) << reader.error();
  std::uint64_t seen = 0;
  // Entry 0 is the index and entry 1 the big file. The callback returns an error once 4 MiB have
  // arrived, which ends the reading and comes back as the result, so the test need not unpack 2
  // GiB. A byte other than zero would end it with a different text.
  const Status read = reader->read_to(1, 2 * kGiB, [&](std::string_view chunk) -> Status {
    seen += chunk.size();
    if (chunk.find_first_not_of('\0') != std::string_view::npos) return err("not zeros");
    return seen < (4u << 20) ? Status{} : err("enough");
  });
  EXPECT_EQ(read.error(), "enough");

  // Where the free space cannot be told, or suffices, a pack that fits is imported.
  write_zstd_pack(pack(), {"overrides/config/a.bin", "overrides/config/b.bin"}, 1000);
  const auto unknown = [](const std::filesystem::path&) -> Result<std::uint64_t> {
    return err("no statvfs");
  };
  // Fields left out of the braces keep their defaults, so both imports run with the usual total
  // limit and margin. A query that fails is no reason to refuse, and the 2000 bytes of this pack
  // fit easily into 1 GiB.
  for (const ImportLimits& limits :
       {ImportLimits{.free_space = unknown}, ImportLimits{.free_space = free_space(kGiB)}}) {
    const Result<Profile> result = import_modpack(backend->state(), pack(), limits);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(read_text(instance(result->id) / "config" / "a.bin"), std::string(1000, '\0'));
  }
}

TEST_F(ImportTest, EntryThatCannotBeOpenedIsPassedOverAsIndexButFailsTheExtraction) {
  write_zip(pack(), {{"modrinth.index.json", R"({"name":"Locked"})"},
                     {"pack.json", R"({"name":"Open","files":[{"path":"mods/a.jar"}]})"},
                     {"overrides/config/a.txt", "a"}});
  // Only the first index name is marked. The readable pack.json and the plain override do not save
  // the pack: the answer names the encrypted entry, and neither a profile called "Open" nor a
  // folder is left.
  mark_encrypted(pack(), "modrinth.index.json");

  const auto before = data_snapshot();
  EXPECT_EQ(import_pack(pack()), fail("Zip entry error: entry \"modrinth.index.json\" is encrypted"));
  EXPECT_EQ(data_snapshot(), before);
}

// Overlapping entries let a small archive claim far more data than it holds, so the layout of all
// records is checked before the index is used or a file is written. Each case damages one central
// record and leaves the rest of the archive valid.
TEST_F(ImportTest, ArchiveWhoseEntriesShareBytesIsRefusedBeforeAnythingIsWritten) {
  add_profile(make_profile("p1", "Mine", LoaderType::vanilla, std::nullopt));
  ASSERT_EQ(call("update_profile", "{\"profile\":" + json::to_compact(memory_profiles()[0]) + "}"),
            ok("null"));
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path&)> damage;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a second record for the same data",
       [](const std::filesystem::path& path) {
         // The record of b.bin now leads to the local header of a.bin, so both records claim the
         // same bytes.
         rewrite_central_record(path, "overrides/b.bin", "overrides/a.bin");
       },
       "entries \"overrides/a.bin\" and \"overrides/b.bin\" overlap in the archive"},
      {"the index record pointing at an override's data",
       [](const std::filesystem::path& path) {
         rewrite_central_record(path, "modrinth.index.json", "overrides/b.bin");
       },
       "entries \"modrinth.index.json\" and \"overrides/b.bin\" overlap in the archive"},
      {"data running into the central directory",
       [](const std::filesystem::path& path) {
         // A compressed size equal to the length of the whole file must run past the end of the
         // data, wherever b.bin starts.
         rewrite_central_record(path, "overrides/b.bin", "",
                                static_cast<std::uint32_t>(read_text(path).size()));
       },
       "entry \"overrides/b.bin\" reaches into the central directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pack is written anew in every round, because the damage is done to the file itself and
    // would otherwise add up.
    write_zip(pack(), {{"modrinth.index.json", R"({"name":"Bomb","files":[{"path":"mods/a.jar"}]})"},
                       {"overrides/a.bin", std::string(100000, 'a')},
                       {"overrides/b.bin", std::string(100000, 'b')}});
    c.damage(pack());
    const auto before = data_snapshot();
    EXPECT_EQ(import_pack(pack()), fail("Invalid modpack (not a valid zip): " + c.error));
    EXPECT_EQ(data_snapshot(), before);
  }
}

// The version from the index is later used as a folder name, so separators, dot names, a drive,
// the empty string and a NUL are all refused. The empty string is not replaced by the default
// version: it was given, and is judged as it stands.
TEST_F(ImportTest, GameVersionMustBeOnePlainFolderName) {
  const auto before = data_snapshot();
  for (const std::string& version : std::vector<std::string>{"../../../x", "..", ".", "", "a/b", "a\\b",
                                                             "/abs", "C:x", std::string("1.21\0x", 6)}) {
    SCOPED_TRACE(version);
    // The JSON writer escapes the backslash and the NUL, so the importer reads back exactly the
    // version of the list. The error repeats it unchanged.
    json::Object dependencies{{"minecraft", version}};
    write_zip(pack(), {{"modrinth.index.json",
                        json::to_compact(json::Value(json::Object{{"dependencies", dependencies}}))},
                       {"overrides/config/a.txt", "a"}});
    EXPECT_EQ(import_pack(pack()), fail("Invalid version id: " + version));
    EXPECT_EQ(data_snapshot(), before);
  }
  // Real ids of every kind pass.
  for (std::string version : {"1.21.4", "24w14a", "1.20.5-pre1", "3D Shareware v1.34", "b1.7.3"}) {
    // These ids hold nothing that JSON would need to escape and can be pasted in as they are.
    // Spaces and dots within a name are allowed, as in "3D Shareware v1.34".
    write_zip(pack(), {{"modrinth.index.json", R"({"dependencies":{"minecraft":")" + version + R"("}})"}});
    EXPECT_EQ(imported(import_pack(pack())).mc_version, version);
  }
}

TEST_F(ImportTest, AFailedSaveTakesTheProfileAndItsFolderAway) {
  // A folder where profiles.json belongs: the save cannot replace it.
  std::filesystem::create_directories(data() / "profiles.json" / "in-the-way");
  write_zip(pack(), {{"modrinth.index.json", R"({"name":"Pack","files":[{"path":"mods/a.jar"}]})"},
                     {"overrides/config/a.txt", "a"}});
  // Taken after the blocking folder is made, as that folder belongs to the expected state. The
  // snapshot holds the list in memory too, so a profile added for the save and not taken out again
  // would show.
  const auto before = data_snapshot();
  const CommandAnswer answer = import_pack(pack());
  EXPECT_FALSE(answer.ok);
  EXPECT_THAT(answer.text, StartsWith("Failed to write profiles: "));
  EXPECT_EQ(data_snapshot(), before);
}

TEST_F(ImportTest, PackNameWithALineFeedIsOneLineInTheLogFile) {
  const std::filesystem::path logs = dir.path() / "logs";
  init_logging(logs);
  // Looks just like a line of the log itself. If the pack's name were written raw, its line feed
  // would make this text appear as a message of its own about an import that never took place.
  const std::string forged =
      "[2024-05-06 07:08:09.123] [info] [import] [Import] Imported .mrpack: Forged (9 resources)";
  write_zip(pack(), {{"modrinth.index.json",
                      json::to_compact(json::Value(json::Object{{"name", "Evil\n" + forged + "\r\n"}}))}});
  const Profile profile = imported(import_pack(pack()));
  EXPECT_EQ(profile.name, "Evil\n" + forged + "\r\n");  // the name itself is kept as it is

  const std::string log = read_text(logs / "fenroclient.log");
  std::vector<std::string> lines;
  // Splits at line feeds only and keeps a last line without one, so a raw carriage return stays in
  // its line and can be looked for at the end.
  for (std::size_t start = 0; start < log.size();) {
    std::size_t end = log.find('\n', start);
    lines.push_back(log.substr(start, end - start));
    start = end == std::string::npos ? log.size() : end + 1;
  }
  std::vector<std::string> about_it;
  for (const std::string& line : lines) {
    // Either word selects a line. Had the name been split, "Evil" and "Forged" would stand on two
    // lines and the count below would be 2.
    if (line.find("Evil") != std::string::npos || line.find("Forged") != std::string::npos)
      about_it.push_back(line);
  }
  ASSERT_EQ(about_it.size(), 1u) << log;
  // The line feed and carriage return must appear as a backslash and a letter, at the place where
  // they stand in the name. The stored profile keeps the real characters; only the log text is
  // escaped.
  EXPECT_THAT(about_it[0],
              ::testing::EndsWith("[Import] Imported .mrpack: Evil\\n" + forged + "\\r\\n (0 resources)"));
  EXPECT_EQ(about_it[0].find('\r'), std::string::npos);
}

}  // namespace
}  // namespace fenro
