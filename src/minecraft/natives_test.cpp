// Natives extraction: which jars of a version are opened, which entries become
// files in the flat natives folder, what is refused, and how a jar fails.

#include "src/minecraft/natives.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "src/platform/io_error.h"
#include "src/platform/log.h"
#include "src/platform/zip/zip_reader.h"
#include "tests/testing/minecraft/game_files_testing.h"
#include "tests/testing/platform/folder_snapshot_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;
using testing::file_tree;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::read_text;
using testing::write_jar;
using testing::write_text;

struct NameCase {
  std::string entry;
  std::optional<std::string> file;
};

// The case's name in ctest's list and in failure messages (instead of a byte dump).
void PrintTo(const NameCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.entry); }

class NativeFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NativeFileNameTest, KeepsTheLastPartOfSafeNativeNamesOnly) {
  EXPECT_EQ(native_file_name(GetParam().entry), GetParam().file) << GetParam().entry;
}

INSTANTIATE_TEST_SUITE_P(
    Names, NativeFileNameTest,
    ::testing::Values(NameCase{"liblwjgl.so", "liblwjgl.so"},
                      NameCase{"windows/x64/org/example/thing.dll", "thing.dll"},
                      NameCase{"natives\\x64\\thing.dll", "thing.dll"},
                      NameCase{"macos/libglfw.dylib", "libglfw.dylib"}, NameCase{"...so", "...so"},
                      NameCase{"a..b/x.so", "x.so"},
                      // not a dynamic library by its exact lower-case ending
                      NameCase{"THING.DLL", std::nullopt}, NameCase{"thing.So", std::nullopt},
                      NameCase{"libthing.so.1", std::nullopt}, NameCase{"thing.dll.sha1", std::nullopt},
                      NameCase{"META-INF/MANIFEST.MF", std::nullopt},
                      // shaped to leave the folder
                      NameCase{"../evil.so", std::nullopt}, NameCase{"sub/../../evil.so", std::nullopt},
                      NameCase{"sub\\..\\evil.dll", std::nullopt}, NameCase{"/abs.so", std::nullopt},
                      NameCase{"\\abs.dll", std::nullopt}, NameCase{"C:evil.dll", std::nullopt},
                      NameCase{"c:/windows/evil.dll", std::nullopt}, NameCase{"dir/D:evil.dll", std::nullopt},
                      NameCase{std::string("lib\0evil.so", 11), std::nullopt}));

class NativesTest : public ::testing::Test {
 protected:
  fs::path libraries() const { return dir.path() / "libraries"; }
  fs::path natives() const { return dir.path() / "natives"; }
  void SetUp() override { fs::create_directories(natives()); }

  testing::ScratchDir dir;
};

Library artifact_library(std::string name, std::string path) {
  Library library;
  library.name = std::move(name);
  library.downloads = LibraryDownloads{Artifact{std::move(path), "0", 0, "http://unused/"}, std::nullopt};
  return library;
}

