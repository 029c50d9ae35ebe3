// From the version manifest to the last asset object, against the fake game
// services: which files land where, with which bytes, what the natives folder
// holds and what the class path is, for each system the rules know.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>

#include "model/result_macros.h"
#include "src/minecraft/assets.h"
#include "src/minecraft/libraries.h"
#include "src/minecraft/natives.h"
#include "src/minecraft/versions.h"
#include "src/modloaders/fabric.h"
#include "src/platform/download.h"
#include "src/platform/log.h"
#include "tests/fakes/fake_game_services.h"
#include "tests/testing/minecraft/game_files_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;
using fakes::FakeGameServices;
using ::testing::ElementsAreArray;
using testing::file_tree;
using ::testing::HasSubstr;

// Without a loader version, set_up_fabric asks for the loader list and ends up with the stable
// loader, as the requests in the second-install test show; with one, the list is not needed.
Profile fabric_profile(std::optional<std::string> loader_version) {
  Profile profile;
  profile.id = "p1";
  profile.mc_version = std::string(FakeGameServices::kRelease);
  profile.loader_type = LoaderType::fabric;
  profile.loader_version = std::move(loader_version);
  return profile;
}

// What a finished install hands to the checks. The two counters hold the number of progress calls,
// one per finished download, and so also show whether a shared object was reported twice.
struct Installed {
  VersionJson version;
  std::string classpath;
  std::size_t library_reports = 0;
  std::size_t asset_reports = 0;
};

class GameFilesTest : public ::testing::Test {
 protected:
  fs::path data() const { return dir.path() / "data"; }
  fs::path version_dir() const { return data() / "versions" / std::string(FakeGameServices::kRelease); }
  fs::path client_jar() const { return version_dir() / (std::string(FakeGameServices::kRelease) + ".jar"); }
  fs::path natives_dir() const { return version_dir() / "natives"; }

  // The game-file stages of a launch, in a launch's order.
  Result<Installed> install(const Profile& profile, std::string_view os, std::string_view separator) {
    // The macros return the first error at once, and nothing cleans up behind them: files of the
    // stages already done stay on disk, which the failed-object test below relies on.
    Installed out;
    ASSIGN_OR_RETURN(auto version, fetch_game_version(endpoints, profile.mc_version));
    out.version = std::move(version);
    // Changes out.version in place, bringing in the loader's libraries and main class, so it must
    // come before the libraries are collected and the class path is built.
    RETURN_IF_ERROR(set_up_fabric(endpoints, profile, out.version));
    for (const fs::path& folder : {version_dir(), data() / "libraries", data() / "assets", natives_dir()}) {
      // Folders that exist already are no error, so a second install passes. This overload throws
      // on a real failure, which GoogleTest reports as a failed test.
      fs::create_directories(folder);
    }
    DownloadClient client;
    const auto& download = out.version.downloads.client;
    RETURN_IF_ERROR(download_file(client, download.url, client_jar(), download.sha1));
    ASSIGN_OR_RETURN(auto libraries,
                     collect_library_downloads(out.version, data() / "libraries", endpoints.libraries, os));
    std::size_t library_done = 0;
    RETURN_IF_ERROR(download_all(client, libraries, 3, [&](std::size_t done, std::size_t total) {
      ++out.library_reports;
      // Three downloads run at once, so a call with a lower count may come after a higher one; the
      // maximum must still reach the total.
      library_done = std::max(library_done, done);
      EXPECT_EQ(total, libraries.size());
    }));
    EXPECT_EQ(library_done, libraries.size());
    // Works on the jars in the libraries folder, so it must follow their download. No result is
    // checked here; the per-system test looks in the log for failed extractions instead.
    extract_natives(out.version, data() / "libraries", natives_dir(), os);
    RETURN_IF_ERROR(install_assets(client, out.version.asset_index, data() / "assets", endpoints.assets, 3,
                                   [&](std::size_t, std::size_t) { ++out.asset_reports; }));
    ASSIGN_OR_RETURN(auto classpath,
                     build_classpath(out.version, data() / "libraries", client_jar(), os, separator));
    out.classpath = std::move(classpath);
    return out;
  }

  FakeGameServices fake;
  // Filled from `fake` when the fixture is built, so `fake` has to stay declared above it: members
  // are initialised in the order of their declaration.
  Endpoints endpoints = fake.endpoints();
  testing::ScratchDir dir;
};

// One system's view of the same version documents.
struct SystemCase {
  // Handed to the stages as a parameter, so all three systems are tested on whatever machine runs
  // the tests.
  std::string os;
  std::string separator;
  std::string ending;            // of its dynamic libraries
  std::vector<std::string> own;  // libraries (besides the common ones) whose rules allow this system
};

// The case's name in ctest's list and in failure messages (instead of a byte dump).
void PrintTo(const SystemCase& c, std::ostream* os) { *os << c.os; }

