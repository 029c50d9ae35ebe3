// Version and Fabric metadata: the two page commands, the launch's look-up of a
// game version, the choice of a Fabric loader and the merge, and every error
// text they can end with.

#include "src/minecraft/versions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/result_macros.h"
#include "src/minecraft/version_commands.h"
#include "src/modloaders/fabric.h"
#include "src/platform/download.h"
#include "src/platform/sha1.h"
#include "tests/fakes/fake_game_services.h"
#include "tests/testing/core/core_testing.h"

namespace fenro {
namespace {

using fakes::FakeGameServices;
using fakes::GameFault;
using ::testing::StartsWith;

// A loader_version of nullopt leaves the choice to choose_fabric_loader, while a given string,
// even an empty one, counts as the profile's own choice.
Profile profile_of(std::string mc_version, std::optional<std::string> loader_version) {
  Profile profile;
  profile.id = "p1";
  profile.mc_version = std::move(mc_version);
  profile.loader_type = LoaderType::fabric;
  profile.loader_version = std::move(loader_version);
  return profile;
}

// Runs the commands by name through a real Backend whose endpoints are those of the fake, so
// argument reading, fetching and the JSON answer are tested together.
class VersionCommandsTest : public testing::CoreFixture {
 protected:
  void SetUp() override {
    BackendOptions options = testing::test_backend_options(dir.path() / "data", store);
    options.endpoints = fake.endpoints();
    options.registrars.push_back(register_version_commands);
    // Built last, since the options are moved into the backend and must be complete by then.
    backend = std::make_unique<Backend>(std::move(options));
  }

  FakeGameServices fake;
};

// Compares the whole answer as one text, so the order of the entries and the order of the keys
// inside each entry both matter.
TEST_F(VersionCommandsTest, FetchVersionsAnswersEveryManifestEntryInOrderWithSevenKeys) {
  // Takes the address and the checksum from what the fake serves, so the expected text follows
  // when the fake's document changes.
  auto entry = [&](std::string_view id, std::string_view type) {
    const std::string path = fake.version_json_path(id);
    return R"({"id":")" + std::string(id) + R"(","type":")" + std::string(type) + R"(","url":")" +
           fake.url(path) +
           R"(","time":"2024-12-03T10:24:48+00:00","releaseTime":"2024-12-03T10:12:57+00:00","sha1":")" +
           sha1_hex(*fake.content(path)) + R"(","complianceLevel":1})";
  };
  // This entry has no compliance level: the key stays in the answer with the value null instead of
  // being left out.
  const std::string old_beta =
      R"({"id":"b1.7.3","type":"old_beta","url":")" + fake.url("/v1/packages/missing/b1.7.3.json") +
      R"(","time":"2010-09-18T00:00:00+00:00","releaseTime":"2010-09-18T00:00:00+00:00",)"
      R"("sha1":"0000000000000000000000000000000000000000","complianceLevel":null})";
  EXPECT_EQ(call("fetch_versions"), ok("[" + entry("24w14a", "snapshot") + "," + entry("1.21.4", "release") +
                                       "," + entry("1.8.9", "release") + "," + old_beta + "]"));
  EXPECT_EQ(fake.server().count(FakeGameServices::kManifestPath), 1u);
}

TEST_F(VersionCommandsTest, FetchFabricVersionsAnswersTheListWithOnlyTheLoaderKey) {
  EXPECT_EQ(
      call("fetch_fabric_versions", R"({"mcVersion":"1.21.4"})"),
      ok(R"([{"loader":{"separator":".","build":10,"maven":"net.fabricmc:fabric-loader:0.16.10","version":"0.16.10","stable":false}},)"
         R"({"loader":{"separator":".","build":9,"maven":"net.fabricmc:fabric-loader:0.16.9","version":"0.16.9","stable":true}},)"
         R"({"loader":{"separator":".","build":8,"maven":"net.fabricmc:fabric-loader:0.16.8","version":"0.16.8","stable":true}}])"));
  // A game version the service knows but has no loaders for gives an empty list, not an error; the
  // unknown 1.99 in the next test gives one.
  EXPECT_EQ(call("fetch_fabric_versions", R"({"mcVersion":"24w14a"})"), ok("[]"));
}

TEST_F(VersionCommandsTest, CommandErrorsReachThePageUnchanged) {
  // An error page is still an answer, so the fetch itself succeeds and the failure is reported as
  // one of parsing.
  fake.inject(std::string(FakeGameServices::kManifestPath), GameFault::server_error);
  EXPECT_EQ(call("fetch_versions"), fail("Failed to parse version manifest: error decoding response body"));
  // A game version the Fabric service does not know: its 404 page is no list.
  EXPECT_EQ(call("fetch_fabric_versions", R"({"mcVersion":"1.99"})"),
            fail("Failed to parse Fabric versions: error decoding response body"));

  // The calls above have left requests in the log; it is cleared so that the last check sees only
  // what the call without arguments sends.
  fake.server().clear_log();
  const CommandAnswer missing = call("fetch_fabric_versions", "{}");
  EXPECT_FALSE(missing.ok);
  // Only the start is fixed here, as the reader's own reason follows the colon.
  EXPECT_THAT(missing.text, StartsWith("invalid args `mcVersion` for command `fetch_fabric_versions`: "));
  EXPECT_TRUE(fake.server().requests().empty());
}