TEST_F(NativesTest, PicksTheJarsOfTheSystemAndWritesEachNameOnce) {
  LogCapture log;
  VersionJson version;
  auto add_jar = [&](Library library, const std::string& relative, const testing::JarEntries& entries) {
    write_jar(libraries() / relative, entries);
    version.libraries.push_back(std::move(library));
  };
  // A library that is no natives library: its dynamic library stays in the jar.
  add_jar(artifact_library("org.example:regular:1.0", "org/example/regular-1.0.jar"),
          "org/example/regular-1.0.jar", {{"regular.dll", "x"}});
  // Modern: the natives classifier is part of the name, the jar is the artifact.
  add_jar(artifact_library("org.example:thing:1.0:natives-windows", "org/example/thing-natives-windows.jar"),
          "org/example/thing-natives-windows.jar",
          {{"windows/", ""},
           {"windows/x64/org/example/thing.dll", "thing, first"},
           {"THING.DLL", "upper"},
           {"org/example/Thing.class", "class"}});
  // Another architecture of the same system: rules ignore it, so its jar is opened too,
  // and the name the first jar already gave stays the first jar's.
  add_jar(artifact_library("org.example:thing:1.0:natives-windows-arm64", "org/example/thing-arm64.jar"),
          "org/example/thing-arm64.jar", {{"thing.dll", "thing, second"}, {"arm.dll", "arm"}});
  // Old style: natives map to a classifier.
  {
    Library old;
    old.name = "org.example:old:2.9";
    old.natives =
        std::map<std::string, std::string>{{"windows", "natives-windows"}, {"linux", "natives-linux"}};
    old.downloads = LibraryDownloads{
        std::nullopt, std::map<std::string, Artifact>{
                          {"natives-windows", Artifact{"org/example/old-natives-windows.jar", "0", 0, "u"}},
                          {"natives-linux", Artifact{"org/example/old-natives-linux.jar", "0", 0, "u"}}}};
    write_jar(libraries() / "org/example/old-natives-linux.jar", {{"linux.dll", "wrong system"}});
    add_jar(old, "org/example/old-natives-windows.jar", {{"old.dll", "new content"}, {"older.dll", "older"}});
  }
  // A classifier name with an architecture placeholder is looked up as written: nothing.
  {
    Library placeholder;
    placeholder.name = "org.example:arch:1.0";
    placeholder.natives = std::map<std::string, std::string>{{"windows", "natives-windows-${arch}"}};
    placeholder.downloads = LibraryDownloads{
        std::nullopt, std::map<std::string, Artifact>{
                          {"natives-windows-64", Artifact{"org/example/arch-64.jar", "0", 0, "u"}}}};
    add_jar(placeholder, "org/example/arch-64.jar", {{"arch.dll", "never"}});
  }
  // No downloads: the plain Maven jar of the coordinate is opened.
  {
    Library plain;
    plain.name = "org.example:plain:2.0:natives-windows";
    add_jar(plain, "org/example/plain/2.0/plain-2.0.jar", {{"plain.dll", "from the maven jar"}});
  }
  // Not for this system.
  {
    Library other = artifact_library("org.example:other:1.0:natives-windows", "org/example/other.jar");
    other.rules = std::vector<Rule>{Rule{"allow", OsRule{"linux", std::nullopt}}};
    add_jar(other, "org/example/other.jar", {{"other.dll", "never"}});
  }
  // Not downloaded: passed over without a word.
  version.libraries.push_back(
      artifact_library("org.example:absent:1.0:natives-windows", "org/example/absent.jar"));
  // Broken: one warning, and the next library is still looked at.
  write_text(libraries() / "org/example/broken.jar", "this is no archive");
  version.libraries.push_back(
      artifact_library("org.example:broken:1.0:natives-windows", "org/example/broken.jar"));
  // A path from the document that leads out of the libraries folder is not opened.
  version.libraries.push_back(artifact_library("org.example:escape:1.0:natives-windows", "../outside.jar"));
  write_jar(dir.path() / "outside.jar", {{"outside.dll", "never"}});
  add_jar(artifact_library("org.example:last:1.0:natives-windows", "org/example/last.jar"),
          "org/example/last.jar", {{"last.dll", "last"}});
  // A file a former launch left (even truncated) is never replaced.
  write_text(natives() / "old.dll", "trunc");

  extract_natives(version, libraries(), natives(), "windows");

  EXPECT_EQ(file_tree(natives()), (std::map<std::string, std::string>{{"arm.dll", "arm"},
                                                                      {"last.dll", "last"},
                                                                      {"old.dll", "trunc"},
                                                                      {"older.dll", "older"},
                                                                      {"plain.dll", "from the maven jar"},
                                                                      {"thing.dll", "thing, first"}}));
  const std::string broken = (libraries() / "org/example/broken.jar").string();
  auto expected_zip_error = zip::ZipReader::open(libraries() / "org/example/broken.jar");
  ASSERT_FALSE(expected_zip_error.ok());
  const std::vector<std::string> lines = log.lines();
  std::vector<std::string> warnings;
  for (const std::string& line : lines) {
    if (line.rfind("[warning]", 0) == 0) warnings.push_back(line);
  }
  EXPECT_EQ(
      warnings,
      (std::vector<std::string>{
          "[warning] [libraries] Failed to extract natives from " + broken + ": Invalid JAR " + broken +
              ": " + expected_zip_error.error(),
          "[warning] [libraries] Failed to extract natives from org.example:escape:1.0:natives-windows: "
          "Invalid library path for org.example:escape:1.0:natives-windows: ../outside.jar"}));
  EXPECT_THAT(log.text(), HasSubstr("[info] [libraries] Extracted native: thing.dll\n"));
  EXPECT_THAT(log.text(), Not(HasSubstr("Extracted native: old.dll")));
}

