// The whole launch through the launch_game command, against the fake game
// services, the fake sign-in services, a fake Modrinth and the fake game run
// by a real JVM: the reports in order, the files it leaves, the arguments the
// game receives, the stored accounts, and each way a launch ends early.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/instance_resource.h"
#include "model/json.h"
#include "src/core/backend.h"
#include "src/minecraft/game_process.h"
#include "src/minecraft/launch_commands.h"
#include "src/minecraft/launch_events.h"
#include "src/minecraft/libraries.h"
#include "src/platform/atomic_file.h"
#include "src/platform/download.h"
#include "src/platform/log.h"
#include "src/platform/sha1.h"
#include "src/platform/transfer_limits.h"
#include "src/platform/zip/zip_writer.h"
#include "tests/fakes/fake_game_services.h"
#include "tests/fakes/fake_sign_in_services.h"
#include "tests/fakes/silent_server.h"
#include "tests/testing/core/core_testing.h"
#include "tests/testing/minecraft/game_files_testing.h"
#include "tests/testing/minecraft/launch_testing.h"
#include "tests/testing/platform/folder_snapshot_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;
using fakes::FakeAsset;
using fakes::FakeGameServices;
using testing::Canned;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::Report;

constexpr const char* kStoredUuid = testing::kProfileId;  // the account signed in earlier
constexpr const char* kOldAccess = "OLDACCESS-stored-game-token-secret";
constexpr const char* kOldRefresh = "OLDREFRESH-stored-ms-refresh-secret";
constexpr const char* kFabricApiPath = "/v2/project/P7dR8mSH/version";
constexpr const char* kFabricApiJarPath = "/cdn/fabric-api-0.110.0+1.21.4.jar";
constexpr const char* kFabricApiBytes = "fabric api jar bytes";
constexpr const char* kTestMod = "the launcher's own mod, test build";

std::string fabric_api_answer(const std::string& base) {
  return R"([{"id":"v1","version_number":"0.110.0+1.21.4","files":[)"
         R"({"filename":"fabric-api-0.110.0+1.21.4-sources.jar","url":")" +
         base +
         R"(/cdn/sources.jar","primary":false},)"
         R"({"filename":"fabric-api-0.110.0+1.21.4.jar","url":")" +
         base + kFabricApiJarPath + R"(","primary":true,"hashes":{"sha1":")" + sha1_hex(kFabricApiBytes) +
         R"("}}]}])";
}

class LaunchTest : public ::testing::Test {
 public:
  LaunchTest() {
    game.server().on("GET", kFabricApiPath, [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(fabric_api_answer(game.base_url()), "application/json");
    });
    game.server().serve(kFabricApiJarPath, kFabricApiBytes);
    game.server().serve("/files/sodium.jar", "sodium bytes");
    game.server().serve("/files/faithful.zip", "faithful bytes");
    game.server().serve("/files/disabled.jar", "disabled bytes");

    testing::write_text(dir.path() / "app" / "resources" / "fenroclient-mod.jar", kTestMod);
    testing::write_fake_java(dir.path() / "jvm", "fake-21", "21.0.2");

    environment.oauth_client_id = "11111111-2222-3333-4444-555555555555";
    environment.resource_dir = [this]() -> Result<fs::path> { return dir.path() / "app"; };
    environment.java_search = [this] {
      JavaSearch search;
      search.jvm_folders = {dir.path() / "jvm"};
      return search;
    };
    environment.os_name = "linux";
    environment.classpath_separator = ":";
  }

  ~LaunchTest() override {
    // Every started game has ended and been reported before the recorder goes.
    environment.watchers->wait_idle();
  }

  void start() {
    Endpoints endpoints = game.endpoints();
    const Endpoints sign_in_endpoints = sign_in.endpoints();
    endpoints.identity = sign_in_endpoints.identity;
    endpoints.xbox_user_auth = sign_in_endpoints.xbox_user_auth;
    endpoints.xbox_live_site_name = sign_in_endpoints.xbox_live_site_name;
    endpoints.xbox_live_relying_party = sign_in_endpoints.xbox_live_relying_party;
    endpoints.xsts = sign_in_endpoints.xsts;
    endpoints.game_services = sign_in_endpoints.game_services;
    endpoints.game_services_relying_party = sign_in_endpoints.game_services_relying_party;
    if (adjust_endpoints) adjust_endpoints(endpoints);

    BackendOptions options = testing::test_backend_options(data(), store);
    options.endpoints = endpoints;
    options.events = recorder.sink();
    LaunchEnvironment env = environment;
    options.registrars.push_back([env](CommandTable& table) { register_launch_commands(table, env); });
    backend = std::make_unique<Backend>(std::move(options));
    backend->state().profiles.with([&](std::vector<Profile>& profiles) { profiles = {profile}; });
    backend->state().accounts.with([&](std::vector<Account>& accounts) { accounts = account_list; });
  }

  CommandAnswer launch(const std::string& id) {
    if (!backend) start();
    return backend->call("launch_game", R"({"profileId":")" + id + R"("})");
  }

  fs::path data() const { return dir.path() / "data"; }
  fs::path game_dir() const { return data() / "instances" / profile.id; }
  fs::path libraries() const { return data() / "libraries"; }
  fs::path version_dir() const { return data() / "versions" / "1.21.4"; }

  std::vector<Report> reports() const {
    std::vector<Report> out;
    for (const auto& event : recorder.named(kLaunchProgressEvent))
      out.push_back(testing::read_report(event.payload));
    return out;
  }
  // "stage message" of each report, the per-file reports left out.
  std::vector<std::string> stage_lines() const {
    std::vector<std::string> out;
    for (const Report& report : reports()) {
      if (report.message.starts_with("Libraries: ") || report.message.starts_with("Assets: ")) continue;
      out.push_back(report.stage + " " + report.message + " " + fmt::format("{}", report.progress));
    }
    return out;
  }
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const auto& event : recorder.named(kLaunchErrorEvent)) out.push_back(event.payload);
    return out;
  }
  void write_resources(const fs::path& folder) {
    testing::write_text(folder / "resources.json", R"([
      {"slug":"sodium","title":"Sodium","icon_url":null,"resource_type":"mod","enabled":true,
       "version_id":"a","file_name":"sodium.jar","file_url":")" +
                                                       game.url("/files/sodium.jar") + R"("},
      {"slug":"off","title":"Disabled","icon_url":null,"resource_type":"mod","enabled":false,
       "version_id":"b","file_name":"disabled.jar","file_url":")" +
                                                       game.url("/files/disabled.jar") + R"("},
      {"slug":"faithful","title":"Faithful","icon_url":null,"resource_type":"resourcepack","enabled":true,
       "version_id":"c","file_name":"faithful.zip","file_url":")" +
                                                       game.url("/files/faithful.zip") + R"("}
    ])");
  }

  testing::ScratchDir dir;
  // The fake's own versions and the committed documents of every era.
  FakeGameServices game{testing::with_version_fixtures()};
  testing::FakeSignInServices sign_in;
  std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
  testing::EventRecorder recorder;
  LaunchEnvironment environment;
  Profile profile = [] {
    Profile p;
    p.id = "profile-vanilla";
    p.name = "Vanilla";
    p.icon = "sword";
    p.mc_version = "1.21.4";
    p.loader_type = LoaderType::vanilla;
    p.memory_mb = 256;
    p.jvm_args = testing::fake_game_boot_argument() + "   -Dfenro.fake=yes";
    p.game_args = "--quickPlayPath  saves.txt";
    p.resolution_width = 854;
    p.resolution_height = 480;
    return p;
  }();
  std::vector<Account> account_list = {
      Account{"second-uuid", "Alex", std::nullopt, "ALEXACCESS-secret", "ALEXREFRESH-secret", "", false},
      Account{kStoredUuid, "OldName", std::string("http://skins.example/old"), kOldAccess, kOldRefresh, "",
              true},
  };
  std::unique_ptr<Backend> backend;
  // Applied to the services of the launch before the back end starts.
  std::function<void(Endpoints&)> adjust_endpoints;
  fakes::SilentServer silent;
};

constexpr auto kShortStall = std::chrono::milliseconds(1000);

// Short limits, with `service` (if any) pointed at the server that never answers.
void silence(LaunchTest& t, std::string Endpoints::*service) {
  t.adjust_endpoints = [&t, service](Endpoints& e) {
    e.limits.connect = kShortStall;
    e.limits.stall = kShortStall;
    e.limits.rate_window = 2 * kShortStall;
    if (service != nullptr) e.*service = t.silent.base_url();
  };
}

// The fake's document at `path` with every address of `from` in it moved to the silent server.
void point_at_silent(LaunchTest& t, const std::string& path, const std::string& from) {
  std::string text = *t.game.content(path);
  for (std::size_t at; (at = text.find(t.game.url(from))) != std::string::npos;) {
    text.replace(at, t.game.url(from).size(), t.silent.url(from));
  }
  t.game.server().serve(path, text, 200, "application/json");
  silence(t, nullptr);
}

