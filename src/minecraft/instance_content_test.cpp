// Instance content against a fake Modrinth: which resources are installed and
// where, the launcher's own mod copied from the resource folder, and Fabric
// API with every way its answer can be unusable.

#include "src/minecraft/instance_content.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "src/minecraft/launch_events.h"
#include "src/platform/download.h"
#include "src/platform/log.h"
#include "src/platform/sha1.h"
#include "src/platform/transfer_limits.h"
#include "tests/fakes/fake_server.h"
#include "tests/testing/core/core_testing.h"
#include "tests/testing/minecraft/game_files_testing.h"
#include "tests/testing/minecraft/launch_testing.h"
#include "tests/testing/platform/folder_snapshot_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Spells out the id that kFabricApiProject holds, so the two must change together: with another id
// here, answer_query would answer a path no launch asks for and the counts of it would stay 0.
// Query parameters are not part of it; they are read through param().
constexpr const char* kQueryPath = "/v2/project/P7dR8mSH/version";

// Builds one entry of resources.json. An empty file_name or url becomes JSON null, which is how
// the tests describe an entry lacking it. The arguments are pasted in unescaped, so a quote or
// backslash in one would break the JSON. No size or hash is written, so these entries have nothing
// to be checked against.
std::string resource(const std::string& type, bool enabled, const std::string& file_name,
                     const std::string& url) {
  std::string entry = R"({"slug":"s","title":"t","icon_url":null,"resource_type":")" + type +
                      R"(","enabled":)" + (enabled ? "true" : "false") + R"(,"version_id":null)";
  entry += file_name.empty() ? R"(,"file_name":null)" : R"(,"file_name":")" + file_name + "\"";
  entry += url.empty() ? R"(,"file_url":null)" : R"(,"file_url":")" + url + "\"";
  return entry + "}";
}

// Keeps game() and app() side by side in one scratch folder, with one fake server acting both as
// the Modrinth API and as the host of the files. Whatever a test installs, requests or logs adds
// up over its install() calls, so tests that install repeatedly clear mods() themselves or count
// differences.
class InstanceContentTest : public ::testing::Test {
 protected:
  InstanceContentTest() {
    endpoints.modrinth_api = server.base_url();
    server.serve("/files/fabric-api.jar", "fabric api bytes");
    // The mod lies below "resources" because resource_dir hands out app() and kProductModFile is
    // looked up in that subfolder. The text "v2" lets a test tell this copy from an older one
    // already in the mods folder.
    testing::write_text(app() / "resources" / "fenroclient-mod.jar", "own mod v2");
  }

  fs::path game() const { return dir.path() / "game"; }
  fs::path app() const { return dir.path() / "app"; }
  fs::path mods() const { return game() / "mods"; }

  // Runs one launch's installation with a new client, reading endpoints and resource_dir as they
  // stand at that moment, so a test changes either before calling. The game version set here is
  // the one expected back in the Fabric API query and its log line.
  Status install(bool loader_set_up, LoaderType type = LoaderType::fabric) {
    Profile profile;
    profile.id = "p";
    profile.mc_version = "1.21.4";
    profile.loader_type = type;
    DownloadClient client;
    return install_instance_content(client, endpoints, recorder.sink(), resource_dir, profile, game(),
                                    loader_set_up);
  }

  // The handler runs after this function has returned, so it holds its own copies of body and
  // status. Tests call this again within a loop and count on the latest answer being the one
  // served.
  void answer_query(std::string body, int status = 200) {
    server.on("GET", kQueryPath, [body, status](const httplib::Request&, httplib::Response& response) {
      response.status = status;
      response.set_content(body, "application/json");
    });
  }

  // Flattens each progress event to "stage message progress", for instance "mods Downloading
  // Fabric API... 0.9", so that one ElementsAre checks text, number and order together. It covers
  // every install() since the test began.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& event : recorder.named(kLaunchProgressEvent)) {
      testing::Report r = testing::read_report(event.payload);
      out.push_back(r.stage + " " + r.message + " " + fmt::format("{}", r.progress));
    }
    return out;
  }

  std::vector<std::string> requested_paths() const {
    std::vector<std::string> out;
    for (const auto& request : server.requests()) out.push_back(request.path);
    return out;
  }

  testing::ScratchDir dir;
  fakes::FakeServer server;
  Endpoints endpoints;
  testing::EventRecorder recorder;
  // A member rather than a constant so that a test can swap in a source that fails; install()
  // passes whatever it holds at the time.
  ResourceDirSource resource_dir = [this]() -> Result<fs::path> { return app(); };
  LogCapture log;
};