// What a link in the natives folder leads to is never written: a native whose name is a link stays
// as it is, as any file already there does.  The folder's own path may be a link the player made.
TEST_F(NativesTest, ALinkAtANativesNameIsLeftAsItIs) {
  const fs::path outside = dir.path() / "the player's folder";
  struct Case {
    std::string name;
    fs::path link;  // leading to `to`
    fs::path to;
    fs::path natives;                // the folder extracted into
    std::vector<std::string> added;  // to `outside`
  };
  const std::vector<Case> cases = {
      {"a native's name", natives() / "a.so", outside / "a.so", natives(), {}},
      {"the natives folder itself", dir.path() / "linked", outside, dir.path() / "linked", {"b.so"}},
  };
  write_jar(dir.path() / "natives.jar", {{"a.so", "a native"}, {"b.so", "b native"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(outside);
    write_text(outside / "a.so", "the player's a.so");
    const std::map<std::string, testing::Seen> before = testing::snapshot(outside);
    fs::create_symlink(c.to, c.link);

    ASSERT_TRUE(extract_native_jar(dir.path() / "natives.jar", c.natives).ok());
    EXPECT_EQ(read_text(c.natives / "a.so"), "the player's a.so");
    EXPECT_EQ(read_text(c.natives / "b.so"), "b native");
    EXPECT_TRUE(fs::is_symlink(c.link));
    std::map<std::string, testing::Seen> after = testing::snapshot(outside);
    for (const std::string& name : c.added) after.erase(name);
    EXPECT_EQ(after, before) << "written or replaced through the link";
  }
}

// Each way one jar can fail, and what it leaves behind.
struct JarFailure {
  std::string name;
  // Prepares the case under `root` and answers the jar path and the natives folder.
  std::function<std::pair<fs::path, fs::path>(const fs::path& root)> prepare;
  std::function<std::string(const fs::path& jar, const fs::path& natives)> expected;
  std::map<std::string, std::string> left;  // the natives folder afterwards
};

// The case's name in ctest's list and in failure messages (instead of a byte dump).
void PrintTo(const JarFailure& c, std::ostream* os) { *os << c.name; }

std::pair<fs::path, fs::path> missing_jar(const fs::path& root) {
  fs::create_directories(root / "natives");
  return {root / "none.jar", root / "natives"};
}

std::pair<fs::path, fs::path> text_file(const fs::path& root) {
  write_text(root / "text.jar", "PK but not really");
  fs::create_directories(root / "natives");
  return {root / "text.jar", root / "natives"};
}

std::pair<fs::path, fs::path> encrypted_entry(const fs::path& root) {
  fs::create_directories(root / "natives");
  fs::copy_file(fs::path(FENRO_SOURCE_DIR) / "tests/fixtures/zip/encrypted.zip", root / "enc.jar");
  return {root / "enc.jar", root / "natives"};
}

// Three natives, the middle one's stored bytes damaged so that its check sum fails.
std::pair<fs::path, fs::path> damaged_entry(const fs::path& root) {
  const fs::path jar = root / "damaged.jar";
  write_jar(jar, {{"a.so", "first native"}, {"b.so", "second native"}, {"c.so", "third native"}});
  std::string bytes = read_text(jar);
  const auto at = bytes.find("second native");
  if (at != std::string::npos) bytes[at] = 'S';
  write_text(jar, bytes);
  fs::create_directories(root / "natives");
  return {jar, root / "natives"};
}

std::pair<fs::path, fs::path> no_natives_folder(const fs::path& root) {
  write_jar(root / "good.jar", {{"a.so", "first native"}});
  return {root / "good.jar", root / "missing" / "natives"};
}

class NativeJarFailureTest : public ::testing::TestWithParam<JarFailure> {
 protected:
  testing::ScratchDir dir;
};

TEST_P(NativeJarFailureTest, EndsTheJarWithItsText) {
  const auto [jar, natives] = GetParam().prepare(dir.path());
  Status status = extract_native_jar(jar, natives);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), GetParam().expected(jar, natives));
  EXPECT_EQ(file_tree(natives), GetParam().left);
  // Nothing is ever written beside the natives folder (no temporary left either).
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_TRUE(entry.path() == jar || entry.path() == natives || entry.path() == natives.parent_path() ||
                entry.path().filename() == "natives")
        << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NativeJarFailureTest,
    ::testing::Values(JarFailure{"Missing",
                                 missing_jar,
                                 [](const fs::path& jar, const fs::path&) {
                                   return "Cannot open " + jar.string() + ": " + io_error_text(ENOENT);
                                 },
                                 {}},
                      JarFailure{"NoArchive",
                                 text_file,
                                 [](const fs::path& jar, const fs::path&) {
                                   return "Invalid JAR " + jar.string() + ": " +
                                          zip::ZipReader::open(jar).error();
                                 },
                                 {}},
                      JarFailure{"EncryptedEntry",
                                 encrypted_entry,
                                 [](const fs::path& jar, const fs::path&) {
                                   auto reader = zip::ZipReader::open(jar);
                                   std::string first_failure;
                                   for (std::size_t i = 0;
                                        reader.ok() && i < reader->size() && first_failure.empty(); ++i) {
                                     if (Status st = reader->check(i); !st) first_failure = st.error();
                                   }
                                   return "Zip entry error: " + first_failure;
                                 },
                                 {}},
                      JarFailure{"DamagedEntry",
                                 damaged_entry,
                                 [](const fs::path& jar, const fs::path&) {
                                   auto reader = zip::ZipReader::open(jar);
                                   return "Failed to read b.so: " +
                                          reader->read(*reader->find("b.so"), 1 << 20).error();
                                 },
                                 {{"a.so", "first native"}}},
                      JarFailure{"NoNativesFolder",
                                 no_natives_folder,
                                 [](const fs::path&, const fs::path& natives) {
                                   return "Failed to write " + (natives / "a.so").string() + ": " +
                                          io_error_text(ENOENT);
                                 },
                                 {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace fenro