class GameFilesPerSystemTest : public GameFilesTest, public ::testing::WithParamInterface<SystemCase> {};

TEST_P(GameFilesPerSystemTest, FabricProfileFromVersionsToAssets) {
  const SystemCase& system = GetParam();
  // Has to exist before the install so that the extraction messages land in it.
  LogCapture log;
  auto installed = install(fabric_profile(std::nullopt), system.os, system.separator);
  ASSERT_TRUE(installed.ok()) << installed.error();

  // The jars the libraries of this system need, in class-path order, and where the fake serves them.
  const std::string natives_classifier = "natives-" + system.os;
  // Order matters here, as the class path is compared as one string: core first, then the
  // libraries of this system, then lwjgl with its natives jar, and the loader's libraries last.
  std::vector<std::pair<std::string, std::string>> class_path_jars = {
      {"com/example/core/1.0/core-1.0.jar", "/libraries/"}};
  for (const std::string& own : system.own) class_path_jars.push_back({own, "/libraries/"});
  class_path_jars.insert(
      class_path_jars.end(),
      {{"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar", "/libraries/"},
       {"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-" + natives_classifier + ".jar", "/libraries/"},
       {"net/fabricmc/sponge-mixin/0.15.4+mixin.0.8.7/sponge-mixin-0.15.4+mixin.0.8.7.jar", "/maven/"},
       {"net/fabricmc/intermediary/1.21.4/intermediary-1.21.4.jar", "/maven/"},
       {"net/fabricmc/fabric-loader/0.16.9/fabric-loader-0.16.9.jar", "/maven/"},
       {"com/example/fabric-extra/1.0/fabric-extra-1.0.jar", "/libraries/"}});
  // Downloaded and unpacked but not on the class path, so it is kept out of class_path_jars and
  // added to the expected files on its own.
  const std::string legacy_natives =
      "org/lwjgl/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-" + natives_classifier + ".jar";

  std::map<std::string, std::string> expected;
  for (const auto& [relative, served_under] : class_path_jars) {
    const std::string* served = fake.content(served_under + relative);
    ASSERT_NE(served, nullptr) << relative;
    expected["libraries/" + relative] = *served;
  }
  expected["libraries/" + legacy_natives] = *fake.content("/libraries/" + legacy_natives);
  expected["versions/1.21.4/1.21.4.jar"] = *fake.content(fake.client_jar_path(FakeGameServices::kRelease));
  expected["assets/indexes/19.json"] = *fake.content(fake.asset_index_path());
  for (const fakes::FakeAsset& asset : fake.assets()) {
    expected["assets/objects/" + asset.hash.substr(0, 2) + "/" + asset.hash] = asset.content;
  }
  // Flat, from the modern jar first; the names that lead out of the folder and the
  // upper-case ending are left out; the legacy jar adds only what is new.
  const std::string natives = "versions/1.21.4/natives/";
  expected[natives + "liblwjgl" + system.ending] = "modern lwjgl native for " + system.os;
  expected[natives + "liblwjgl_opengl" + system.ending] = "nested opengl native for " + system.os;
  // On Linux this is "...so": three dots and two letters, an ordinary file name that stays in the
  // folder, unlike "../evil.so".
  expected[natives + ".." + system.ending] = "a plain name made of dots";
  expected[natives + "liblwjgl2" + system.ending] = "legacy lwjgl2 native for " + system.os;

  const auto tree = file_tree(data());
  // Names are compared first and without contents, so a failure prints a readable list of paths.
  // The bytes follow below with == inside EXPECT_TRUE, since EXPECT_EQ would print whole files.
  EXPECT_THAT(testing::keys(tree), ElementsAreArray(testing::keys(expected)));
  for (const auto& [path, content] : expected) {
    auto it = tree.find(path);
    if (it != tree.end()) {
      EXPECT_TRUE(it->second == content) << path << " has other bytes";
    }
  }

  std::string classpath;
  for (const auto& entry : class_path_jars) {
    // A separator follows each library and the client jar closes the string, so there is none at
    // the end: on Linux "core-1.0.jar:...:1.21.4.jar", with full paths.
    classpath += (data() / "libraries" / entry.first).string() + system.separator;
  }
  classpath += client_jar().string();
  EXPECT_EQ(installed->classpath, classpath);

  EXPECT_EQ(installed->version.main_class, FakeGameServices::kFabricMainClass);
  EXPECT_EQ(installed->library_reports, class_path_jars.size() + 1);  // the legacy natives jar too
  // Two names share one object, which is fetched and reported once.
  EXPECT_EQ(installed->asset_reports, fake.assets().size() - 1);

  // Each refused entry is named once in a warning; nothing else is warned about.
  const std::string text = log.text();
  // "sub/../../evil2" goes down one folder and up two, so it would end beside the natives folder,
  // not in it. "C:drive" must be refused on each system, not only on Windows.
  for (const char* refused : {"../evil", "sub/../../evil2", "/abs", "C:drive"}) {
    EXPECT_THAT(text, HasSubstr("Skipped native " + std::string(refused) + system.ending + " in "))
        << refused;
  }
  EXPECT_THAT(text, HasSubstr("Extracted native: liblwjgl_opengl" + system.ending));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("Failed to extract natives")));
}