TEST_F(InstanceContentTest, EnabledResourcesGoToTheirFoldersAndTheRestIsSkipped) {
  server.serve("/files/sodium.jar", "sodium");
  server.serve("/files/bsl.zip", "bsl shaders");
  // Served although nothing should fetch it: an entry wrongly let through would then succeed and
  // appear among the requested paths.
  server.serve("/files/never.jar", "never");
  testing::write_text(mods() / "present.jar", "damaged, kept as it is");
  // Nine entries, eight of them enabled. Five of those are dropped without a request: no URL, no
  // file name, a type without a folder, a name with a separator, and a file already there. That
  // leaves sodium.jar, gone.jar and bsl.zip to be asked for, in list order.
  testing::write_text(game() / "resources.json",
                      "[" + resource("mod", true, "sodium.jar", server.url("/files/sodium.jar")) + "," +
                          resource("mod", true, "no-url.jar", "") + "," +
                          resource("mod", true, "", server.url("/files/never.jar")) + "," +
                          resource("mod", false, "disabled.jar", server.url("/files/never.jar")) + "," +
                          resource("datapack", true, "pack.zip", server.url("/files/never.jar")) + "," +
                          resource("resourcepack", true, "../escape.zip", server.url("/files/never.jar")) +
                          "," + resource("mod", true, "present.jar", server.url("/files/never.jar")) + "," +
                          resource("mod", true, "gone.jar", server.url("/files/gone.jar")) + "," +
                          resource("shader", true, "bsl.zip", server.url("/files/bsl.zip")) + "]");

  ASSERT_TRUE(install(false).ok());
  // Every enabled entry counts, also those skipped; the disabled one does not.
  EXPECT_THAT(messages(), ElementsAre("mods Installing 8 resources... 0.82"));
  EXPECT_THAT(requested_paths(), ElementsAre("/files/sodium.jar", "/files/gone.jar", "/files/bsl.zip"));
  EXPECT_EQ(testing::read_text(mods() / "sodium.jar"), "sodium");
  EXPECT_EQ(testing::read_text(mods() / "present.jar"), "damaged, kept as it is");
  EXPECT_EQ(testing::read_text(game() / "shaderpacks" / "bsl.zip"), "bsl shaders");
  // Nothing is served at this URL, so the download fails; the launch still succeeds and goes on to
  // bsl.zip, the entry after it.
  EXPECT_FALSE(fs::exists(mods() / "gone.jar"));
  EXPECT_FALSE(fs::exists(game() / "escape.zip"));
  // The only resource pack was refused for its name, and a refused entry does not even get its
  // folder created.
  EXPECT_FALSE(fs::exists(game() / "resourcepacks"));
  // Without the loader: neither the launcher's mod nor Fabric API.
  EXPECT_FALSE(fs::exists(mods() / "fenroclient-mod.jar"));
  EXPECT_THAT(log.text(), IsEmpty());
}

// Three lists with nothing to install: no file at all, an entry lacking its required members, and
// only a disabled entry. Each must pass without a progress message, because the message appears
// only when at least one entry is enabled.
TEST_F(InstanceContentTest, MissingOrBrokenResourceListIsSkippedSilently) {
  ASSERT_TRUE(install(false).ok());
  testing::write_text(game() / "resources.json", R"([{"slug":"only a slug"}])");
  ASSERT_TRUE(install(false).ok());
  testing::write_text(game() / "resources.json",
                      "[" + resource("mod", false, "a.jar", "http://x/a.jar") + "]");
  ASSERT_TRUE(install(false).ok());
  EXPECT_THAT(messages(), IsEmpty());
  EXPECT_THAT(requested_paths(), IsEmpty());
  EXPECT_THAT(log.text(), IsEmpty());
}