std::string silent_text(LaunchTest& t, const std::string& prefix, const std::string& path) {
  return prefix + "error sending request for url (" + t.silent.url(path) +
         "): operation timed out (no data received for 1 s)";
}

TEST_F(LaunchTest, VanillaLaunchFromNothingToARunningGame) {
  write_resources(game_dir());
  testing::script_fake_game(game_dir(), 0, "hello from the game\n", "");
  LogCapture log;

  ASSERT_EQ(launch(profile.id), (CommandAnswer{true, "null"}));
  environment.watchers->wait_idle();

  // The reports in order; per-file reports checked below.
  EXPECT_THAT(stage_lines(),
              ElementsAre("auth Refreshing authentication... 0", "versions Fetching version info... 0",
                          "fabric Setting up FenroClient... 0.05", "client Downloading client... 0.1",
                          "libraries Downloading libraries... 0.3", "natives Extracting natives... 0.52",
                          "assets Downloading assets... 0.5", "mods Installing 2 resources... 0.82",
                          "mods Installing FenroClient... 0.88", "mods Downloading Fabric API... 0.9",
                          "java Finding Java... 0.85", "launching Starting Minecraft... 0.95",
                          "running Minecraft is running! 1"));
  const std::vector<Report> all = reports();
  std::vector<std::string> library_lines, asset_lines;
  std::size_t libraries_at = 0, natives_at = 0, assets_at = 0, mods_at = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Report& r = all[i];
    if (r.message == "Downloading libraries...") libraries_at = i;
    if (r.message == "Extracting natives...") natives_at = i;
    if (r.message == "Downloading assets...") assets_at = i;
    if (r.message == "Installing 2 resources...") mods_at = i;
    if (r.message.starts_with("Libraries: ")) {
      EXPECT_GT(i, libraries_at);
      EXPECT_EQ(natives_at, 0u) << "a library report after the natives stage";
      library_lines.push_back(r.message);
    }
    if (r.message.starts_with("Assets: ")) {
      EXPECT_GT(i, assets_at);
      EXPECT_EQ(mods_at, 0u) << "an asset report after the mods stage";
      asset_lines.push_back(r.message);
    }
    EXPECT_EQ(r.has_pid, r.stage == "running") << r.message;
  }
  std::sort(library_lines.begin(), library_lines.end());
  std::sort(asset_lines.begin(), asset_lines.end());
  EXPECT_THAT(library_lines, ElementsAre("Libraries: 1/9", "Libraries: 2/9", "Libraries: 3/9",
                                         "Libraries: 4/9", "Libraries: 5/9", "Libraries: 6/9",
                                         "Libraries: 7/9", "Libraries: 8/9", "Libraries: 9/9"));
  EXPECT_THAT(asset_lines, ElementsAre("Assets: 1/4", "Assets: 2/4", "Assets: 3/4", "Assets: 4/4"))
      << "five names, two of them sharing one object";
  ASSERT_FALSE(all.empty());
  EXPECT_GT(all.back().pid, 0u);
  EXPECT_THAT(errors(), ::testing::IsEmpty()) << "a game that exits with 0 sends no launch:error";

  // The game got exactly this command line.
  const std::string cp = [&] {
    std::string joined;
    for (const char* jar :
         {"com/example/core/1.0/core-1.0.jar", "com/example/not-on-osx/2.0/not-on-osx-2.0.jar",
          "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar", "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar",
          "net/fabricmc/sponge-mixin/0.15.4+mixin.0.8.7/sponge-mixin-0.15.4+mixin.0.8.7.jar",
          "net/fabricmc/intermediary/1.21.4/intermediary-1.21.4.jar",
          "net/fabricmc/fabric-loader/0.16.9/fabric-loader-0.16.9.jar",
          "com/example/fabric-extra/1.0/fabric-extra-1.0.jar"}) {
      joined += (libraries() / jar).string() + ":";
    }
    return joined + (version_dir() / "1.21.4.jar").string();
  }();
  const std::string natives = (version_dir() / "natives").string();
  EXPECT_THAT(testing::fake_game_record(game_dir()),
              ElementsAreArray(std::vector<std::string>{
                  std::string(FakeGameServices::kFabricMainClass),  // the entry class it ran through
                  testing::kTestJava,                               // what the fake "java" runs
                  "-Xmx256m",
                  "-Xms128m",
                  "-Djava.library.path=" + natives,
                  "-cp",
                  cp,
                  testing::fake_game_boot_argument(),
                  "-Dfenro.fake=yes",
                  "-cp",
                  cp,
                  std::string(FakeGameServices::kFabricMainClass),
                  "--username",
                  testing::kProfileName,
                  "--version",
                  "1.21.4",
                  "--gameDir",
                  game_dir().string(),
                  "--assetsDir",
                  (data() / "assets").string(),
                  "--assetIndex",
                  "19",
                  "--uuid",
                  "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9",
                  "--accessToken",
                  sign_in.secrets.mc_access_token,
                  "--quickPlayPath",
                  "saves.txt"}))
      << "JVM arguments must reach the JVM and the rest the game, in order";

  // Files: client, natives, instance content with the launcher's mod and Fabric API.
  EXPECT_EQ(testing::read_text(version_dir() / "1.21.4.jar"), *game.content(game.client_jar_path("1.21.4")));
  EXPECT_TRUE(fs::exists(version_dir() / "natives" / "liblwjgl.so"));
  EXPECT_EQ(testing::read_text(game_dir() / "mods" / "sodium.jar"), "sodium bytes");
  EXPECT_EQ(testing::read_text(game_dir() / "resourcepacks" / "faithful.zip"), "faithful bytes");
  EXPECT_FALSE(fs::exists(game_dir() / "mods" / "disabled.jar"));
  EXPECT_EQ(testing::read_text(game_dir() / "mods" / "fenroclient-mod.jar"), kTestMod);
  EXPECT_EQ(testing::read_text(game_dir() / "mods" / "fabric-api-0.110.0+1.21.4.jar"), kFabricApiBytes);
  const auto queries = game.server().requests_to(kFabricApiPath);
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].param("game_versions"), R"(["1.21.4"])");
  EXPECT_EQ(queries[0].param("loaders"), R"(["fabric"])");
  EXPECT_EQ(queries[0].header("User-Agent"), "FenroClient/0.1.0");

  // The refresh: the grant carried the stored refresh token; the stored account
  // took the new tokens and user hash but kept its name; accounts.json holds no token.
  const auto grants = sign_in.identity.requests();
  ASSERT_EQ(grants.size(), 1u);
  EXPECT_EQ(grants[0].param("grant_type"), "refresh_token");
  EXPECT_EQ(grants[0].param("refresh_token"), kOldRefresh);
  EXPECT_EQ(grants[0].param("client_id"), environment.oauth_client_id);
  EXPECT_EQ(grants[0].param("scope"), "XboxLive.signin XboxLive.offline_access");
  const std::vector<Account> stored = backend->state().accounts.copy();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0], account_list[0]);
  EXPECT_EQ(stored[1], (Account{kStoredUuid, "OldName", std::string("http://skins.example/old"),
                                sign_in.secrets.mc_access_token, sign_in.secrets.ms_refresh_token,
                                testing::kUserHash, true}));
  EXPECT_EQ(store->entries().at(std::string("fenroclient-") + kStoredUuid),
            R"({"access_token":")" + sign_in.secrets.mc_access_token + R"(","refresh_token":")" +
                sign_in.secrets.ms_refresh_token + R"("})");
  const std::string accounts_json = testing::read_text(data() / "accounts.json");
  EXPECT_THAT(accounts_json, HasSubstr("\"username\": \"OldName\""));

  // No token of any kind in the log of the whole launch.
  const std::string text = log.text();
  EXPECT_THAT(text, HasSubstr("Launching: "));
  EXPECT_THAT(text, HasSubstr("Minecraft exited normally"));
  EXPECT_THAT(text, HasSubstr("[Launch] FenroClient mod installed to "));
  EXPECT_THAT(text, HasSubstr("[Launch] Fabric API installed: fabric-api-0.110.0+1.21.4.jar"));
  std::vector<std::string> secrets = sign_in.secrets.all();
  secrets.insert(secrets.end(), {kOldAccess, kOldRefresh, "ALEXACCESS-secret", "ALEXREFRESH-secret"});
  for (const std::string& secret : secrets) {
    EXPECT_THAT(text, Not(HasSubstr(secret))) << secret;
    EXPECT_THAT(accounts_json, Not(HasSubstr(secret))) << secret;
  }
}

