/*
 * Exercises the export through the command itself, export_mrpack, and modpack_index directly, then
 * opens the resulting archives with the project's own zip reader and, where installed, with unzip
 * and Python. ExportTest builds an instance in a temporary folder; a test exports it and compares
 * entry names, contents and log lines, or the error text and what is left on the disk. Overrides
 * of one folder arrive in the file system's order, so names are compared unordered or sorted
 * wherever several can occur. The folder beside the target is listed too, because the export works
 * through a temporary file there that must be gone whether it succeeds or fails.
 */
#include "src/core/mrpack_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <set>
#include <utility>

#include "src/platform/log.h"
#include "tests/testing/core/modpack_testing.h"

namespace fenro {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::entry_names;
using testing::entry_text;
using ::testing::HasSubstr;
using testing::make_profile;
using testing::read_text;
using ::testing::UnorderedElementsAre;
using testing::write_text;

// Eight entries, of which three reach kIndex: sodium, faithful and bsl. The others each miss one
// condition: "off" is disabled, "nourl" has no file_url, "noname" has no file_name, "capital" has
// the type "Mod" (types are compared with case) and "tex" has a type that belongs to no folder.
constexpr const char* kResources = R"([
  {"slug":"sodium","title":"Sodium","icon_url":"https://i/s.png","resource_type":"mod","enabled":true,
   "version_id":"v1","file_name":"sodium.jar","file_url":"https://cdn.modrinth.com/data/AANobbMI/versions/v1/sodium.jar"},
  {"slug":"off","title":"Off","resource_type":"mod","enabled":false,"file_name":"off.jar","file_url":"https://x/off.jar"},
  {"slug":"nourl","title":"No URL","resource_type":"mod","enabled":true,"file_name":"nourl.jar"},
  {"slug":"noname","title":"No name","resource_type":"mod","enabled":true,"file_url":"https://x/noname.jar"},
  {"slug":"capital","title":"Capital","resource_type":"Mod","enabled":true,"file_name":"c.jar","file_url":"https://x/c.jar"},
  {"slug":"tex","title":"Tex","resource_type":"texturepack","enabled":true,"file_name":"t.zip","file_url":"https://x/t.zip"},
  {"slug":"faithful","title":"Faithful","resource_type":"resourcepack","enabled":true,
   "file_name":"Faithful 32x.zip","file_url":"https://x/Faithful%2032x.zip"},
  {"slug":"bsl","title":"BSL","resource_type":"shader","enabled":true,"file_name":"bsl.zip","file_url":"https://x/bsl.zip"}
])";

// Field by field what the index must be: members sorted, two-space indent, no final line feed.
constexpr const char* kIndex = R"({
  "dependencies": {
    "fabric-loader": "0.16.9",
    "minecraft": "1.21.1"
  },
  "files": [
    {
      "downloads": [
        "https://cdn.modrinth.com/data/AANobbMI/versions/v1/sodium.jar"
      ],
      "fileSize": 0,
      "hashes": {},
      "path": "mods/sodium.jar"
    },
    {
      "downloads": [
        "https://x/Faithful%2032x.zip"
      ],
      "fileSize": 0,
      "hashes": {},
      "path": "resourcepacks/Faithful 32x.zip"
    },
    {
      "downloads": [
        "https://x/bsl.zip"
      ],
      "fileSize": 0,
      "hashes": {},
      "path": "shaderpacks/bsl.zip"
    }
  ],
  "formatVersion": 1,
  "game": "minecraft",
  "name": "Survival",
  "versionId": "1.0.0"
})";