TEST_F(InstanceContentTest, LaunchersModIsCopiedOverTheOldOneAndFabricApiFetched) {
  testing::write_text(mods() / "fenroclient-mod.jar", "own mod v1");
  // Two versions are listed and only the first has files, so the file must come from the first
  // element. The published sha1 is computed from the served bytes, which lets the download pass
  // its check.
  answer_query(R"([{"files":[{"filename":"fabric-api-0.110.0.jar","url":")" +
               server.url("/files/fabric-api.jar") + R"(","primary":true,"hashes":{"sha1":")" +
               sha1_hex("fabric api bytes") + R"("}}]},{"files":[]}])");
  ASSERT_TRUE(install(true).ok());
  EXPECT_THAT(messages(),
              ElementsAre("mods Installing FenroClient... 0.88", "mods Downloading Fabric API... 0.9"));
  EXPECT_EQ(testing::read_text(mods() / "fenroclient-mod.jar"), "own mod v2");
  EXPECT_EQ(testing::read_text(mods() / "fabric-api-0.110.0.jar"), "fabric api bytes");
  EXPECT_THAT(log.text(), HasSubstr("[info] [launch] [Launch] FenroClient mod installed to " +
                                    (mods() / "fenroclient-mod.jar").string()));
  EXPECT_THAT(log.text(), HasSubstr("[info] [launch] [Launch] Downloading Fabric API for MC 1.21.4..."));
  EXPECT_THAT(log.text(), HasSubstr("[info] [launch] [Launch] Fabric API installed: fabric-api-0.110.0.jar"));
  const auto query = server.requests_to(kQueryPath);
  ASSERT_EQ(query.size(), 1u);
  // Both parameters are JSON arrays written as text, not bare values: 1.21.4 is sent as
  // ["1.21.4"].
  EXPECT_EQ(query[0].param("game_versions"), R"(["1.21.4"])");
  EXPECT_EQ(query[0].param("loaders"), R"(["fabric"])");
  EXPECT_EQ(query[0].header("User-Agent"), "FenroClient/0.1.0");
}

// The launcher's mod and the resources are written into the mods folder itself: a link at the
// mod's name that leads out is replaced, never written through, and nothing of the player's folder
// it leads to changes.  The folder's own path may be a link the player made: everything lands there.
TEST_F(InstanceContentTest, LinksInTheModsFolderNeverLeadAWriteOutside) {
  server.serve("/files/sodium.jar", "sodium");
  answer_query(R"([{"files":[{"filename":"fabric-api-0.110.0.jar","url":")" +
               server.url("/files/fabric-api.jar") + R"(","primary":true}]}])");
  const fs::path outside = dir.path() / "the player's folder";
  struct Case {
    std::string name;
    fs::path link;  // leading to `to`
    fs::path to;
    std::vector<std::string> added;  // to `outside`
  };
  // In the first case the link is swapped for a real file, so nothing may appear outside. In the
  // second the whole mods folder is the link, so all three installed files are expected in the
  // player's folder.
  const std::vector<Case> cases = {
      {"the mod's name", mods() / "fenroclient-mod.jar", outside / "own-build.jar", {}},
      {"the mods folder itself",
       mods(),
       outside,
       {"fenroclient-mod.jar", "fabric-api-0.110.0.jar", "sodium.jar"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh start: the second puts a link at mods() itself, and create_symlink
    // fails when that name exists. remove_all deletes a link, not what it leads to, so the outside
    // folder is cleared separately.
    fs::remove_all(game());
    fs::remove_all(outside);
    testing::write_text(outside / "own-build.jar", "the player's build of the mod");
    testing::write_text(outside / "notes.txt", "the player's notes");
    testing::write_text(game() / "resources.json",
                        "[" + resource("mod", true, "sodium.jar", server.url("/files/sodium.jar")) + "]");
    const std::map<std::string, testing::Seen> before = testing::snapshot(outside);
    // Creates only the parent, mods() for the first case and game() for the second, leaving the
    // link's own name free.
    fs::create_directories(c.link.parent_path());
    fs::create_symlink(c.to, c.link);

    ASSERT_TRUE(install(true).ok());
    EXPECT_EQ(testing::read_text(mods() / "fenroclient-mod.jar"), "own mod v2");
    EXPECT_EQ(testing::read_text(mods() / "sodium.jar"), "sodium");
    EXPECT_EQ(testing::read_text(mods() / "fabric-api-0.110.0.jar"), "fabric api bytes");
    // symlink_status looks at the name without following it, so a link left at the mod's name
    // fails here even if reading through it gives the right bytes.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(mods() / "fenroclient-mod.jar")) ||
                fs::is_symlink(mods()));
    // Once the expected additions are taken out, the rest must equal the earlier snapshot, so
    // own-build.jar and notes.txt may not have changed.
    std::map<std::string, testing::Seen> after = testing::snapshot(outside);
    for (const std::string& name : c.added) {
      EXPECT_TRUE(after.count(name) == 1) << name;
      after.erase(name);
    }
    EXPECT_EQ(after, before) << "written, replaced or added through the link";
  }
}