TEST_F(LaunchTest, OlderVersionFormLaunchesAsPlainVanillaWithEmptyUserProperties) {
  // 1.8.9: one text of game arguments with ${user_properties}, old-style natives, no Fabric loader.
  profile.mc_version = std::string(FakeGameServices::kLegacy);
  profile.game_args = "";
  testing::script_fake_game(game_dir(), 0, "", "");
  LogCapture log;

  ASSERT_EQ(launch(profile.id), (CommandAnswer{true, "null"}));
  environment.watchers->wait_idle();

  // No loader, so neither the launcher's mod nor Fabric API.
  EXPECT_THAT(stage_lines(),
              ElementsAre("auth Refreshing authentication... 0", "versions Fetching version info... 0",
                          "fabric Setting up FenroClient... 0.05", "client Downloading client... 0.1",
                          "libraries Downloading libraries... 0.3", "natives Extracting natives... 0.52",
                          "assets Downloading assets... 0.5", "java Finding Java... 0.85",
                          "launching Starting Minecraft... 0.95", "running Minecraft is running! 1"));
  const std::string text = log.text();
  EXPECT_THAT(text,
              HasSubstr("[Launch] Fabric has no loader for Minecraft 1.8.9: starting it as plain vanilla"));
  EXPECT_EQ(game.server().count(FakeGameServices::fabric_list_path("1.8.9")), 1u);
  EXPECT_EQ(game.server().count(kFabricApiPath), 0u);
  EXPECT_FALSE(fs::exists(game_dir() / "mods" / "fenroclient-mod.jar"));
  EXPECT_FALSE(fs::exists(libraries() / "net" / "fabricmc"));

  const fs::path legacy_dir = data() / "versions" / "1.8.9";
  const std::string cp = (libraries() / "com/example/core/1.0/core-1.0.jar").string() + ":" +
                         (legacy_dir / "1.8.9.jar").string();
  const std::string natives = (legacy_dir / "natives").string();
  EXPECT_THAT(testing::fake_game_record(game_dir()),
              ElementsAreArray(std::vector<std::string>{std::string(FakeGameServices::kGameMainClass),
                                                        testing::kTestJava,
                                                        "-Xmx256m",
                                                        "-Xms128m",
                                                        "-Djava.library.path=" + natives,
                                                        testing::fake_game_boot_argument(),
                                                        "-Dfenro.fake=yes",
                                                        "-cp",
                                                        cp,
                                                        std::string(FakeGameServices::kGameMainClass),
                                                        "--username",
                                                        testing::kProfileName,
                                                        "--version",
                                                        "1.8.9",
                                                        "--gameDir",
                                                        game_dir().string(),
                                                        "--assetsDir",
                                                        (data() / "assets").string(),
                                                        "--assetIndex",
                                                        "19",
                                                        "--uuid",
                                                        "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9",
                                                        "--accessToken",
                                                        sign_in.secrets.mc_access_token,
                                                        "--userProperties",
                                                        "{}",
                                                        "--userType",
                                                        "msa"}));
  // The old-style classifier jar's libraries, extracted for this system.
  EXPECT_EQ(testing::read_text(legacy_dir / "natives" / "liblwjgl2.so"), "legacy lwjgl2 native for linux");
  EXPECT_TRUE(fs::exists(legacy_dir / "natives" / "liblwjgl.so"));
}

// The refresh, the sign-in chain of the refresh and the Fabric API query only
// warn when they fail: a service that never answers costs the launch its limit.
// The two asset forms that versions before 1.7 read by name, each launched
// from its committed version document.
struct ByNameCase {
  std::string name;
  std::string version;
  std::string index_id;
  std::string entry;  // the class the game starts through
  // The folder the game is given for its assets.
  std::function<fs::path(const LaunchTest&)> folder;
  // The game's arguments, given its session text and that folder.
  std::function<std::vector<std::string>(const LaunchTest&, const std::string&, const fs::path&)> arguments;
};

void PrintTo(const ByNameCase& c, std::ostream* os) { *os << c.name; }

class ByNameLaunchTest : public LaunchTest, public ::testing::WithParamInterface<ByNameCase> {};

// The regular files below `folder`, by relative path, with their inode numbers.
std::map<std::string, ino_t> inodes_below(const fs::path& folder) {
  std::map<std::string, ino_t> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      out[fs::relative(entry.path(), folder).generic_string()] = st.st_ino;
    }
  }
  return out;
}

TEST_P(ByNameLaunchTest, TheGameGetsItsSessionAndFindsEveryAssetByName) {
  const ByNameCase& c = GetParam();
  profile.mc_version = c.version;
  profile.game_args = "";
  const std::string session = "token:" + sign_in.secrets.mc_access_token + ":" + testing::kProfileId;
  // Like these versions, the fake game prints its session; it then stops with 1,
  // so its output reaches the log and the crash report too.
  testing::script_fake_game(game_dir(), 1, "Setting user: Steve_Fenro\n",
                            "(Session ID is " + session + ")\n");
  LogCapture log;

  ASSERT_EQ(launch(profile.id), (CommandAnswer{true, "null"}));
  environment.watchers->wait_idle();

  const fs::path folder = c.folder(*this);
  const std::vector<std::string> record = testing::fake_game_record(game_dir());
  ASSERT_GE(record.size(), 2u);
  EXPECT_EQ(record.front(), c.entry);
  const auto main_class = std::find(record.begin() + 1, record.end(), c.entry);
  ASSERT_NE(main_class, record.end());
  EXPECT_THAT(std::vector<std::string>(main_class + 1, record.end()),
              ElementsAreArray(c.arguments(*this, session, folder)));
  for (const std::string& arg : record) EXPECT_EQ(arg.find("${"), std::string::npos) << arg;

  // What the game found in the folder it resolved: every asset of its index by name.
  const std::vector<fakes::FakeAsset>& assets = game.assets_of(c.index_id);
  ASSERT_NE(&assets, &game.assets()) << "the index of " << c.version << " is the committed one";
  std::vector<std::string> lines;
  for (const fakes::FakeAsset& asset : assets)
    lines.push_back(asset.name + "\t" + sha1_hex(asset.content) + "\n");
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(testing::read_text(game_dir() / "fake-game-assets"), fmt::format("{}", fmt::join(lines, "")));

  // The session reached the game whole, and the log and the report only masked.
  const std::string text = log.text();
  EXPECT_THAT(text, HasSubstr("Launching: "));
  EXPECT_THAT(text, HasSubstr(std::string(" token:***:") + testing::kProfileId + " "));
  EXPECT_THAT(text, HasSubstr(std::string("stderr: (Session ID is token:***:") + testing::kProfileId + ")"));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_THAT(errors()[0], HasSubstr(std::string("token:***:") + testing::kProfileId));
  std::vector<std::string> secrets = sign_in.secrets.all();
  secrets.insert(secrets.end(), {kOldAccess, kOldRefresh, "ALEXACCESS-secret", "ALEXREFRESH-secret"});
  for (const std::string& secret : secrets) {
    EXPECT_THAT(text, Not(HasSubstr(secret))) << secret;
    EXPECT_THAT(errors()[0], Not(HasSubstr(secret))) << secret;
  }

  // A second launch makes nothing of the folder again.
  const std::map<std::string, ino_t> laid_out = inodes_below(folder);
  ASSERT_EQ(laid_out.size(), assets.size());
  ASSERT_EQ(launch(profile.id), (CommandAnswer{true, "null"}));
  environment.watchers->wait_idle();
  EXPECT_EQ(inodes_below(folder), laid_out);
  EXPECT_THAT(log.text(),
              HasSubstr(fmt::format("[Launch] Assets laid out by name in {}: 0 placed, {} already in place",
                                    folder.string(), assets.size())));
}

INSTANTIATE_TEST_SUITE_P(
    OlderAssetForms, ByNameLaunchTest,
    ::testing::Values(
        ByNameCase{"LegacyVirtualAssets", "1.6.4", "legacy", std::string(FakeGameServices::kGameMainClass),
                   [](const LaunchTest& t) { return t.data() / "assets" / "virtual" / "legacy"; },
                   [](const LaunchTest& t, const std::string& session, const fs::path& folder) {
                     return std::vector<std::string>{"--username",   testing::kProfileName, "--session",
                                                     session,        "--version",           "1.6.4",
                                                     "--gameDir",    t.game_dir().string(), "--assetsDir",
                                                     folder.string()};
                   }},
        ByNameCase{"Pre16ResourcesInTheGameFolder", "1.5.2", "pre-1.6", "net.minecraft.launchwrapper.Launch",
                   [](const LaunchTest& t) { return t.game_dir() / "resources"; },
                   [](const LaunchTest& t, const std::string& session, const fs::path& folder) {
                     return std::vector<std::string>{testing::kProfileName, session,       "--gameDir",
                                                     t.game_dir().string(), "--assetsDir", folder.string()};
                   }}),
    [](const ::testing::TestParamInfo<ByNameCase>& info) { return info.param.name; });