TEST(FabricPathsTest, VersionsArePercentEncodedInThePath) {
  EXPECT_EQ(fabric_loader_list_path("1.21.4"), "/v2/versions/loader/1.21.4");
  EXPECT_EQ(fabric_loader_list_path("1.14 Pre-Release 5"), "/v2/versions/loader/1.14%20Pre-Release%205");
  EXPECT_EQ(fabric_profile_path("1.21.4", "0.14.0+build.1"),
            "/v2/versions/loader/1.21.4/0.14.0%2Bbuild.1/profile/json");
  // Separators inside a version are encoded as well, so each version stays one segment of the
  // path: "../.." becomes "..%2F.." and "a/b?c#d" becomes "a%2Fb%3Fc%23d".
  EXPECT_EQ(fabric_profile_path("../..", "a/b?c#d"),
            "/v2/versions/loader/..%2F../a%2Fb%3Fc%23d/profile/json");
}

// Calls the metadata functions directly, without a backend. Members are initialized in the order
// they are declared, so fake has to stand before endpoints, which is read from it.
class MetadataTest : public ::testing::Test {
 protected:
  FakeGameServices fake;
  Endpoints endpoints = fake.endpoints();
};

TEST_F(MetadataTest, AGameVersionIsLookedUpByItsExactIdAndItsDocumentRead) {
  auto version = fetch_game_version(endpoints, "1.21.4");
  ASSERT_TRUE(version.ok()) << version.error();
  EXPECT_EQ(version->id, "1.21.4");
  EXPECT_EQ(version->main_class, FakeGameServices::kGameMainClass);
  EXPECT_EQ(version->asset_index.id, "19");
  EXPECT_EQ(version->downloads.client.url, fake.url(fake.client_jar_path("1.21.4")));

  // The trailing blank makes this a different id. It is kept in the message, which is why two
  // blanks stand before "not found".
  auto missing = fetch_game_version(endpoints, "1.21.4 ");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Version 1.21.4  not found");
  // The one request counted is that of the successful look-up above.
  EXPECT_EQ(fake.server().count(fake.version_json_path("1.21.4")), 1u)
      << "no document asked for a missing version";
}

TEST_F(MetadataTest, TheLoaderChoiceTakesTheProfilesVersionElseTheFirstStableElseTheFirst) {
  auto listed = choose_fabric_loader(profile_of("1.21.4", std::nullopt), endpoints);
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(*listed, FakeGameServices::kStableLoader) << "the unstable first entry is passed over";

  // A given version is taken as it stands, even when it is empty or unknown; such a value fails
  // only later, when its profile is fetched.
  for (const std::string given : {"0.16.8", "", "no-such-loader"}) {
    fake.server().clear_log();
    auto chosen = choose_fabric_loader(profile_of("1.21.4", given), endpoints);
    ASSERT_TRUE(chosen.ok());
    EXPECT_EQ(*chosen, given);
    EXPECT_TRUE(fake.server().requests().empty()) << "no loader list is asked for";
  }

  const std::string list_path = FakeGameServices::fabric_list_path("1.21.4");
  // Makes a list entry in which only the version and the stable flag vary, the two values the
  // choice is tested on.
  auto loader = [](std::string_view version, bool stable) {
    return R"({"loader":{"separator":".","build":1,"maven":"m","version":")" + std::string(version) +
           R"(","stable":)" + (stable ? "true" : "false") + "}}";
  };
  // With no stable entry the first one wins, so "a" is chosen; in the next list "b" and "c" are
  // both stable and the earlier one, "b", is chosen.
  fake.server().serve(list_path, "[" + loader("a", false) + "," + loader("b", false) + "]");
  EXPECT_EQ(choose_fabric_loader(profile_of("1.21.4", std::nullopt), endpoints).value(), "a");
  fake.server().serve(list_path,
                      "[" + loader("a", false) + "," + loader("b", true) + "," + loader("c", true) + "]");
  EXPECT_EQ(choose_fabric_loader(profile_of("1.21.4", std::nullopt), endpoints).value(), "b");
}