TEST_F(InstanceContentTest, FabricApiPresenceIsByNamePrefixCaseSensitive) {
  for (const char* present : {"fabric-api-0.1.0+1.16.5.jar", "fabric-api"}) {
    // Clears the previous name, which would otherwise satisfy the prefix check by itself.
    fs::remove_all(mods());
    testing::write_text(mods() / present, "an old one");
    ASSERT_TRUE(install(true).ok());
    EXPECT_EQ(server.count(kQueryPath), 0u) << present;
  }
  fs::remove_all(mods());
  fs::create_directories(mods() / "fabric-api-folder");
  ASSERT_TRUE(install(true).ok());
  EXPECT_EQ(server.count(kQueryPath), 0u) << "a folder counts as well";
  EXPECT_THAT(log.text(), HasSubstr("[Launch] Fabric API already present in mods folder"));
  // The messages cover all three installs so far, so this rules out a download report in each of
  // them.
  EXPECT_THAT(messages(), Not(::testing::Contains("mods Downloading Fabric API... 0.9")));

  fs::remove_all(mods());
  testing::write_text(mods() / "Fabric-API.jar", "capitals do not count");
  answer_query("[]");
  ASSERT_TRUE(install(true).ok());
  // The earlier installs sent no query, so this single one belongs to the capitalised name.
  EXPECT_EQ(server.count(kQueryPath), 1u);
}

TEST_F(InstanceContentTest, FileChoiceFallsBackToTheFirstFileAndAPlainName) {
  struct Case {
    std::string files;
    std::string saved_as;
  };
  const std::string url = server.url("/files/fabric-api.jar");
  // The first case has no primary file, so the first in the list is taken. The others lack a
  // usable name (absent, leading out of the folder, a number) and are saved as fabric-api.jar. In
  // the last, primary is the string "true", not the boolean, so that file is reached through the
  // fallback too.
  for (const Case& c : std::vector<Case>{
           {R"([{"filename":"first.jar","url":")" + url +
                R"(","primary":false},{"filename":"second.jar","url":"x"}])",
            "first.jar"},
           {R"([{"url":")" + url + R"(","primary":true}])", "fabric-api.jar"},
           {R"([{"filename":"../../outside.jar","url":")" + url + R"(","primary":true}])", "fabric-api.jar"},
           {R"([{"filename":7,"url":")" + url + R"(","primary":"true"}])", "fabric-api.jar"},
       }) {
    // A fabric-api.jar saved by the case before would count as already present, and the next
    // answer would never be queried.
    fs::remove_all(mods());
    answer_query(R"([{"files":)" + c.files + "}]");
    ASSERT_TRUE(install(true).ok());
    EXPECT_EQ(testing::read_text(mods() / c.saved_as), "fabric api bytes") << c.files;
  }
  // From game/mods, "../../outside.jar" climbs two levels and would land directly in the scratch
  // folder.
  EXPECT_FALSE(fs::exists(dir.path() / "outside.jar"));
}

// An answer that arrives but offers no file to fetch is no reason to warn, whatever its status or
// shape. Nothing is saved in any round, so no round hides the query of the next.
TEST_F(InstanceContentTest, UnusableAnswersEndQuietly) {
  for (const auto& [body, status] : std::vector<std::pair<std::string, int>>{
           {"[]", 200},
           {R"({"error":"not_found"})", 404},
           {"<html>oops</html>", 500},
           {R"([{"files":[]}])", 200},
           {R"([{"id":"no files"}])", 200},
           {R"([{"files":[{"filename":"a.jar","primary":true}]}])", 200},
           {R"([{"files":[{"filename":"a.jar","url":"","primary":true}]}])", 200},
       }) {
    answer_query(body, status);
    ASSERT_TRUE(install(true).ok()) << body;
  }
  EXPECT_THAT(log.text(), Not(HasSubstr("[warning]")));
  EXPECT_FALSE(fs::exists(mods() / "a.jar"));
  EXPECT_FALSE(fs::exists(mods() / "fabric-api.jar"));
}