// The player linked the game folder's "resources" to a folder of their own elsewhere: the launch
// writes and replaces nothing there, says why, and starts the game on that folder all the same.
TEST_F(LaunchTest, ResourcesLinkedOutOfTheGameFolderAreLeftAsThePlayerKeepsThem) {
  profile.mc_version = "1.5.2";
  profile.game_args = "";
  const std::vector<fakes::FakeAsset>& assets = game.assets_of("pre-1.6");
  ASSERT_FALSE(assets.empty());
  const fs::path own = dir.path() / "my resources";
  testing::write_text(own / assets.front().name, "the player's own file");
  struct stat before {};
  ASSERT_EQ(::lstat((own / assets.front().name).c_str(), &before), 0);
  fs::create_directories(game_dir());
  fs::create_symlink(own, game_dir() / "resources");
  testing::script_fake_game(game_dir(), 0, "", "");
  LogCapture log;

  ASSERT_EQ(launch(profile.id), (CommandAnswer{true, "null"}));
  environment.watchers->wait_idle();

  EXPECT_EQ(testing::file_tree(own),
            (std::map<std::string, std::string>{{assets.front().name, "the player's own file"}}));
  struct stat after {};
  ASSERT_EQ(::lstat((own / assets.front().name).c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
  EXPECT_EQ(fs::read_symlink(game_dir() / "resources"), own);
  EXPECT_THAT(log.text(),
              HasSubstr(fmt::format("[warning] [launch] [Launch] {} assets not laid out by name: {} "
                                    "leads outside {}: it is a link to {}\n",
                                    assets.size(), (game_dir() / "resources").string(), game_dir().string(),
                                    own.string())));
  const std::vector<std::string> record = testing::fake_game_record(game_dir());
  const auto assets_dir = std::find(record.begin(), record.end(), "--assetsDir");
  ASSERT_NE(assets_dir, record.end());
  ASSERT_NE(assets_dir + 1, record.end());
  EXPECT_EQ(assets_dir[1], (game_dir() / "resources").string());
}

// A link below a folder the launch writes beneath, that leads out of it: the launch ends with the
// walk's text and writes or replaces nothing in the player's folder it leads to.  A whole folder
// the player keeps elsewhere (the libraries, the game's mods) is theirs to link: the launch
// writes there as it always did.
struct LinkedFolder {
  std::string name;
  // The link, below the data folder, and the player's own files in the folder it leads to, named
  // as what the launch would write through it.
  std::function<std::pair<std::string, std::vector<std::string>>(const LaunchTest&)> place;
  std::string base;    // below the data folder: the folder the launch writes beneath; empty: it runs
  std::string prefix;  // of the launch's error, before the walk's text
  std::vector<std::string> added = {};  // a launch that runs puts these into the linked folder
};

void PrintTo(const LinkedFolder& c, std::ostream* os) { *os << c.name; }

class LinkedFolderLaunch : public LaunchTest, public ::testing::WithParamInterface<LinkedFolder> {};

TEST_P(LinkedFolderLaunch, WritesOnlyBeneathItsFolders) {
  const LinkedFolder& c = GetParam();
  const auto [link, player_files] = c.place(*this);
  const fs::path outside = dir.path() / "the player's folder";
  for (const std::string& file : player_files) testing::write_text(outside / file, "the player's " + file);
  fs::create_directories((data() / link).parent_path());
  fs::create_symlink(outside, data() / link);
  const std::map<std::string, testing::Seen> before = testing::snapshot(outside);
  testing::script_fake_game(game_dir(), 0, "", "");

  const CommandAnswer answer = launch(profile.id);
  environment.watchers->wait_idle();

  const std::map<std::string, testing::Seen> after = testing::snapshot(outside);
  if (c.base.empty()) {
    ASSERT_EQ(answer, (CommandAnswer{true, "null"}));
    for (const std::string& file : c.added) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(outside / file))) << file;
    }
    // The player's own files there are as they were.
    for (const auto& [name, seen] : before) {
      EXPECT_TRUE(after.count(name) == 1 && after.at(name) == seen) << name << " written or replaced";
    }
  } else {
    EXPECT_EQ(answer, (CommandAnswer{false, c.prefix + (data() / link).string() + " leads outside " +
                                                (data() / c.base).string() + ": it is a link to " +
                                                outside.string()}));
    EXPECT_FALSE(fs::exists(game_dir() / "fake-game-args")) << "the game started";
    EXPECT_EQ(after, before) << "written, replaced or added in the player's folder";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkedFolderLaunch,
    ::testing::Values(
        LinkedFolder{"AFolderInsideTheLibraries",
                     [](const LaunchTest&) {
                       return std::pair<std::string, std::vector<std::string>>{
                           "libraries/com", {"example/core/1.0/core-1.0.jar"}};
                     },
                     "libraries", "Failed to write file: "},
        LinkedFolder{
            "TheVersionFolder",
            [](const LaunchTest&) {
              return std::pair<std::string, std::vector<std::string>>{"versions/1.21.4", {"1.21.4.jar"}};
            },
            "versions", ""},
        LinkedFolder{"TheNativesFolder",
                     [](const LaunchTest&) {
                       return std::pair<std::string, std::vector<std::string>>{"versions/1.21.4/natives",
                                                                               {"liblwjgl.so"}};
                     },
                     "versions", ""},
        LinkedFolder{"AFolderOfAssetObjects",
                     [](const LaunchTest& t) {
                       const std::string& hash = t.game.assets().front().hash;
                       return std::pair<std::string, std::vector<std::string>>{
                           "assets/objects/" + hash.substr(0, 2), {hash}};
                     },
                     "assets/objects", "Failed to write file: "},
        LinkedFolder{"TheWholeLibrariesFolder",
                     [](const LaunchTest&) {
                       return std::pair<std::string, std::vector<std::string>>{"libraries", {"notes.txt"}};
                     },
                     "",
                     "",
                     {"com/example/core/1.0/core-1.0.jar"}},
        LinkedFolder{"TheWholeModsFolder",
                     [](const LaunchTest& t) {
                       return std::pair<std::string, std::vector<std::string>>{
                           fs::relative(t.game_dir() / "mods", t.data()).string(), {"the-players-mod.jar"}};
                     },
                     "",
                     "",
                     {"fenroclient-mod.jar", "fabric-api-0.110.0+1.21.4.jar"}}),
    [](const ::testing::TestParamInfo<LinkedFolder>& info) { return info.param.name; });

TEST_F(LaunchTest, EveryEraStartsWithNoPlaceholderLeft) {
  for (const std::string& version : game.fixture_versions()) {
    SCOPED_TRACE(version);
    backend.reset();
    profile.mc_version = version;
    fs::remove(game_dir() / "fake-game-args");
    testing::script_fake_game(game_dir(), 0, "", "");
    ASSERT_EQ(launch(profile.id), (CommandAnswer{true, "null"}));
    environment.watchers->wait_idle();
    const std::vector<std::string> record = testing::fake_game_record(game_dir());
    ASSERT_GE(record.size(), 2u);
    EXPECT_EQ(record[1], testing::kTestJava);
    for (const std::string& arg : record) EXPECT_EQ(arg.find("${"), std::string::npos) << arg;
  }
  EXPECT_THAT(errors(), ::testing::IsEmpty());
}