TEST_F(MetadataTest, TheMergeReplacesTheMainClassAndAppendsTheLoaderLibraries) {
  auto version = fetch_game_version(endpoints, "1.21.4");
  ASSERT_TRUE(version.ok());
  // The merge changes the version in place, so a copy of the game's own document is kept to
  // compare with.
  const VersionJson game = *version;
  auto fabric = fetch_fabric_profile(endpoints, "1.21.4", "0.16.9");
  ASSERT_TRUE(fabric.ok()) << fabric.error();

  merge_fabric_profile(*version, *fabric);
  EXPECT_EQ(version->main_class, FakeGameServices::kFabricMainClass);
  ASSERT_EQ(version->libraries.size(), game.libraries.size() + 4);
  // The game's libraries must stay in front and in their old order; the loader's four come after
  // them.
  EXPECT_TRUE(std::equal(game.libraries.begin(), game.libraries.end(), version->libraries.begin()));
  const std::string maven = fake.url("/maven/");
  const std::vector<Library> appended(version->libraries.begin() + game.libraries.size(),
                                      version->libraries.end());
  // The first three libraries carry the address of their Maven repository. The last one has none,
  // and the merge must leave it without one.
  EXPECT_EQ(
      appended,
      (std::vector<Library>{
          {"net.fabricmc:sponge-mixin:0.15.4+mixin.0.8.7", std::nullopt, std::nullopt, std::nullopt, maven},
          {"net.fabricmc:intermediary:1.21.4", std::nullopt, std::nullopt, std::nullopt, maven},
          {"net.fabricmc:fabric-loader:0.16.9", std::nullopt, std::nullopt, std::nullopt, maven},
          {"com.example:fabric-extra:1.0", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      }));
  // Everything but the main class and the library list stays the game's.
  VersionJson rest = *version;
  // Putting the two merged fields back must give the game's document again, which shows that
  // nothing else was touched.
  rest.main_class = game.main_class;
  rest.libraries = game.libraries;
  EXPECT_EQ(rest, game);
}

// Every error text of the version and Fabric metadata, each from its own broken answer.
struct MetadataFailure {
  std::string name;
  std::function<std::string(const FakeGameServices&)> broken_path;  // "" for none
  // Not used when broken_path gives "", so such rows may name any fault.
  GameFault fault;
  // The action that has to fail; it gets the endpoints of the fixture's fake.
  std::function<Status(const Endpoints&)> run;
  // The whole text, or (for a transport failure) its start, up to the client's own cause.
  std::function<std::string(const FakeGameServices&)> expected;
  // Set for causes worded by the HTTP client, where only the start of the text can be fixed. Rows
  // that expect a whole text leave it out.
  bool transport = false;
};

// The case's name in ctest's list and in failure messages (instead of a byte dump).
void PrintTo(const MetadataFailure& c, std::ostream* os) { *os << c.name; }

// Follows the metadata steps of a launch in order: the game version first, then the Fabric set-up.
// The version is dropped at the end, since only the Status is of interest.
Status launch_metadata(const Endpoints& endpoints, const Profile& profile) {
  ASSIGN_OR_RETURN(auto version, fetch_game_version(endpoints, profile.mc_version));
  return set_up_fabric(endpoints, profile, version);
}

std::string manifest_path(const FakeGameServices&) { return std::string(FakeGameServices::kManifestPath); }
std::string release_json_path(const FakeGameServices& fake) { return fake.version_json_path("1.21.4"); }
std::string loader_list_path(const FakeGameServices&) { return FakeGameServices::fabric_list_path("1.21.4"); }
// The rows that break this path give no loader, so the choice falls on the stable one and its
// profile is the document asked for.
std::string stable_profile_path(const FakeGameServices&) {
  return FakeGameServices::fabric_profile_path("1.21.4", FakeGameServices::kStableLoader);
}
std::string no_path(const FakeGameServices&) { return ""; }
// Builds the expected text only when the test runs: the rows are made before a fixture exists, and
// the address of its fake is not known until then. The result ends in "): ", just before the
// client's cause.
std::function<std::string(const FakeGameServices&)> transport_failure(
    std::string prefix, std::string (*path)(const FakeGameServices&)) {
  return [prefix, path](const FakeGameServices& fake) {
    return prefix + ": error sending request for url (" + fake.url(path(fake)) + "): ";
  };
}
std::function<std::string(const FakeGameServices&)> text(std::string whole) {
  return [whole](const FakeGameServices&) { return whole; };
}
// The arguments are captured by copy, because the returned function is called long after this one
// has ended. Without a loader the profile holds nullopt, so the loader list is fetched.
std::function<Status(const Endpoints&)> launch(std::string mc_version,
                                               std::optional<std::string> loader = {}) {
  return
      [=](const Endpoints& endpoints) { return launch_metadata(endpoints, profile_of(mc_version, loader)); };
}

// MetadataTest is already a test class, so only the parameter interface is added; deriving from
// TestWithParam as well would bring in a second Test base.
class MetadataFailureTest : public MetadataTest, public ::testing::WithParamInterface<MetadataFailure> {};

TEST_P(MetadataFailureTest, EndsWithItsOwnText) {
  const MetadataFailure& failure = GetParam();
  const std::string path = failure.broken_path(fake);
  // The fault has to be in place before the run, as the run sends its requests at once.
  if (!path.empty()) fake.inject(path, failure.fault);
  Status status = failure.run(endpoints);
  ASSERT_FALSE(status.ok());
  if (failure.transport) {
    EXPECT_THAT(status.error(), StartsWith(failure.expected(fake)));
    // StartsWith would also accept the bare prefix, so the length shows that a cause really
    // follows.
    EXPECT_GT(status.error().size(), failure.expected(fake).size()) << "the client's cause follows";
  } else {
    EXPECT_EQ(status.error(), failure.expected(fake));
  }
}

// The rows follow the order of a launch: manifest, version document, loader list, loader profile.
// For a row to reach its own step the earlier ones must succeed, so one path at most is broken.
// "NoLoaders" needs no fault, since the list for 24w14a is empty; the last two rows give a loader,
// which skips the list and fails at the profile. The names must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, MetadataFailureTest,
    ::testing::Values(
        MetadataFailure{"ManifestCutShort", manifest_path, GameFault::disconnect, launch("1.21.4"),
                        transport_failure("Failed to fetch version manifest", manifest_path), true},
        MetadataFailure{"ManifestErrorPage", manifest_path, GameFault::server_error, launch("1.21.4"),
                        text("Failed to parse version manifest: error decoding response body")},
        MetadataFailure{"VersionNotInManifest", no_path, GameFault::not_found, launch("1.99"),
                        text("Version 1.99 not found")},
        MetadataFailure{"VersionJsonCutShort", release_json_path, GameFault::disconnect, launch("1.21.4"),
                        transport_failure("Failed to fetch version json", release_json_path), true},
        MetadataFailure{"VersionJsonWrongBytes", release_json_path, GameFault::wrong_bytes, launch("1.21.4"),
                        text("Failed to parse version json: error decoding response body")},
        MetadataFailure{"VersionJsonMissing", release_json_path, GameFault::not_found, launch("1.21.4"),
                        text("Failed to parse version json: error decoding response body")},
        MetadataFailure{"LoaderListCutShort", loader_list_path, GameFault::disconnect, launch("1.21.4"),
                        transport_failure("Failed to fetch Fabric versions", loader_list_path), true},
        MetadataFailure{"LoaderListErrorPage", loader_list_path, GameFault::server_error, launch("1.21.4"),
                        text("Failed to parse Fabric versions: error decoding response body")},
        MetadataFailure{"NoLoaders", no_path, GameFault::not_found, launch("24w14a"),
                        text("No Fabric loader versions available")},
        MetadataFailure{"LoaderProfileCutShort", stable_profile_path, GameFault::disconnect, launch("1.21.4"),
                        transport_failure("Failed to fetch Fabric version json", stable_profile_path), true},
        MetadataFailure{"LoaderProfileErrorPage", stable_profile_path, GameFault::server_error,
                        launch("1.21.4"),
                        text("Failed to parse Fabric version json: error decoding response body")},
        MetadataFailure{"UnknownLoaderOfTheProfile", no_path, GameFault::not_found, launch("1.21.4", "9.9.9"),
                        text("Failed to parse Fabric version json: error decoding response body")},
        MetadataFailure{"EmptyLoaderOfTheProfile", no_path, GameFault::not_found, launch("1.21.4", ""),
                        text("Failed to parse Fabric version json: error decoding response body")}),
    [](const auto& info) { return info.param.name; });

TEST_F(MetadataTest, AServiceThatIsNotThereFailsTheFetch) {
  Endpoints gone = endpoints;
  {
    // The server ends with this block, so its address is copied out before that and nobody listens
    // there when the fetches run.
    fakes::FakeServer closed;  // a port that was free a moment ago and is closed again
    gone.version_manifest = closed.base_url();
    gone.fabric_meta = closed.base_url();
  }
  auto manifest = fetch_version_manifest(gone);
  ASSERT_FALSE(manifest.ok());
  EXPECT_THAT(manifest.error(),
              StartsWith("Failed to fetch version manifest: error sending request for url (" +
                         gone.version_manifest + "/mc/game/version_manifest_v2.json): "));
  // The cause here is a failed connection, so the text is the one for fetching, unlike the error
  // pages above, which fail in parsing.
  auto loaders = fetch_fabric_loader_versions(gone, "1.21.4");
  ASSERT_FALSE(loaders.ok());
  EXPECT_THAT(loaders.error(),
              StartsWith("Failed to fetch Fabric versions: error sending request for url ("));
}

}  // namespace
}  // namespace fenro