class ExportTest : public testing::ModpackFixture {
 protected:
  // The instance of profile "p1" with resources and every kind of folder the export meets.
  void fill_instance() {
    add_profile(make_profile("p1", "Survival", LoaderType::fabric, "0.16.9"));
    const auto dir = instance("p1");
    write_text(dir / "resources.json", kResources);
    write_text(dir / "config" / "sodium" / "options.json", R"({"fog":false})");
    write_text(dir / "config" / "a" / "b.txt", "b");
    // Folders without files, to show that they leave no entry of their own.
    std::filesystem::create_directories(dir / "config" / "empty" / "deeper");
    // The text is 15 bytes long; the explicit 16 takes in the terminating NUL as well, so the
    // content holds a zero byte that must survive packing.
    write_text(dir / "resourcepacks" / "Faithful 32x.zip", std::string("PK\x03\x04 not really", 16));
    write_text(dir / "shaderpacks" / "bsl.zip", std::string(300000, 'x'));
    // This file and the next two must stay out of the archive: the mod travels as a download in
    // the index, and neither the top-level options.txt nor saves is an override folder.
    write_text(dir / "mods" / "sodium.jar", "jar");
    write_text(dir / "options.txt", "top");
    write_text(dir / "saves" / "World" / "level.dat", "level");
  }
  // The "out" folder does not exist at first. A test has to make it, or write a file there, before
  // exporting, since the export does not create missing parents and fails instead.
  std::filesystem::path out() const { return dir.path() / "out" / "pack.mrpack"; }
};

TEST_F(ExportTest, WritesTheIndexThenTheThreeOverrideFolders) {
  fill_instance();
  std::filesystem::create_directories(out().parent_path());
  // Started after the instance is filled, so that the single expected line is the export's own.
  // Its "3 files" are the index's downloads, not the four override files.
  LogCapture capture;
  ASSERT_EQ(export_pack("p1", out()), ok("null"));
  EXPECT_THAT(capture.lines(), ElementsAre("[info] [export] [Export] Exported .mrpack: Survival (3 files)"));

  auto names = entry_names(out());
  // The index plus four override files. The two empty config folders, the jar, options.txt and the
  // save would each raise the count.
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], "modrinth.index.json");
  // Within a folder the order is the file system's own; the folders come in their fixed order.
  EXPECT_THAT(std::vector<std::string>(names.begin() + 1, names.begin() + 3),
              UnorderedElementsAre("overrides/config/sodium/options.json", "overrides/config/a/b.txt"));
  EXPECT_EQ(names[3], "overrides/resourcepacks/Faithful 32x.zip");
  EXPECT_EQ(names[4], "overrides/shaderpacks/bsl.zip");

  // Compared as text, not as parsed JSON, so member order, indentation and the missing final line
  // feed are checked as well.
  EXPECT_EQ(entry_text(out(), "modrinth.index.json"), kIndex);
  EXPECT_EQ(entry_text(out(), "overrides/config/sodium/options.json"), R"({"fog":false})");
  EXPECT_EQ(entry_text(out(), "overrides/config/a/b.txt"), "b");
  EXPECT_EQ(entry_text(out(), "overrides/resourcepacks/Faithful 32x.zip"),
            std::string("PK\x03\x04 not really", 16));
  EXPECT_EQ(entry_text(out(), "overrides/shaderpacks/bsl.zip"), std::string(300000, 'x'));

  auto reader = zip::ZipReader::open(out());
  ASSERT_TRUE(reader.ok());
  // The expected stamp comes from the fixture's fixed moment, not from the files' own modification
  // times, which are those of the test run.
  const auto when = zip::DosDateTime::from_time(testing::fixed_moment());
  for (const auto& entry : reader->entries()) {
    SCOPED_TRACE(entry.name);
    // Holds for the .zip overrides too: an entry is deflated whatever its name suggests about its
    // content.
    EXPECT_EQ(entry.method, zip::kDeflate);
    EXPECT_EQ(entry.dos_date, when.date);
    EXPECT_EQ(entry.dos_time, when.time);
    EXPECT_FALSE(entry.is_encrypted());
  }
  // Nothing but the archive is left in its folder.
  EXPECT_THAT(testing::tree(out().parent_path()), ElementsAre("pack.mrpack"));
}