TEST_F(LaunchTest, SilentRefreshChainAndModrinthOnlyCostTheirLimits) {
  struct Case {
    std::string Endpoints::*service;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {&Endpoints::identity, "Token refresh failed, using existing token: Failed to refresh token: "},
      {&Endpoints::xbox_user_auth,
       "Auth chain refresh failed, using existing token: Xbox Live auth failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    backend.reset();
    fs::remove_all(game_dir() / "mods");
    testing::script_fake_game(game_dir(), 0, "", "");
    adjust_endpoints = [&](Endpoints& e) {
      e.limits.stall = kShortStall;
      e.limits.rate_window = 2 * kShortStall;
      e.*c.service = silent.base_url();
      e.modrinth_api = silent.base_url();
    };
    LogCapture log;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(launch(profile.id), (CommandAnswer{true, "null"}));
    const auto took = std::chrono::steady_clock::now() - started;
    environment.watchers->wait_idle();
    const std::string text = log.text();
    EXPECT_THAT(text, HasSubstr(c.warning + "error sending request for url (" + silent.base_url()));
    EXPECT_THAT(
        text, HasSubstr("[Launch] Failed to query Modrinth for Fabric API: error sending request for url (" +
                        silent.base_url() + "/v2/project/P7dR8mSH/version"));
    EXPECT_THAT(text, HasSubstr("operation timed out (no data received for 1 s)"));
    EXPECT_LT(took, 2 * kShortStall + std::chrono::seconds(10));
    // The launch went on with the stored tokens.
    EXPECT_THAT(testing::fake_game_record(game_dir()), ::testing::Contains(kOldAccess));
  }
}

// A shutdown while the Fabric API lookup waits for its answer: the lookup fails softly, as it
// does on any failure, but the launch must not go on to start a game nobody will watch.
TEST_F(LaunchTest, ShutdownDuringTheFabricApiLookupEndsTheLaunchWithoutAGame) {
  testing::script_fake_game(game_dir(), 0, "", "");
  std::promise<void> reached;
  std::atomic<bool> reached_once{false};
  std::shared_ptr<std::atomic<bool>> stop;
  game.server().on("GET", kFabricApiPath, [&](const httplib::Request&, httplib::Response& response) {
    if (!reached_once.exchange(true)) reached.set_value();
    // The answer comes only once the shutdown has begun (and too late for the launch).
    while (!stop->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    response.set_content(fabric_api_answer(game.base_url()), "application/json");
  });
  start();
  stop = backend->state().endpoints.limits.stop;
  LogCapture log;
  std::promise<CommandAnswer> answered;
  backend->call_async("launch_game", R"({"profileId":")" + profile.id + R"("})",
                      [&](CommandAnswer answer) { answered.set_value(std::move(answer)); });
  reached.get_future().wait();
  backend.reset();  // what closing the window does: the stop flag, then waiting for every call

  EXPECT_EQ(answered.get_future().get(), (CommandAnswer{false, "cancelled: the launcher is shutting down"}));
  environment.watchers->wait_idle();
  EXPECT_FALSE(fs::exists(game_dir() / "fake-game-args"));
  EXPECT_THAT(log.text(), HasSubstr("[Launch] Failed to query Modrinth for Fabric API: "));
  const std::vector<std::string> lines = stage_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "mods Downloading Fabric API... 0.9");
}

TEST_F(LaunchTest, CrashWithErrorOutputIsReportedAfterRunning) {
  testing::script_fake_game(game_dir(), 3, "some progress\n", "boom");
  LogCapture log;
  ASSERT_EQ(launch(profile.id), (CommandAnswer{true, "null"}));
  environment.watchers->wait_idle();

  EXPECT_THAT(errors(), ElementsAre(R"("Minecraft crashed (exit code: 3): boom")"));
  const auto events = recorder.events();
  ASSERT_GE(events.size(), 3u);
  const Report running = testing::read_report(events[events.size() - 3].payload);
  EXPECT_EQ(running.stage, "running");
  EXPECT_EQ(events[events.size() - 2].name, kLaunchErrorEvent);
  // Last, the game's end, with the pid that "running" gave.
  EXPECT_EQ(events.back().name, kLaunchExitEvent);
  EXPECT_EQ(events.back().payload, launch_exit_json(static_cast<int>(running.pid)));
  EXPECT_THAT(log.text(), HasSubstr("Minecraft exited with: exit code: 3"));
  EXPECT_THAT(log.text(), HasSubstr("stderr: boom"));
}

TEST_F(LaunchTest, CommandAnswersWhileTheGameIsStillRunning) {
  testing::script_fake_game(game_dir(), 7, "", "late crash");
  testing::write_text(game_dir() / "fake-game-hold", "keep running");
  ASSERT_EQ(launch(profile.id), (CommandAnswer{true, "null"}));
  // The game cannot have ended: it waits for the hold file to go.
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(stage_lines().back(), "running Minecraft is running! 1");
  fs::remove(game_dir() / "fake-game-hold");
  environment.watchers->wait_idle();
  EXPECT_THAT(errors(), ElementsAre(R"("Minecraft crashed (exit code: 7): late crash")"));
}

TEST_F(LaunchTest, SecondLaunchKeepsFilesAndFabricApiAlreadyPresentSkipsItsReport) {
  testing::script_fake_game(game_dir(), 0, "", "");
  ASSERT_EQ(launch(profile.id), (CommandAnswer{true, "null"}));
  environment.watchers->wait_idle();
  game.server().clear_log();
  const std::size_t first_lines = stage_lines().size();

  ASSERT_EQ(launch(profile.id), (CommandAnswer{true, "null"}));
  environment.watchers->wait_idle();
  std::vector<std::string> second = stage_lines();
  second.erase(second.begin(), second.begin() + static_cast<long>(first_lines));
  EXPECT_THAT(second,
              ElementsAre("auth Refreshing authentication... 0", "versions Fetching version info... 0",
                          "fabric Setting up FenroClient... 0.05", "client Downloading client... 0.1",
                          "libraries Downloading libraries... 0.3", "natives Extracting natives... 0.52",
                          "assets Downloading assets... 0.5", "mods Installing FenroClient... 0.88",
                          "java Finding Java... 0.85", "launching Starting Minecraft... 0.95",
                          "running Minecraft is running! 1"));
  // Nothing with a matching SHA-1 was fetched again; the Modrinth query was not sent.
  for (const auto& request : game.server().requests()) {
    EXPECT_THAT(request.path, Not(HasSubstr("/libraries/")));
    EXPECT_THAT(request.path, Not(HasSubstr("/assets/")));
    EXPECT_NE(request.path, kFabricApiPath);
  }
}

// The client, the libraries and the asset objects are checked together before
// their stages: whatever changed on disk in any of them, and only that, is
// fetched again in its own stage, and every file still counts in its stage.
TEST_F(LaunchTest, SecondLaunchFetchesExactlyTheFilesThatChangedInEachStage) {
  testing::script_fake_game(game_dir(), 0, "", "");
  ASSERT_EQ(launch(profile.id), (CommandAnswer{true, "null"}));
  environment.watchers->wait_idle();

  const FakeAsset& kept_stale = game.assets().front();
  const auto other = std::find_if(game.assets().begin(), game.assets().end(),
                                  [&](const FakeAsset& a) { return a.hash != kept_stale.hash; });
  ASSERT_NE(other, game.assets().end());
  auto object = [&](const std::string& hash) {
    return data() / "assets" / "objects" / hash.substr(0, 2) / hash;
  };
  const std::string library = "com/example/core/1.0/core-1.0.jar";
  testing::write_text(version_dir() / "1.21.4.jar", "stale client");
  testing::write_text(libraries() / library, "stale library");
  testing::write_text(object(kept_stale.hash), "stale object");
  fs::remove(object(other->hash));
  game.server().clear_log();
  const std::size_t first_reports = reports().size();

  ASSERT_EQ(launch(profile.id), (CommandAnswer{true, "null"}));
  environment.watchers->wait_idle();
  std::vector<std::string> fetched;
  for (const auto& request : game.server().requests()) {
    if (request.path.starts_with("/libraries/") || request.path.starts_with("/assets/") ||
        request.path.starts_with("/maven/") || request.path == game.client_jar_path("1.21.4")) {
      fetched.push_back(request.path);
    }
  }
  EXPECT_THAT(fetched, ::testing::UnorderedElementsAre(
                           game.client_jar_path("1.21.4"), "/libraries/" + library,
                           "/assets/" + kept_stale.hash.substr(0, 2) + "/" + kept_stale.hash,
                           "/assets/" + other->hash.substr(0, 2) + "/" + other->hash));
  EXPECT_EQ(testing::read_text(version_dir() / "1.21.4.jar"), *game.content(game.client_jar_path("1.21.4")));
  EXPECT_EQ(testing::read_text(libraries() / library), *game.content("/libraries/" + library));
  EXPECT_EQ(testing::read_text(object(kept_stale.hash)), kept_stale.content);
  EXPECT_EQ(testing::read_text(object(other->hash)), other->content);

  std::vector<std::string> counted;
  const std::vector<Report> all = reports();
  for (std::size_t i = first_reports; i < all.size(); ++i) {
    if (all[i].message == "Libraries: 9/9" || all[i].message == "Assets: 4/4")
      counted.push_back(all[i].message);
  }
  EXPECT_THAT(counted, ElementsAre("Libraries: 9/9", "Assets: 4/4"));
}

TEST_F(LaunchTest, ForgeProfileRunsTheGameItselfWithoutFabricOrTheLaunchersMods) {
  profile.id = "profile-forge";
  profile.loader_type = LoaderType::forge;
  profile.jvm_args = testing::fake_game_boot_argument();
  profile.game_args = "";
  write_resources(game_dir());
  testing::script_fake_game(game_dir(), 0, "", "");

  ASSERT_EQ(launch(profile.id), (CommandAnswer{true, "null"}));
  environment.watchers->wait_idle();
  EXPECT_THAT(stage_lines(),
              ElementsAre("auth Refreshing authentication... 0", "versions Fetching version info... 0",
                          "client Downloading client... 0.1", "libraries Downloading libraries... 0.3",
                          "natives Extracting natives... 0.52", "assets Downloading assets... 0.5",
                          "mods Installing 2 resources... 0.82", "java Finding Java... 0.85",
                          "launching Starting Minecraft... 0.95", "running Minecraft is running! 1"));
  const auto record = testing::fake_game_record(game_dir());
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(record[0], FakeGameServices::kGameMainClass);
  EXPECT_EQ(testing::read_text(game_dir() / "mods" / "sodium.jar"), "sodium bytes");
  EXPECT_FALSE(fs::exists(game_dir() / "mods" / "fenroclient-mod.jar"));
  EXPECT_EQ(game.server().count(kFabricApiPath), 0u);
  EXPECT_EQ(game.server().count(FakeGameServices::fabric_list_path("1.21.4")), 0u);
  EXPECT_FALSE(fs::exists(libraries() / "net" / "fabricmc"));
}

TEST_F(LaunchTest, FabricProfileWithLoaderVersionAsksForNoLoaderListAndPlaysInItsNamedFolder) {
  profile.id = "profile-fabric";
  profile.loader_type = LoaderType::fabric;
  profile.loader_version = std::string(FakeGameServices::kOlderLoader);
  profile.game_dir = "shared-folder";
  const fs::path played_in = data() / "instances" / "shared-folder";
  write_resources(played_in);
  testing::script_fake_game(played_in, 0, "", "");

  ASSERT_EQ(launch(profile.id), (CommandAnswer{true, "null"}));
  environment.watchers->wait_idle();
  EXPECT_EQ(game.server().count(FakeGameServices::fabric_list_path("1.21.4")), 0u);
  EXPECT_EQ(
      game.server().count(FakeGameServices::fabric_profile_path("1.21.4", FakeGameServices::kOlderLoader)),
      1u);
  EXPECT_THAT(stage_lines(), ::testing::Contains("fabric Setting up Fabric loader... 0.05"));
  EXPECT_TRUE(fs::exists(libraries() / "net/fabricmc/fabric-loader/0.16.8/fabric-loader-0.16.8.jar"));
  EXPECT_EQ(testing::fake_game_record(played_in).at(0), FakeGameServices::kFabricMainClass);
  EXPECT_EQ(testing::read_text(played_in / "mods" / "sodium.jar"), "sodium bytes");
  EXPECT_FALSE(fs::exists(data() / "instances" / profile.id));
}

TEST_F(LaunchTest, EmptyRefreshTokenLaunchesWithTheStoredTokenAndAsksNothing) {
  account_list[1].refresh_token.clear();
  testing::script_fake_game(game_dir(), 0, "", "");
  ASSERT_EQ(launch(profile.id), (CommandAnswer{true, "null"}));
  environment.watchers->wait_idle();
  EXPECT_TRUE(sign_in.identity.requests().empty());
  EXPECT_TRUE(sign_in.xbox_live.requests().empty());
  const auto record = testing::fake_game_record(game_dir());
  EXPECT_THAT(record, ::testing::Contains(kOldAccess));
  EXPECT_THAT(record, ::testing::Contains("OldName"));
  EXPECT_EQ(backend->state().accounts.copy(), account_list);
  EXPECT_FALSE(fs::exists(data() / "accounts.json"));
}

TEST_F(LaunchTest, FailedRefreshOnlyWarnsAndUsesTheStoredTokens) {
  sign_in.identity.answer("POST", "/consumers/oauth2/v2.0/token",
                          Canned{400, R"({"error":"invalid_grant","refresh_token":"NEWLEAK-secret"})"});
  testing::script_fake_game(game_dir(), 0, "", "");
  LogCapture log;
  ASSERT_EQ(launch(profile.id), (CommandAnswer{true, "null"}));
  environment.watchers->wait_idle();
  EXPECT_THAT(log.text(),
              HasSubstr("Token refresh failed, using existing token: Token refresh failed (HTTP 400): "
                        R"({"error":"invalid_grant","refresh_token":"***"})"));
  EXPECT_THAT(log.text(), Not(HasSubstr("NEWLEAK-secret")));
  EXPECT_THAT(testing::fake_game_record(game_dir()), ::testing::Contains(kOldAccess));
  EXPECT_EQ(backend->state().accounts.copy(), account_list);
}

TEST_F(LaunchTest, RefreshThatCannotBeSavedEndsTheLaunchWithTheWriteError) {
  // A folder where accounts.json should be: no file can be renamed over it, whoever runs the test.
  fs::create_directories(data() / "accounts.json" / "blocked");
  CommandAnswer answer = launch(profile.id);
  EXPECT_FALSE(answer.ok);
  EXPECT_THAT(answer.text, ::testing::StartsWith("Write error: "));
  // The new tokens are already held and stored in the credential store.
  EXPECT_EQ(backend->state().accounts.copy()[1].access_token, sign_in.secrets.mc_access_token);
  EXPECT_EQ(stage_lines(), std::vector<std::string>{"auth Refreshing authentication... 0"});
  EXPECT_TRUE(errors().empty());
}

// Each early end: the exact text, the last report sent before it, and nothing after.
struct EarlyEnd {
  std::string name;
  std::function<void(LaunchTest&)> arrange;
  std::string profile_id;  // empty: the fixture's profile
  std::string text;        // exact, or the start of it when `prefix`
  bool prefix;
  std::string last_report;  // empty: none at all
  // When set, the exact text instead of `text` (for texts that name the test's own servers).
  std::function<std::string(LaunchTest&)> text_of = nullptr;
};

// The case's name in ctest's list and in failure messages (instead of a byte dump).
void PrintTo(const EarlyEnd& c, std::ostream* os) { *os << c.name; }

class LaunchEndsEarly : public LaunchTest, public ::testing::WithParamInterface<EarlyEnd> {};

TEST_P(LaunchEndsEarly, WithItsTextAndNoLaterEvent) {
  const EarlyEnd& c = GetParam();
  c.arrange(*this);
  const auto started = std::chrono::steady_clock::now();
  CommandAnswer answer = launch(c.profile_id.empty() ? profile.id : c.profile_id);
  const auto took = std::chrono::steady_clock::now() - started;
  environment.watchers->wait_idle();
  EXPECT_FALSE(answer.ok);
  if (c.text_of) {
    EXPECT_EQ(answer.text, c.text_of(*this));
    // A service that never answers costs its limit and a little more, never longer.
    EXPECT_LT(took, kShortStall + std::chrono::seconds(8));
  } else if (c.prefix) {
    EXPECT_THAT(answer.text, ::testing::StartsWith(c.text));
  } else {
    EXPECT_EQ(answer.text, c.text);
  }
  const std::vector<std::string> lines = stage_lines();
  if (c.last_report.empty()) {
    EXPECT_TRUE(recorder.events().empty());
  } else {
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.last_report);
  }
  EXPECT_TRUE(errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchEndsEarly,
    ::testing::Values(
        EarlyEnd{"UnknownProfile", [](LaunchTest&) {}, "no-such-profile", "Profile not found", false, ""},
        EarlyEnd{"NoActiveAccount",
                 [](LaunchTest& t) {
                   for (Account& a : t.account_list) a.is_active = false;
                 },
                 "", "No active account", false, ""},
        EarlyEnd{"UnknownVersion", [](LaunchTest& t) { t.profile.mc_version = "9.9.9"; }, "",
                 "Version 9.9.9 not found", false, "versions Fetching version info... 0"},
        EarlyEnd{"NoJava",
                 [](LaunchTest& t) {
                   t.environment.java_search = [] { return JavaSearch{std::nullopt, {}, "", ':', "java"}; };
                 },
                 "", "No compatible Java found. Please install Java or set a Java path in profile settings.",
                 false, "java Finding Java... 0.85"},
        EarlyEnd{"OnlyTooOldJava",
                 [](LaunchTest& t) {
                   fs::remove_all(t.dir.path() / "jvm");
                   testing::write_fake_java(t.dir.path() / "jvm", "fake-17", "17.0.9");
                 },
                 "", "No compatible Java found. Please install Java or set a Java path in profile settings.",
                 false, "java Finding Java... 0.85"},
        EarlyEnd{"JavaThatCannotStart",
                 [](LaunchTest& t) { t.profile.java_path = (t.dir.path() / "no-java-here").string(); }, "",
                 "Failed to launch Minecraft: No such file or directory (os error 2)", false,
                 "launching Starting Minecraft... 0.95"},
        EarlyEnd{"ProfileIdThatIsAPath", [](LaunchTest& t) { t.profile.id = "../escape"; }, "../escape",
                 "Invalid profile id: ../escape", false, "fabric Setting up FenroClient... 0.05"},
        EarlyEnd{"FabricProfileOfAVersionWithoutLoaders",
                 [](LaunchTest& t) {
                   t.profile.mc_version = std::string(FakeGameServices::kLegacy);
                   t.profile.loader_type = LoaderType::fabric;
                 },
                 "", "No Fabric loader versions available", false, "fabric Setting up Fabric loader... 0.05"},
        EarlyEnd{"SilentVersionManifest", [](LaunchTest& t) { silence(t, &Endpoints::version_manifest); }, "",
                 "", false, "versions Fetching version info... 0",
                 [](LaunchTest& t) {
                   return silent_text(
                       t, "Failed to fetch version manifest: ", std::string(FakeGameServices::kManifestPath));
                 }},
        EarlyEnd{"SilentVersionJson",
                 [](LaunchTest& t) {
                   point_at_silent(t, std::string(FakeGameServices::kManifestPath),
                                   t.game.version_json_path("1.21.4"));
                 },
                 "", "", false, "versions Fetching version info... 0",
                 [](LaunchTest& t) {
                   return silent_text(t,
                                      "Failed to fetch version json: ", t.game.version_json_path("1.21.4"));
                 }},
        EarlyEnd{"SilentFabricLoaderList", [](LaunchTest& t) { silence(t, &Endpoints::fabric_meta); }, "", "",
                 false, "fabric Setting up FenroClient... 0.05",
                 [](LaunchTest& t) {
                   return silent_text(
                       t, "Failed to fetch Fabric versions: ", FakeGameServices::fabric_list_path("1.21.4"));
                 }},
        EarlyEnd{"SilentFabricProfile",
                 [](LaunchTest& t) {
                   t.profile.loader_version = std::string(FakeGameServices::kStableLoader);
                   silence(t, &Endpoints::fabric_meta);
                 },
                 "", "", false, "fabric Setting up FenroClient... 0.05",
                 [](LaunchTest& t) {
                   return silent_text(
                       t, "Failed to fetch Fabric version json: ",
                       FakeGameServices::fabric_profile_path("1.21.4", FakeGameServices::kStableLoader));
                 }},
        EarlyEnd{"SilentAssetIndex",
                 [](LaunchTest& t) {
                   point_at_silent(t, t.game.version_json_path("1.21.4"), t.game.asset_index_path());
                 },
                 "", "", false, "assets Downloading assets... 0.5",
                 [](LaunchTest& t) {
                   const std::string url = t.silent.url(t.game.asset_index_path());
                   return silent_text(t, "Download failed for " + url + ": ", t.game.asset_index_path());
                 }},
        // A mirror that answers an error with a body that never ends.
        EarlyEnd{"ClientJarErrorWithEndlessBody",
                 [](LaunchTest& t) {
                   silence(t, nullptr);
                   t.game.server().endless_body(t.game.client_jar_path("1.21.4"), 404);
                 },
                 "", "", false, "client Downloading client... 0.1",
                 [](LaunchTest& t) {
                   return "Download failed for " + t.game.url(t.game.client_jar_path("1.21.4")) +
                          ": HTTP status 404";
                 }},
        // A manifest trickled in above the minimum rate ends at the document deadline.  (The
        // trickle brings a few hundred bytes a second, fewer on a loaded machine: the minimum
        // here is low enough that it always keeps above it.)
        EarlyEnd{"TrickledVersionManifest",
                 [](LaunchTest& t) {
                   silence(t, nullptr);
                   t.adjust_endpoints = [](Endpoints& e) {
                     e.limits.rate_window = kShortStall;
                     e.limits.min_rate = 32;
                     e.limits.document_deadline = 2 * kShortStall;
                   };
                   t.game.server().trickle(std::string(FakeGameServices::kManifestPath),
                                           std::chrono::milliseconds(2), std::string(100000, ' '));
                 },
                 "", "", false, "versions Fetching version info... 0",
                 [](LaunchTest& t) {
                   return "Failed to fetch version manifest: error sending request for url (" +
                          t.game.url(FakeGameServices::kManifestPath) +
                          "): operation timed out (no whole answer within 2 s)";
                 }},
        EarlyEnd{"ClientJarMissing",
                 [](LaunchTest& t) {
                   t.game.inject(t.game.client_jar_path("1.21.4"), fakes::GameFault::not_found);
                 },
                 "", "Download failed for ", true, "client Downloading client... 0.1"}),
    [](const ::testing::TestParamInfo<EarlyEnd>& info) { return info.param.name; });

// A real version document (the committed 1.16.5, which the fake serves with files behind every
// library) lists the LWJGL and text2speech jars twice, once plain and once with their natives: a
// cold install still asks for each file once.
TEST_F(LaunchTest, ColdInstallOfARealDocumentAsksForEachFileOnce) {
  const std::string version_path = game.version_json_path("1.16.5");
  ASSERT_FALSE(version_path.empty()) << "the 1.16.5 fixture is served";
  // The Mojang document alone, without Fabric.
  profile.mc_version = "1.16.5";
  profile.loader_type = LoaderType::forge;
  testing::script_fake_game(game_dir(), 0, "", "");

  ASSERT_EQ(launch(profile.id), (CommandAnswer{true, "null"}));
  environment.watchers->wait_idle();

  // The files a Linux install needs, each once: client, libraries that apply here (plain jars and
  // the natives-linux ones), the asset index, the distinct asset objects.  Not the server, the
  // logging configuration, other systems' natives, javadoc or sources.
  const auto version = json::from_text<VersionJson>(*game.content(version_path));
  ASSERT_TRUE(version.ok()) << version.error();
  std::set<std::string> needed;
  for (const FakeAsset& asset : game.assets_of(version->asset_index.id)) {
    needed.insert("/assets/" + asset.hash.substr(0, 2) + "/" + asset.hash);
  }
  std::map<std::string, int> listed;
  const auto path_of = [&](const std::string& url) { return url.substr(game.base_url().size()); };
  needed.insert(path_of(version->downloads.client.url));
  needed.insert(path_of(version->asset_index.url));
  for (const Library& library : version->libraries) {
    if (!library_is_allowed(library, "linux")) continue;
    ASSERT_TRUE(library.downloads && library.downloads->artifact) << library.name;
    ++listed[library.downloads->artifact->path];
    needed.insert(path_of(library.downloads->artifact->url));
    if (library.natives && library.natives->count("linux")) {
      needed.insert(path_of(library.downloads->classifiers->at(library.natives->at("linux")).url));
    }
  }
  std::vector<std::string> listed_twice;
  for (const auto& [path, times] : listed) {
    if (times > 1) listed_twice.push_back(fs::path(path).filename().string());
  }
  EXPECT_THAT(listed_twice, ::testing::UnorderedElementsAre(
                                "lwjgl-3.2.2.jar", "lwjgl-jemalloc-3.2.2.jar", "lwjgl-openal-3.2.2.jar",
                                "lwjgl-opengl-3.2.2.jar", "lwjgl-glfw-3.2.2.jar", "lwjgl-stb-3.2.2.jar",
                                "lwjgl-tinyfd-3.2.2.jar", "text2speech-1.11.3.jar"))
      << "the document's own duplication";

  std::map<std::string, int> asked;
  for (const auto& request : game.server().requests()) ++asked[request.path];
  std::set<std::string> files_asked;
  for (const auto& [path, times] : asked) {
    if (path == FakeGameServices::kManifestPath || path == version_path) continue;
    EXPECT_EQ(times, 1) << path;
    files_asked.insert(path);
  }
  EXPECT_EQ(files_asked, needed);
  std::size_t requests = 0;
  for (const auto& [path, times] : asked) requests += static_cast<std::size_t>(times);
  EXPECT_EQ(requests, needed.size() + 2) << "the files, the manifest and the version document";

  // The class path keeps the document's entries, repeats included.
  const auto record = testing::fake_game_record(game_dir());
  const auto cp = std::find(record.begin(), record.end(), "-cp");
  ASSERT_NE(cp, record.end());
  ASSERT_NE(cp + 1, record.end());
  const std::string lwjgl = (libraries() / "org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2.jar").string() + ":";
  std::size_t times = 0;
  for (std::size_t at = cp[1].find(lwjgl); at != std::string::npos; at = cp[1].find(lwjgl, at + 1)) ++times;
  EXPECT_EQ(times, 2u) << cp[1];
}

// Resources of an imported pack are checked against the sizes and digests its index gives; a
// list written before those existed launches as it always did.
TEST_F(LaunchTest, PackFilesAreCheckedAgainstTheirIndexAndRefusedWhenTheyDiffer) {
  const std::string mod = "the mod jar as its pack describes it";
  game.server().serve("/files/checked.jar", mod);
  const std::string sha1 = sha1_hex(mod), sha512 = sha512_hex(mod);
  // A body that never ends, behind the sizes announced past the download ceiling.
  game.server().endless_body("/files/endless.jar", 200);
  const std::string endless = game.url("/files/endless.jar");
  struct Case {
    std::string name;
    std::string members;  // fileSize and hashes of the index's file entry
    std::string error;    // empty: the launch goes on with the mod in place
    std::string url{};    // empty: the checked jar
    // Applied to the imported profile's resource list before the launch (a hand edit).
    std::function<void(std::vector<InstanceResource>&)> edit = nullptr;
  };
  const std::string url = game.url("/files/checked.jar");
  const std::string past_ceiling =
      "Refused mods/checked.jar: Download failed for " + endless +
      ": the announced size of 1000000000000000 bytes is more than the limit of " +
      std::to_string(kMaxUnannouncedDownloadBytes) + " bytes for a download";
  const std::string matching = R"("fileSize":)" + std::to_string(mod.size()) + R"(,"hashes":{"sha1":")" +
                               sha1 + R"(","sha512":")" + sha512 + R"("})";
  const std::vector<Case> cases = {
      {"matching", matching, ""},
      {"another sha1", R"("hashes":{"sha1":")" + sha1_hex("other") + R"("})",
       "Refused mods/checked.jar: Download failed for " + url + ": SHA-1 mismatch (expected " +
           sha1_hex("other") + ", got " + sha1 + ")"},
      {"another sha512", R"("hashes":{"sha1":")" + sha1 + R"(","sha512":")" + sha512_hex("other") + R"("})",
       "Refused mods/checked.jar: Download failed for " + url + ": SHA-512 mismatch (expected " +
           sha512_hex("other") + ", got " + sha512 + ")"},
      {"another size", R"("fileSize":)" + std::to_string(mod.size() + 1),
       "Refused mods/checked.jar: Download failed for " + url + ": body of " + std::to_string(mod.size()) +
           " bytes, the announced size is " + std::to_string(mod.size() + 1)},
      // A size is a bound, never a licence: announced past the ceiling, nothing is asked for.
      {"a pack's fileSize past the ceiling", R"("fileSize":1000000000000000)", past_ceiling, endless},
      {"a hand-edited file_size past the ceiling", matching, past_ceiling, "",
       [&](std::vector<InstanceResource>& list) {
         list.at(0).file_size = 1'000'000'000'000'000;
         list.at(0).file_url = endless;
       }},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pack = dir.path() / (c.name + ".mrpack");
    {
      auto writer = zip::ZipWriter::create(pack);
      ASSERT_TRUE(writer.ok());
      ASSERT_TRUE(writer->start_entry("modrinth.index.json", zip::EntryOptions{}));
      ASSERT_TRUE(writer->write(R"({"name":"Checked","dependencies":{"minecraft":"1.21.4","forge":"latest"},)"
                                R"("files":[{"path":"mods/checked.jar","downloads":[")" +
                                (c.url.empty() ? url : c.url) + R"("],)" + c.members + "}]}"));
      ASSERT_TRUE(writer->finish());
    }
    const CommandAnswer imported = backend->call(
        "import_mrpack", json::to_compact(json::Value(json::Object{{"filePath", pack.string()}})));
    ASSERT_TRUE(imported.ok) << imported.text;
    auto made = json::from_text<Profile>(imported.text);
    ASSERT_TRUE(made.ok());
    backend->state().profiles.with([&](std::vector<Profile>& profiles) {
      for (Profile& p : profiles) {
        if (p.id == made->id) p.jvm_args = testing::fake_game_boot_argument();
      }
    });
    const fs::path played_in = data() / "instances" / made->id;
    testing::script_fake_game(played_in, 0, "", "");
    if (c.edit) {
      auto list =
          json::from_text<std::vector<InstanceResource>>(testing::read_text(played_in / "resources.json"));
      ASSERT_TRUE(list.ok()) << list.error();
      c.edit(*list);
      testing::write_text(played_in / "resources.json", json::to_pretty(*list));
    }

    const CommandAnswer answer = backend->call("launch_game", R"({"profileId":")" + made->id + R"("})");
    environment.watchers->wait_idle();
    if (c.error.empty()) {
      EXPECT_EQ(answer, (CommandAnswer{true, "null"}));
      EXPECT_EQ(testing::read_text(played_in / "mods" / "checked.jar"), mod);
    } else {
      EXPECT_EQ(answer, (CommandAnswer{false, c.error}));
      EXPECT_THAT(testing::file_tree(played_in / "mods"), ::testing::IsEmpty()) << "nothing of it stored";
      EXPECT_EQ(stage_lines().back(), "mods Installing 1 resources... 0.82");
    }
  }
  EXPECT_EQ(game.server().count("/files/endless.jar"), 0u) << "refused before any request";

  // A list written before sizes and digests were kept: it installs, and stays as it was.
  write_resources(game_dir());
  const std::string before = testing::read_text(game_dir() / "resources.json");
  testing::script_fake_game(game_dir(), 0, "", "");
  ASSERT_EQ(launch(profile.id), (CommandAnswer{true, "null"}));
  environment.watchers->wait_idle();
  EXPECT_EQ(testing::read_text(game_dir() / "mods" / "sodium.jar"), "sodium bytes");
  EXPECT_EQ(testing::read_text(game_dir() / "resources.json"), before);
  EXPECT_EQ(backend->call("get_instance_resources", R"({"profileId":")" + profile.id + R"("})").text,
            json::to_compact(json::from_text<std::vector<InstanceResource>>(before).value()));
}