// `own` has to list the libraries in class-path order, so on Windows windows-only comes before
// not-on-osx. On osx only the common libraries remain.
INSTANTIATE_TEST_SUITE_P(
    Systems, GameFilesPerSystemTest,
    ::testing::Values(SystemCase{"linux", ":", ".so", {"com/example/not-on-osx/2.0/not-on-osx-2.0.jar"}},
                      SystemCase{"windows",
                                 ";",
                                 ".dll",
                                 {"com/example/windows-only/1.0/windows-only-1.0.jar",
                                  "com/example/not-on-osx/2.0/not-on-osx-2.0.jar"}},
                      SystemCase{"osx", ":", ".dylib", {}}),
    [](const auto& info) { return info.param.os; });

TEST_F(GameFilesTest, ASecondInstallFetchesNoFileButReadsTheMetadataAgain) {
  ASSERT_TRUE(install(fabric_profile(std::nullopt), "linux", ":").ok());
  // Taken with contents, so the later comparison shows that the second install neither changed,
  // added nor removed a file. The log is cleared after it so that only the second install's
  // requests are counted.
  const auto before = file_tree(data());
  fake.server().clear_log();

  auto again = install(fabric_profile(std::nullopt), "linux", ":");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(file_tree(data()), before);
  std::vector<std::string> asked;
  for (const auto& request : fake.server().requests()) asked.push_back(request.path);
  // The metadata is asked for on every install; every jar, the index file (read
  // from disk) and every object are found on disk and kept.
  EXPECT_THAT(asked, ::testing::UnorderedElementsAre(
                         std::string(FakeGameServices::kManifestPath),
                         fake.version_json_path(FakeGameServices::kRelease),
                         FakeGameServices::fabric_list_path(FakeGameServices::kRelease),
                         FakeGameServices::fabric_profile_path(FakeGameServices::kRelease,
                                                               FakeGameServices::kStableLoader)));
}

TEST_F(GameFilesTest, ALoaderVersionOfTheProfileIsUsedWithoutAskingForTheLoaderList) {
  auto installed = install(fabric_profile(std::string(FakeGameServices::kOlderLoader)), "linux", ":");
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(fake.server().count(FakeGameServices::fabric_list_path(FakeGameServices::kRelease)), 0u);
  EXPECT_EQ(fake.server().count(FakeGameServices::fabric_profile_path(FakeGameServices::kRelease,
                                                                      FakeGameServices::kOlderLoader)),
            1u);
  // 0.16.8 is the older loader the profile names and 0.16.9 the stable one an install without a
  // loader version gets; the latter's folder must not appear.
  EXPECT_TRUE(fs::exists(data() / "libraries/net/fabricmc/fabric-loader/0.16.8/fabric-loader-0.16.8.jar"));
  EXPECT_FALSE(fs::exists(data() / "libraries/net/fabricmc/fabric-loader/0.16.9"));
}

TEST_F(GameFilesTest, AFailedObjectKeepsWhatWasWrittenAndTheNextInstallCompletes) {
  const fakes::FakeAsset& broken = fake.assets().front();
  const std::string object_path = "/assets/" + broken.hash.substr(0, 2) + "/" + broken.hash;
  // Only this one object is answered with other bytes, so the stages before the assets succeed and
  // the SHA-1 check of this download is what fails the install.
  fake.inject(object_path, fakes::GameFault::wrong_bytes);
  auto failed = install(fabric_profile(std::nullopt), "linux", ":");
  ASSERT_FALSE(failed.ok());
  // The download engine's own text for a body that is not the object.
  EXPECT_THAT(failed.error(),
              ::testing::StartsWith("Download failed for " + fake.url(object_path) + ": SHA-1 mismatch"));
  EXPECT_FALSE(fs::exists(data() / "assets/objects" / broken.hash.substr(0, 2) / broken.hash));
  EXPECT_TRUE(fs::exists(client_jar()));

  // The data folder is the same as before, so this install starts from what the failed one left
  // and has to add what is still missing.
  fake.clear(object_path);
  auto completed = install(fabric_profile(std::nullopt), "linux", ":");
  ASSERT_TRUE(completed.ok()) << completed.error();
  EXPECT_EQ(testing::read_text(data() / "assets/objects" / broken.hash.substr(0, 2) / broken.hash),
            broken.content);
}

}  // namespace
}  // namespace fenro