TEST_F(ExportTest, TargetInsideTheWalkedFoldersIsNeverReadBack) {
  add_profile(make_profile("p1", "Survival", LoaderType::vanilla, std::nullopt));
  const auto folder = instance("p1");
  write_text(folder / "config" / "a.txt", "a");
  write_text(folder / "shaderpacks" / "bsl.zip", "bsl");
  const std::set<std::string> own_entries = {"modrinth.index.json", "overrides/config/a.txt",
                                             "overrides/shaderpacks/bsl.zip"};
  // Two targets directly in walked folders, one in a subfolder of a walked folder, and one in the
  // instance folder itself, which is not walked as a whole.
  for (const auto& target : {folder / "config" / "pack.mrpack", folder / "config" / "deep" / "pack.mrpack",
                             folder / "shaderpacks" / "pack.mrpack", folder / "pack.mrpack"}) {
    SCOPED_TRACE(target.string());
    std::filesystem::create_directories(target.parent_path());
    // Twice: the second time the earlier archive is at the path, to be replaced, not packed.
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(export_pack("p1", target), ok("null"));
      const auto names = entry_names(target);
      EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), own_entries);
      // The set above hides duplicates; the count shows an entry that was packed twice.
      EXPECT_EQ(names.size(), own_entries.size());
    }
    // A finished archive left here would be an ordinary file to the next target's export, which
    // skips its own target but not this one, and would turn up as "overrides/config/pack.mrpack".
    std::filesystem::remove(target);
  }
}

// Bytes that do not compress, so that packing them takes a while.
std::string incompressible(std::size_t size) {
  std::string out(size, '\0');
  // A fixed seed gives the same bytes in each run. It must not be zero: shifts and exclusive-ors
  // of zero stay zero, and the result would compress to almost nothing.
  std::uint64_t state = 88172645463325252ull;
  for (char& c : out) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // Keeps the low eight bits of the 64-bit state.
    c = static_cast<char>(state);
  }
  return out;
}

TEST_F(ExportTest, TwoExportsAtOnceNeverPackEachOthersUnfinishedArchive) {
  add_profile(make_profile("p1", "Big", LoaderType::vanilla, {}));
  const auto folder = instance("p1");
  write_text(folder / "config" / "options.txt", "o");
  // 16 MiB, in the folder that is packed last, so the first archive stays unfinished long enough
  // for the second export to meet its temporary file in config.
  write_text(folder / "shaderpacks" / "big.zip", incompressible(16u << 20));
  const auto first = folder / "config" / "first.mrpack";
  const auto second = folder / "config" / "second.mrpack";

  json::Object args{{"profileId", "p1"}, {"exportPath", first.string()}};
  std::promise<CommandAnswer> first_done;
  // Runs the first export in the background; the callback hands its answer to the promise, which
  // is waited for further down.
  backend->call_async("export_mrpack", json::to_compact(json::Value(args)),
                      [&](CommandAnswer answer) { first_done.set_value(std::move(answer)); });
  // The second starts while the first one's archive is being written beside the files it packs.
  bool first_writing = false;
  // Bounds the polling, so that a temporary file that never shows up fails the test instead of
  // hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!first_writing && std::chrono::steady_clock::now() < deadline) {
    for (const auto& entry : std::filesystem::directory_iterator(folder / "config")) {
      // The temporary's name is a dot, the target's name, ".tmp-" and a varying rest, so a prefix
      // is enough to recognise it.
      if (entry.path().filename().string().starts_with(".first.mrpack.tmp-")) first_writing = true;
    }
  }
  // Without this the exports might have run one after the other, and the test would pass without
  // having shown anything.
  ASSERT_TRUE(first_writing);
  ASSERT_EQ(export_pack("p1", second), ok("null"));
  ASSERT_EQ(first_done.get_future().get(), ok("null"));

  // Each has the instance's files; the other's finished archive only when it was done in time.
  const std::set<std::string> files = {"modrinth.index.json", "overrides/config/options.txt",
                                       "overrides/shaderpacks/big.zip"};
  for (const auto& [archive, other] : {std::pair(first, "overrides/config/second.mrpack"),
                                       std::pair(second, "overrides/config/first.mrpack")}) {
    SCOPED_TRACE(archive.filename().string());
    std::set<std::string> names;
    for (const std::string& name : entry_names(archive)) {
      // Only the other archive's final name is forgiven, since its presence depends on timing. A
      // temporary name stays in the set and fails the comparison.
      if (name != other) names.insert(name);
    }
    EXPECT_EQ(names, files);
  }
  // Both temporaries have been renamed away, so none remains among the packed files.
  EXPECT_THAT(testing::tree(folder / "config"),
              UnorderedElementsAre("options.txt", "first.mrpack", "second.mrpack"));
}