// Downloads killed part-way (and a mod copy and a native extraction that died) leave temporaries
// beside their files; the next launch removes each when it writes that file, and walks no folder
// at start-up for them.
TEST_F(LaunchTest, TemporariesOfKilledDownloadsAreRemovedByTheNextLaunch) {
  const std::string client_path = game.client_jar_path("1.21.4");
  const std::string library_path = "/libraries/com/example/core/1.0/core-1.0.jar";
  const FakeAsset& asset = game.assets().front();
  const std::string asset_path = "/assets/" + asset.hash.substr(0, 2) + "/" + asset.hash;
  for (const std::string& path : {client_path, library_path, asset_path}) {
    ASSERT_NE(game.content(path), nullptr) << path;
    game.inject(path, fakes::GameFault::stall);
  }
  const std::vector<DownloadItem> killed = {
      {game.url(client_path), (version_dir() / "1.21.4.jar").string(), sha1_hex(*game.content(client_path)),
       game.content(client_path)->size()},
      {game.url(library_path), (libraries() / "com/example/core/1.0/core-1.0.jar").string(),
       sha1_hex(*game.content(library_path)), game.content(library_path)->size()},
      {game.url(asset_path), (data() / "assets/objects" / asset.hash.substr(0, 2) / asset.hash).string(),
       asset.hash, asset.content.size()},
  };
  const auto temporaries = [&] {
    std::vector<std::string> found;
    for (const auto& [path, bytes] : testing::file_tree(data())) {
      if (fs::path(path).filename().string().find(".tmp-") != std::string::npos) found.push_back(path);
    }
    return found;
  };
  // One process per download (one transfer runs on the calling thread alone, which a child of
  // this many-threaded test may do), each killed once all have their temporaries: each stalls
  // after half its bytes.
  std::vector<pid_t> children;
  for (const DownloadItem& item : killed) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      DownloadClient own;
      (void)download_item(own, item);
      _exit(0);
    }
    children.push_back(child);
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (temporaries().size() < killed.size() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  int status = 0;
  for (const pid_t child : children) {
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
  }
  // A copy of the launcher's mod and an extraction of a native that died before their rename.
  for (const fs::path& target :
       {game_dir() / "mods" / "fenroclient-mod.jar", version_dir() / "natives" / "liblwjgl.so"}) {
    fs::create_directories(target.parent_path());
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      auto file = AtomicFileWriter::create(target);
      if (!file || !file->write("half")) _exit(3);
      _exit(0);  // no destructor: the temporary stays, as after a kill
    }
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_EQ(temporaries().size(), killed.size() + 2) << ::testing::PrintToString(temporaries());

  for (const std::string& path : {client_path, library_path, asset_path}) game.clear(path);
  testing::script_fake_game(game_dir(), 0, "", "");
  LogCapture log;
  ASSERT_EQ(launch(profile.id), (CommandAnswer{true, "null"}));
  environment.watchers->wait_idle();
  EXPECT_THAT(temporaries(), ::testing::IsEmpty());
  EXPECT_THAT(log.text(), HasSubstr("left by a write that did not finish"));
  EXPECT_EQ(testing::read_text(version_dir() / "1.21.4.jar"), *game.content(client_path));
  EXPECT_EQ(testing::read_text(game_dir() / "mods" / "fenroclient-mod.jar"), kTestMod);
}