TEST_F(InstanceContentTest, FabricApiThatIsNotTheFileModrinthDescribesIsNotKept) {
  server.endless_body("/files/endless.jar", 200);
  struct Case {
    std::string name;
    std::string path;
    std::string members;  // what Modrinth publishes about the file
    std::string cause;    // after "Download failed for {url}: "
    std::size_t requests;
  };
  // The wrong hash shows only after the bytes have arrived, hence one request. The announced size
  // is refused beforehand, hence none.
  const std::vector<Case> cases = {
      {"another sha1", "/files/fabric-api.jar", R"("hashes":{"sha1":")" + sha1_hex("other bytes") + R"("})",
       "SHA-1 mismatch (expected " + sha1_hex("other bytes") + ", got " + sha1_hex("fabric api bytes") + ")",
       1},
      // A size is a bound, never a licence: the endless body is never asked for.
      {"a size past the ceiling", "/files/endless.jar", R"("size":1000000000000000)",
       "the announced size of 1000000000000000 bytes is more than the limit of " +
           std::to_string(kMaxUnannouncedDownloadBytes) + " bytes for a download",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A capture for each case keeps the warning of one from satisfying the check of the next.
    LogCapture own_log;
    const std::size_t before = server.count(c.path);
    answer_query(R"([{"files":[{"filename":"fabric-api-1.jar","url":")" + server.url(c.path) +
                 R"(","primary":true,)" + c.members + "}]}]");
    ASSERT_TRUE(install(true).ok());
    // A rejected file left under this name would match the "fabric-api" prefix, and later launches
    // would take it as present instead of fetching again.
    EXPECT_FALSE(fs::exists(mods() / "fabric-api-1.jar"));
    EXPECT_THAT(testing::file_tree(mods()), ElementsAre(::testing::Key("fenroclient-mod.jar")))
        << "no temporary either";
    EXPECT_THAT(own_log.text(),
                HasSubstr("[warning] [launch] [Launch] Failed to download Fabric API: Download failed for " +
                          server.url(c.path) + ": " + c.cause + "\n"));
    EXPECT_EQ(server.count(c.path) - before, c.requests);
  }
}

TEST_F(InstanceContentTest, UnreachableModrinthOnlyWarns) {
  // Nothing is expected to listen on port 1 of this machine, so the connection itself fails.
  // Unlike an unusable answer, that is logged as a warning, and the launch still succeeds.
  endpoints.modrinth_api = "http://127.0.0.1:1";
  ASSERT_TRUE(install(true).ok());
  EXPECT_THAT(log.text(),
              HasSubstr("[warning] [launch] [Launch] Failed to query Modrinth for Fabric API: "
                        "error sending request for url (http://127.0.0.1:1/v2/project/P7dR8mSH/"));
}

TEST_F(InstanceContentTest, LaunchersModMissingOrUncopyable) {
  fs::remove(app() / "resources" / "fenroclient-mod.jar");
  answer_query("[]");
  ASSERT_TRUE(install(true).ok());
  EXPECT_FALSE(fs::exists(mods() / "fenroclient-mod.jar"));
  // A missing mod file is passed over without any log line; only a copy that fails, as below,
  // gives a warning.
  EXPECT_THAT(log.text(), Not(HasSubstr("FenroClient mod")));

  testing::write_text(app() / "resources" / "fenroclient-mod.jar", "own mod v2");
  // A folder with content occupies the mod's name, so no file can be put there.
  fs::create_directories(mods() / "fenroclient-mod.jar" / "a folder in the way");
  ASSERT_TRUE(install(true).ok());
  EXPECT_THAT(log.text(), HasSubstr("[warning] [launch] [Launch] Failed to install FenroClient mod: "));
  EXPECT_EQ(server.count(kQueryPath), 2u) << "Fabric API still follows";
}

TEST_F(InstanceContentTest, ResourceFolderThatCannotBeToldEndsTheLaunch) {
  resource_dir = []() -> Result<fs::path> { return err("no resource folder for this window"); };
  Status st = install(true);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "no resource folder for this window");
  // The progress message goes out before the resource folder is asked for, so it is seen even
  // though the launch ends there, ahead of any Fabric API query.
  EXPECT_THAT(messages(), ElementsAre("mods Installing FenroClient... 0.88"));
  EXPECT_EQ(server.count(kQueryPath), 0u);
  // Profiles without the loader never ask for it.
  EXPECT_TRUE(install(false).ok());
}

TEST(PlainFileName, RefusesAnythingThatNamesAnotherPlace) {
  EXPECT_TRUE(is_plain_file_name("sodium-0.6.jar"));
  // Only the exact names "." and ".." are refused; leading dots in a longer name are fine.
  EXPECT_TRUE(is_plain_file_name("..jar"));
  for (const char* bad : {"", ".", "..", "a/b.jar", "..\\b.jar", "/abs.jar"}) {
    EXPECT_FALSE(is_plain_file_name(bad)) << bad;
  }
  // The length is given because a plain literal would end at the NUL and test just "a", which is
  // an acceptable name.
  EXPECT_FALSE(is_plain_file_name(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace fenro