TEST_F(ExportTest, ArchivePassesUnzipAndPython) {
  if (!testing::have_tool("unzip") || !testing::have_tool("python3"))
    GTEST_SKIP() << "unzip or python3 missing";
  fill_instance();
  std::filesystem::create_directories(out().parent_path());
  ASSERT_EQ(export_pack("p1", out()), ok("null"));

  auto [unzip_status, unzip_out] = testing::run_command("unzip -t '" + out().string() + "' 2>&1");
  EXPECT_EQ(unzip_status, 0) << unzip_out;
  EXPECT_THAT(unzip_out, HasSubstr("No errors detected"));

  // Uses double quotes throughout, because the shell command below wraps the whole script in
  // single quotes.
  const std::string script =
      "import sys, zipfile, json\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "index = json.loads(z.read(\"modrinth.index.json\"))\n"
      "print(list(index), [f[\"path\"] for f in index[\"files\"]])\n"
      "for i in sorted(z.infolist(), key=lambda i: i.filename):\n"
      "    print(i.filename, i.file_size, i.compress_type, i.date_time, oct(i.external_attr >> 16))\n";
  auto [py_status, py_out] =
      testing::run_command("python3 -c '" + script + "' '" + out().string() + "' 2>&1");
  EXPECT_EQ(py_status, 0) << py_out;
  EXPECT_EQ(py_out,
            "['dependencies', 'files', 'formatVersion', 'game', 'name', 'versionId'] "
            "['mods/sodium.jar', 'resourcepacks/Faithful 32x.zip', 'shaderpacks/bsl.zip']\n"
            "modrinth.index.json " +
                std::to_string(std::string(kIndex).size()) +
                " 8 (2024, 5, 6, 7, 8, 8) 0o100644\n"
                "overrides/config/a/b.txt 1 8 (2024, 5, 6, 7, 8, 8) 0o100644\n"
                "overrides/config/sodium/options.json 13 8 (2024, 5, 6, 7, 8, 8) 0o100644\n"
                "overrides/resourcepacks/Faithful 32x.zip 16 8 (2024, 5, 6, 7, 8, 8) 0o100644\n"
                "overrides/shaderpacks/bsl.zip 300000 8 (2024, 5, 6, 7, 8, 8) 0o100644\n");
}

// Fabric alone carries the profile's version: "0.16.9" is written as it is and an empty string
// stays an empty string, but with no version the loader is left out altogether. Forge, NeoForge
// and Quilt get "latest" even when a version is set, and vanilla ignores one.
TEST(ModpackIndex, DependenciesFollowTheLoader) {
  struct Case {
    LoaderType loader;
    std::optional<std::string> version;
    std::string dependencies;
  } cases[] = {
      {LoaderType::vanilla, "0.16.9", R"({"minecraft":"1.21.1"})"},
      {LoaderType::fabric, "0.16.9", R"({"fabric-loader":"0.16.9","minecraft":"1.21.1"})"},
      {LoaderType::fabric, std::nullopt, R"({"minecraft":"1.21.1"})"},
      {LoaderType::fabric, "", R"({"fabric-loader":"","minecraft":"1.21.1"})"},
      {LoaderType::forge, "47.2.0", R"({"forge":"latest","minecraft":"1.21.1"})"},
      {LoaderType::neoforge, std::nullopt, R"({"minecraft":"1.21.1","neoforge":"latest"})"},
      {LoaderType::quilt, "0.26.0", R"({"minecraft":"1.21.1","quilt-loader":"latest"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dependencies);
    json::Value index = modpack_index(make_profile("p", "P", c.loader, c.version), {});
    // Stops the test before the next line would dereference a null pointer.
    ASSERT_NE(index.find("dependencies"), nullptr);
    EXPECT_EQ(json::to_compact(*index.find("dependencies")), c.dependencies);
  }
  // The whole document for an empty resource list: "files" is still there as [], and quotes in the
  // profile name are escaped.
  EXPECT_EQ(json::to_pretty(
                modpack_index(make_profile("p", "Plain \"one\"", LoaderType::vanilla, {}, "1.8.9"), {})),
            "{\n  \"dependencies\": {\n    \"minecraft\": \"1.8.9\"\n  },\n  \"files\": [],\n"
            "  \"formatVersion\": 1,\n  \"game\": \"minecraft\",\n  \"name\": \"Plain \\\"one\\\"\",\n"
            "  \"versionId\": \"1.0.0\"\n}");
}

// A list that is missing, is broken JSON or is no array counts as empty and the export goes on.
// One that cannot be read as text, being a folder or invalid UTF-8, ends it with an error.
TEST_F(ExportTest, ResourceListThatCannotBeUsedIsEmptyUnlessUnreadable) {
  add_profile(make_profile("p1", "Survival", LoaderType::vanilla, {}));
  write_text(instance("p1") / "config" / "x.txt", "x");
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path&)> prepare;
    CommandAnswer expected;
  } cases[] = {
      {"missing", [](const std::filesystem::path&) {}, ok("null")},
      {"broken", [](const std::filesystem::path& f) { write_text(f, R"([{"slug":)"); }, ok("null")},
      {"object", [](const std::filesystem::path& f) { write_text(f, R"({"slug":"a"})"); }, ok("null")},
      {"folder", [](const std::filesystem::path& f) { std::filesystem::create_directories(f); },
       fail("Is a directory (os error 21)")},
      {"not utf-8", [](const std::filesystem::path& f) { write_text(f, "[\xff]"); },
       fail("stream did not contain valid UTF-8")},
  };
  const auto resources = instance("p1") / "resources.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have left a file or a folder here; remove_all handles either, and a
    // missing path as well.
    std::filesystem::remove_all(resources);
    c.prepare(resources);
    // A separate archive per case, so that the check for a missing file after a failure cannot
    // find an earlier success.
    const auto path = dir.path() / (c.name + ".mrpack");
    EXPECT_EQ(export_pack("p1", path), c.expected);
    if (c.expected.ok) {
      EXPECT_THAT(entry_text(path, "modrinth.index.json"), HasSubstr("\"files\": [],"));
      EXPECT_THAT(entry_names(path), ElementsAre("modrinth.index.json", "overrides/config/x.txt"));
    } else {
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
}

TEST_F(ExportTest, FailuresLeaveWhatWasAtThePathUntouched) {
  fill_instance();
  // The profile is really stored, so the lookup succeeds and it is the id check that refuses it,
  // unlike "nope" below.
  add_profile(make_profile("../escape", "Escape", LoaderType::vanilla, {}));
  const auto folder = dir.path() / "out";
  write_text(out(), "an earlier export");

  EXPECT_EQ(export_pack("nope", out()), fail("Profile not found"));
  EXPECT_EQ(export_pack("../escape", out()), fail("Invalid profile id: ../escape"));
  EXPECT_EQ(export_pack("p1", folder / "missing" / "pack.mrpack"),
            fail("Cannot create export file: No such file or directory (os error 2)"));
  std::filesystem::create_directories(folder / "taken.mrpack");
  EXPECT_EQ(export_pack("p1", folder / "taken.mrpack"),
            fail("Cannot create export file: Is a directory (os error 21)"));

  // A file that cannot be read ends the export after part of the archive was written.
  std::filesystem::create_symlink(dir.path() / "nowhere", instance("p1") / "shaderpacks" / "dangling.zip");
  // The dangling link lies in shaderpacks, the last folder, so the index and the config files are
  // already in the temporary archive when the read fails.
  EXPECT_EQ(export_pack("p1", out()), fail("Read error: No such file or directory (os error 2)"));
  EXPECT_EQ(read_text(out()), "an earlier export");
  // The trailing slash marks a folder. Neither a temporary file nor the "missing" folder may have
  // appeared.
  EXPECT_THAT(testing::tree(folder), ElementsAre("pack.mrpack", "taken.mrpack/"));

  // Once it can be done, the export replaces the earlier file.
  std::filesystem::remove(instance("p1") / "shaderpacks" / "dangling.zip");
  ::chmod(out().c_str(), 0640);
  EXPECT_EQ(export_pack("p1", out()), ok("null"));
  EXPECT_EQ(entry_text(out(), "modrinth.index.json"), kIndex);
  struct stat info {};
  ASSERT_EQ(::stat(out().c_str(), &info), 0);
  // The rename puts a new file at the path, so 0640 can be there only because the export carried
  // over the mode of the file it replaced. The mask drops the file type bits.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_THAT(testing::tree(folder), ElementsAre("pack.mrpack", "taken.mrpack/"));
}

TEST_F(ExportTest, LinksToFoldersOddNamesAndSpecialFilesStayOut) {
  add_profile(make_profile("p1", "Links", LoaderType::vanilla, {}));
  const auto dir_ = instance("p1");
  const auto outside = dir.path() / "outside";
  write_text(outside / "secret.txt", "secret");
  write_text(dir_ / "config" / "real.txt", "real");
  std::filesystem::create_directory_symlink(outside, dir_ / "config" / "linked");
  // Points back at the folder that holds it: a walk that followed it would keep descending into
  // config.
  std::filesystem::create_directory_symlink(dir_ / "config", dir_ / "config" / "loop");
  // A link to a file, unlike one to a folder, is followed: the target's content is packed under
  // the link's own name.
  std::filesystem::create_symlink(outside / "secret.txt", dir_ / "config" / "file-link.txt");
  write_text(dir_ / "config" / "bad\xff.txt", "bad");
  // Opening a pipe for reading normally waits for a writer, and there is none here, so the export
  // has to recognise it by its type.
  ASSERT_EQ(::mkfifo((dir_ / "config" / "pipe").c_str(), 0600), 0);
  // A whole override folder that is a link is not followed either.
  std::filesystem::create_directory_symlink(outside, dir_ / "resourcepacks");

  LogCapture capture;
  const auto written = dir.path() / "links.mrpack";
  ASSERT_EQ(export_pack("p1", written), ok("null"));
  auto names = entry_names(written);
  EXPECT_THAT(names, UnorderedElementsAre("modrinth.index.json", "overrides/config/real.txt",
                                          "overrides/config/file-link.txt"));
  EXPECT_EQ(entry_text(written, "overrides/config/file-link.txt"), "secret");

  const auto lines = capture.lines();
  // Looked up one by one, because the order of the warnings follows the order in which the file
  // system lists config.
  EXPECT_THAT(lines, Contains("[warning] [export] [Export] Skipped " + (dir_ / "config" / "linked").string() +
                              ": it is a link to a folder"));
  EXPECT_THAT(lines, Contains("[warning] [export] [Export] Skipped " + (dir_ / "config" / "loop").string() +
                              ": it is a link to a folder"));
  EXPECT_THAT(lines, Contains("[warning] [export] [Export] Skipped " + (dir_ / "resourcepacks").string() +
                              ": it is a link to a folder"));
  // This warning names the folder alone, not the file whose name is invalid.
  EXPECT_THAT(lines, Contains("[warning] [export] [Export] Skipped a file in " + (dir_ / "config").string() +
                              ": its name is not valid UTF-8"));
  EXPECT_THAT(lines, Contains("[warning] [export] [Export] Skipped " + (dir_ / "config" / "pipe").string() +
                              ": it is not a regular file"));
}

}  // namespace
}  // namespace fenro