TEST_F(LaunchTest, ClimbingVersionIdFromTheManifestNamesNoFolder) {
  // A manifest that lists the release under an id that climbs out of the versions folder, and a
  // profile (made by hand or imported) that asks for it.
  std::string manifest = *game.content(FakeGameServices::kManifestPath);
  const std::string release = "\"id\": \"1.21.4\"";
  const std::size_t at = manifest.find(release) != std::string::npos ? manifest.find(release)
                                                                     : manifest.find("\"id\":\"1.21.4\"");
  ASSERT_NE(at, std::string::npos) << manifest;
  manifest.replace(at, manifest.find('"', manifest.find("1.21.4", at)) + 1 - at, R"("id":"../../../x")");
  game.server().serve(std::string(FakeGameServices::kManifestPath), manifest);
  profile.mc_version = "../../../x";
  profile.loader_type = LoaderType::forge;  // straight from the version document to the folders

  const CommandAnswer answer = launch(profile.id);
  EXPECT_EQ(answer, (CommandAnswer{false, "Invalid version id: ../../../x"}));
  // Nothing was written outside the data folder, nor a version folder inside it.
  std::set<std::string> outside;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    outside.insert(entry.path().filename().string());
  EXPECT_EQ(outside, (std::set<std::string>{"app", "data", "jvm"}));
  EXPECT_FALSE(fs::exists(data() / "versions"));
  EXPECT_FALSE(fs::exists(data() / "x"));
}

TEST_F(LaunchTest, DetectJavaAnswersThePairsFound) {
  start();
  const std::string java = (dir.path() / "jvm" / "fake-21" / "bin" / "java").string();
  EXPECT_EQ(backend->call("detect_java"), (CommandAnswer{true, R"([[")" + java + R"(","21.0.2"]])"}));
}

TEST_F(LaunchTest, LaunchGameWithoutProfileIdIsRefusedBeforeAnyWork) {
  start();
  EXPECT_EQ(backend->call("launch_game", "{}"),
            (CommandAnswer{false,
                           "invalid args `profileId` for command `launch_game`: command launch_game missing "
                           "required key profileId"}));
  EXPECT_TRUE(recorder.events().empty());
}

}  // namespace
}  // namespace fenro
