// The argument lists of every era of version documents the fake services
// serve (from the committed fixtures), built as a launch builds them: each
// version fetched, its assets installed and laid out, then both lists for each
// system.  No placeholder may reach the game or the JVM.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "src/minecraft/arguments.h"
#include "src/minecraft/asset_layout.h"
#include "src/minecraft/assets.h"
#include "src/minecraft/libraries.h"
#include "src/minecraft/versions.h"
#include "src/platform/download.h"
#include "tests/fakes/fake_game_services.h"
#include "tests/testing/core/core_testing.h"
#include "tests/testing/minecraft/launch_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;
using fakes::FakeGameServices;

// What each era's game is told, besides having no placeholder left.
struct Era {
  std::string version;
  std::string main_class;
  // The folder after "--assetsDir", relative to the scratch folder.
  std::string assets_folder;
  // Whether the game gets "token:<token>:<uuid>" (versions before 1.7).
  bool session;
};

// Three layouts are covered: 1.5.2 reads its assets from inside the game folder, 1.6.4 from a
// virtual folder below the assets, and from 1.7.10 on the assets folder itself is passed.
const std::vector<Era> kEras = {
    {"1.5.2", "net.minecraft.launchwrapper.Launch", "game/resources", true},
    {"1.6.4", "net.minecraft.client.main.Main", "assets/virtual/legacy", true},
    {"1.7.10", "net.minecraft.client.main.Main", "assets", false},
    {"1.12.2", "net.minecraft.client.main.Main", "assets", false},
    {"1.13.2", "net.minecraft.client.main.Main", "assets", false},
    {"1.20.1", "net.minecraft.client.main.Main", "assets", false},
    {"1.21.5", "net.minecraft.client.main.Main", "assets", false},
};

constexpr const char* kToken = "ERA-TOKEN-secret";
// Written with dashes here, while the session text expected further down has the same digits
// without them.
constexpr const char* kUuid = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";

// Gives the test its own fake services and scratch folder; assets() and game() are two separate
// folders below that scratch folder, so an expected path can be written relative to it.
class VersionErasTest : public ::testing::Test {
 protected:
  fs::path assets() const { return dir.path() / "assets"; }
  fs::path game() const { return dir.path() / "game"; }

  FakeGameServices fake{testing::with_version_fixtures()};
  testing::ScratchDir dir;
};

TEST_F(VersionErasTest, EveryEraLeavesNoPlaceholderInAnyArgument) {
  std::vector<std::string> versions = fake.fixture_versions();
  for (const Era& era : kEras) {
    // An era that is not served would never come up in the loop below, and its row would go
    // unchecked without any failure.
    ASSERT_NE(std::find(versions.begin(), versions.end(), era.version), versions.end())
        << era.version << " is not served";
  }
  // The fake's own versions of the newer and older forms too.
  versions.insert(versions.end(),
                  {std::string(FakeGameServices::kRelease), std::string(FakeGameServices::kSnapshot),
                   std::string(FakeGameServices::kLegacy)});

  for (const std::string& id : versions) {
    // Adds the version's id to each failure message inside this pass of the loop.
    SCOPED_TRACE(id);
    auto version = fetch_game_version(fake.endpoints(), id);
    ASSERT_TRUE(version.ok()) << version.error();
    DownloadClient client;
    // The steps build on each other: the version names its asset index, the installed index is
    // laid out by prepare_game_assets, and that result goes into the options.
    auto index = install_assets(client, version->asset_index, assets(), fake.endpoints().assets, 2, nullptr);
    ASSERT_TRUE(index.ok()) << index.error();
    auto game_assets = prepare_game_assets(*index, version->asset_index.id, assets(), game());
    ASSERT_TRUE(game_assets.ok()) << game_assets.error();

    LaunchOptions options;
    options.java_path = "/jdk/bin/java";
    options.game_dir = game();
    options.natives_dir = dir.path() / "versions" / id / "natives";
    options.username = "Steve";
    options.uuid = kUuid;
    options.access_token = kToken;
    options.xuid = "2535";
    options.client_id = "11111111-2222-3333-4444-555555555555";
    options.version_name = id;
    options.assets_dir = assets();
    options.game_assets = *game_assets;
    options.asset_index = version->asset_index.id;
    options.memory_mb = 2048;
    options.resolution_width = 854;
    options.resolution_height = 480;

    // The classpath and the JVM arguments take the system as a parameter, so they are built three
    // times; the game arguments do not, so one list per version is enough.
    for (const char* os : {"linux", "windows", "osx"}) {
      auto classpath =
          build_classpath(*version, dir.path() / "libraries", dir.path() / "client.jar", os, ":");
      ASSERT_TRUE(classpath.ok()) << classpath.error();
      for (const std::string& arg : build_jvm_arguments(*version, options, *classpath, os)) {
        // Looking for the opening "${" alone finds a leftover placeholder whatever its name is.
        EXPECT_EQ(arg.find("${"), std::string::npos) << os << " JVM argument: " << arg;
      }
    }
    const std::vector<std::string> game_arguments = build_game_arguments(*version, options);
    // An empty list would pass the loop below without a single check.
    ASSERT_FALSE(game_arguments.empty());
    for (const std::string& arg : game_arguments) {
      EXPECT_EQ(arg.find("${"), std::string::npos) << "game argument: " << arg;
    }

    const auto era = std::find_if(kEras.begin(), kEras.end(), [&](const Era& e) { return e.version == id; });
    // Versions without a row in kEras, such as a fixture not listed there, are checked for
    // placeholders only.
    if (era == kEras.end()) continue;
    EXPECT_EQ(version->main_class, era->main_class);
    const auto assets_flag = std::find(game_arguments.begin(), game_arguments.end(), "--assetsDir");
    ASSERT_NE(assets_flag, game_arguments.end());
    // The flag must not be the last argument, because the element after it is read next.
    ASSERT_NE(assets_flag + 1, game_arguments.end());
    EXPECT_EQ(assets_flag[1], (dir.path() / era->assets_folder).string());
    const std::string session = std::string("token:") + kToken + ":0a1b2c3d4e5f60718293a4b5c6d7e8f9";
    // Counting instead of searching also catches a session given twice; versions without one must
    // have no such argument at all.
    EXPECT_EQ(std::count(game_arguments.begin(), game_arguments.end(), session), era->session ? 1 : 0);
  }
}

}  // namespace
}  // namespace fenro
