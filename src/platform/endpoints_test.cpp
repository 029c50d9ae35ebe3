/*
 * Checks the compiled-in addresses, the parsing of overrides and the loading through the
 * environment variable. The first tests call endpoints_from_json on literal text and touch no
 * files. The fixture-based ones write files into a scratch folder, point FENROCLIENT_ENDPOINTS at
 * them and go through load_endpoints, so they change state shared by the whole process, which the
 * fixture puts back.
 */
#include "src/platform/endpoints.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "src/platform/log.h"
#include "tests/testing/model/scratch_dir_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(EndpointsTest, DefaultsAreThePublicServices) {
  const Endpoints e;
  // Spells the addresses out again instead of reading them from the record, so an accidental edit
  // of a default fails here.
  const std::pair<const std::string*, std::string_view> table[] = {
      {&e.identity, "https://login.microsoftonline.com"},
      {&e.xbox_user_auth, "https://user.auth.xboxlive.com"},
      {&e.xbox_live_site_name, "user.auth.xboxlive.com"},
      {&e.xbox_live_relying_party, "http://auth.xboxlive.com"},
      {&e.xsts, "https://xsts.auth.xboxlive.com"},
      {&e.game_services, "https://api.minecraftservices.com"},
      {&e.game_services_relying_party, "rp://api.minecraftservices.com/"},
      {&e.xbox_web_site_host, "xbox.com"},
      {&e.version_manifest, "https://piston-meta.mojang.com"},
      {&e.libraries, "https://libraries.minecraft.net/"},
      {&e.assets, "https://resources.download.minecraft.net/"},
      {&e.fabric_meta, "https://meta.fabricmc.net"},
      {&e.modrinth_api, "https://api.modrinth.com"},
      {&e.modrinth_file_host, "cdn.modrinth.com"},
      {&e.avatar, "https://crafatar.com"},
      {&e.fonts, "https://fonts.googleapis.com"},
      {&e.font_files, "https://fonts.gstatic.com"},
      {&e.update_server, "https://updates.fenroclient.invalid"},
  };
  for (const auto& [field, expected] : table) EXPECT_EQ(*field, expected);
}

TEST(EndpointsTest, AFileOverridesOnlyTheKeysItNames) {
  auto e = endpoints_from_json(
      R"({"identity": "http://127.0.0.1:1", "libraries": "http://127.0.0.1:2/libs/", "update_server": ""})");
  ASSERT_TRUE(e.ok()) << e.error();
  EXPECT_EQ(e->identity, "http://127.0.0.1:1");
  EXPECT_EQ(e->libraries, "http://127.0.0.1:2/libs/");
  EXPECT_EQ(e->update_server, "");
  // Keys the text leaves out must still equal a freshly built record.
  EXPECT_EQ(e->xsts, Endpoints{}.xsts);
  EXPECT_EQ(e->assets, Endpoints{}.assets);

  // An object with no members is valid: the loop over members runs zero times and the base comes
  // back unchanged.
  auto empty = endpoints_from_json("{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->fabric_meta, Endpoints{}.fabric_meta);
}

// Each case stops at a different check, in order: the parser, the object test, the value's type,
// the key lookup. Only a part of the message is compared, so the rest of the wording may change.
TEST(EndpointsTest, MalformedFilesAreRefusedWithTheReason) {
  struct Case {
    std::string text;
    std::string reason;
  };
  for (const Case& c : {Case{R"({"identity": )", "at line 1 column"}, Case{"[]", "one JSON object"},
                        Case{R"({"xsts": 5})", "\"xsts\" must be a text"},
                        Case{R"({"identiy": "http://x"})", "unknown key \"identiy\""}}) {
    auto e = endpoints_from_json(c.text);
    ASSERT_FALSE(e.ok()) << c.text;
    EXPECT_THAT(e.error(), HasSubstr(c.reason));
  }
}

// Remembers the variable before a test and restores it afterwards, so a value set by whoever runs
// the tests survives. The optional keeps "was unset" apart from "was set to an empty text", as the
// two are restored differently.
class EndpointsFileTest : public ::testing::Test {
 protected:
  EndpointsFileTest() {
    if (const char* old = std::getenv("FENROCLIENT_ENDPOINTS")) saved = old;
  }
  ~EndpointsFileTest() override {
    if (saved) {
      ::setenv("FENROCLIENT_ENDPOINTS", saved->c_str(), 1);
    } else {
      ::unsetenv("FENROCLIENT_ENDPOINTS");
    }
  }
  fs::path write(const std::string& name, const std::string& text) {
    fs::path path = dir / name;
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the path is returned.
    std::ofstream(path) << text;
    return path;
  }

  testing::ScratchDir scratch{"fenro-endpoints"};
  // Must stay declared after `scratch`, since members are initialised in declaration order and
  // this one reads it.
  const fs::path dir = scratch.path();
  std::optional<std::string> saved;
};

TEST_F(EndpointsFileTest, TheEnvironmentNamesTheFile) {
  ::unsetenv("FENROCLIENT_ENDPOINTS");
  EXPECT_EQ(load_endpoints().identity, Endpoints{}.identity);

  ::setenv("FENROCLIENT_ENDPOINTS", write("good.json", R"({"fabric_meta": "http://127.0.0.1:9"})").c_str(),
           1);
  Endpoints e = load_endpoints();
  EXPECT_EQ(e.fabric_meta, "http://127.0.0.1:9");
  EXPECT_EQ(e.identity, Endpoints{}.identity);
}

// Both written files also carry a good fabric_meta override, so a loader that kept part of a
// refused file would show up in that field.
TEST_F(EndpointsFileTest, ABrokenOrMissingFileKeepsEveryDefaultAndSaysWhy) {
  struct Case {
    fs::path path;
    std::string logged;
  };
  for (const Case& c :
       {Case{write("broken.json", R"({"fabric_meta": "http://127.0.0.1:9", "xsts": )"),
             "not a valid endpoints file"},
        Case{write("typo.json", R"({"fabric_meta": "http://127.0.0.1:9", "fabric": "x"})"), "unknown key"},
        Case{dir / "missing.json", "Cannot read"}}) {
    // A new capture for each case, so a message logged by an earlier one cannot satisfy this one's
    // checks.
    LogCapture capture;
    ::setenv("FENROCLIENT_ENDPOINTS", c.path.c_str(), 1);
    Endpoints e = load_endpoints();
    EXPECT_EQ(e.fabric_meta, Endpoints{}.fabric_meta) << c.path;
    EXPECT_THAT(capture.text(), HasSubstr(c.logged));
    EXPECT_THAT(capture.text(), HasSubstr(c.path.string()));
  }
}

}  // namespace
}  // namespace fenro
