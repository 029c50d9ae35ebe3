/*
 * Checks the argument builders, from single placeholders up to whole lists. read_version wraps
 * extra members in a small fixed document and options() supplies the values of one launch; the
 * list tests feed both to a builder and compare the outcome with literal texts, mostly as a whole
 * and in order. Tests that need other values change their own copy of options(). A new value in
 * options() or kModernArguments therefore has to be followed up in the expected lists of several
 * tests.
 */
#include "src/minecraft/arguments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fenro {
namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// extra_members is spliced in right after the libraries list, so it must be empty or begin with a
// comma. An empty text gives a document with neither "arguments" nor "minecraftArguments".
VersionJson read_version(const std::string& extra_members) {
  const std::string text = R"({"id":"1.21.4","type":"release","mainClass":"net.minecraft.client.main.Main",
    "downloads":{"client":{"sha1":"c","size":1,"url":"https://x/client.jar"}},
    "assetIndex":{"id":"19","sha1":"a","size":1,"totalSize":2,"url":"https://x/19.json"},
    "assets":"19","libraries":[])" +
                           extra_members + "}";
  auto version = json::from_text<VersionJson>(text);
  // The ASSERT macros work only in functions returning void, so this records the failure and the
  // next line hands back an empty document instead of dereferencing a failed result.
  EXPECT_TRUE(version.ok()) << version.error();
  return version.ok() ? *version : VersionJson{};
}

// A modern document: plain templates, conditional ones by system and by feature.
const std::string kModernArguments = R"(,"arguments":{
  "game":["--username","${auth_player_name}","--version","${version_name}","--gameDir","${game_directory}",
    "--assetsDir","${assets_root}","--assetIndex","${assets_index_name}","--uuid","${auth_uuid}",
    "--accessToken","${auth_access_token}","--clientId","${clientid}","--xuid","${auth_xuid}",
    "--userType","${user_type}","--versionType","${version_type}",
    {"rules":[{"action":"allow","features":{"is_demo_user":true}}],"value":"--demo"},
    {"rules":[{"action":"allow","features":{"has_custom_resolution":true}}],
     "value":["--width","${resolution_width}","--height","${resolution_height}"]},
    {"value":["--w","${resolution_width}",5,"${resolution_height}"]},
    {"rules":[{"action":"allow","os":{"name":"osx"}}],"value":"--any-system"},
    {"rules":"not a list","value":"--odd-rules"},
    {"rules":[{"action":"allow"}],"value":7},
    {},42,null,["--nested"]],
  "jvm":[
    {"rules":[{"action":"allow","os":{"name":"osx"}}],"value":["-XstartOnFirstThread"]},
    {"rules":[{"action":"allow","os":{"name":"windows"}}],
     "value":"-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump"},
    {"rules":[{"action":"allow","os":{"arch":"x86"}}],"value":"-Xss1M"},
    {"rules":[{"action":"allow","os":{"name":"linux"}}],"value":["-Dlinux=${launcher_name}",3]},
    "-Djava.library.path=${natives_directory}",
    "-Djna.tmpdir=${natives_directory}",
    "-Xmx2G","-Xms1G","-Xm","-XX:+UseG1GC","-DJava.Library.Path=kept",
    "-Dminecraft.launcher.brand=${launcher_name}",
    "-Dminecraft.launcher.version=${launcher_version}",
    "-cp","${classpath}",true]})";

// game_assets stays unset, so the placeholder falls back to assets_dir. "--extra" appears in no
// expected list, because build_game_arguments does not read game_args.
LaunchOptions options() {
  LaunchOptions o;
  o.java_path = "/jdk/bin/java";
  o.jvm_args = {"-Xmx8G", "-Dx=1"};
  o.game_args = {"--extra"};
  o.game_dir = "/data/instances/p1";
  o.natives_dir = "/data/versions/1.21.4/natives";
  o.username = "Steve";
  o.uuid = "0123456789abcdef0123456789abcdef";
  o.access_token = "TOKEN";
  o.xuid = "2535";
  o.client_id = "00000000-0000-0000-0000-000000000001";
  o.version_name = "1.21.4";
  o.assets_dir = "/data/assets";
  o.asset_index = "19";
  o.memory_mb = 4096;
  o.resolution_width = 854;
  o.resolution_height = 480;
  return o;
}

TEST(SubstitutePlaceholders, ReplacesKnownMarksOnce) {
  const PlaceholderMap map = {{"a", "1"}, {"b", "${a}"}, {"name", "Steve"}};
  // In "$a ${ ${} ${a" the first mark pairs with the only '}' and gives the name " ${", the second
  // gives an empty name, and the last has no '}' at all. None is a key, so the text comes out
  // unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"${a}-${a}", "1-1"},
      {"x${unknown}y", "x${unknown}y"},
      {"${${name}}", "${Steve}"},
      {"${b}", "${a}"},  // a value is not expanded again
      {"$a ${ ${} ${a", "$a ${ ${} ${a"},
      {"${user_properties}", "${user_properties}"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(substitute_placeholders(in, map), out) << in;
}

TEST(DashedUuid, InsertsDashesOnlyInto32Characters) {
  EXPECT_EQ(dashed_uuid("0123456789abcdef0123456789abcdef"), "01234567-89ab-cdef-0123-456789abcdef");
  EXPECT_EQ(dashed_uuid("01234567-89ab-cdef-0123-456789abcdef"), "01234567-89ab-cdef-0123-456789abcdef");
  // The misplaced dash is dropped before counting: 4 + 28 characters make 32, and the dashes are
  // set anew.
  EXPECT_EQ(dashed_uuid("0123-456789abcdef0123456789abcdef"), "01234567-89ab-cdef-0123-456789abcdef");
  EXPECT_EQ(dashed_uuid("0123456789abcdef0123456789abcde"), "0123456789abcdef0123456789abcde");
  // With 31 characters left, the original comes back with its own dashes, not the stripped text.
  EXPECT_EQ(dashed_uuid("01234567-89ab-cdef-0123-456789abcde"), "01234567-89ab-cdef-0123-456789abcde");
  EXPECT_EQ(dashed_uuid(""), "");
}

TEST(JvmEntryAllowed, OnlyRulesNamingTheSystemDecide) {
  struct Case {
    std::string entry;
    bool on_windows;
  };
  // The last rule whose name equals "windows" decides. "version" is not read, so the disallow in
  // the third case wins, while a disallow for osx is passed over and the allow before it stands. A
  // name given as a list matches nothing.
  const std::vector<Case> cases = {
      {R"({"rules":[{"action":"allow","os":{"name":"windows"}}],"value":"x"})", true},
      {R"({"rules":[{"action":"allow"}],"value":"x"})", false},
      {R"({"rules":[{"action":"allow","os":{"name":"windows"}},
                    {"action":"disallow","os":{"name":"windows","version":"^10\\."}}],"value":"x"})",
       false},
      {R"({"rules":[{"action":"allow","os":{"arch":"x86"}}],"value":"x"})", false},
      {R"({"rules":[{"action":"allow","os":{"name":"windows"}},{"action":"disallow","os":{"name":"osx"}}]})",
       true},
      {R"({"rules":[{"action":"Allow","os":{"name":"windows"}}]})", false},
      {R"({"rules":[{"os":{"name":"windows"}}]})", false},
      {R"({"rules":[{"action":"allow","os":{"name":["windows"]}}]})", false},
      {R"({"rules":[],"value":"x"})", false},
      {R"({"rules":{"action":"allow"},"value":"x"})", false},
      {R"({"value":"x"})", false},
      {R"({})", false},
      {R"("windows")", false},
  };
  for (const Case& c : cases) {
    const auto entry = json::parse(c.entry);
    // A literal that does not parse ends the test here, since the next line dereferences entry.
    ASSERT_TRUE(entry.ok()) << c.entry;
    EXPECT_EQ(jvm_entry_allowed(*entry, "windows"), c.on_windows) << c.entry;
  }
}

TEST(BuildJvmArguments, GeneratedFlagsVersionTemplatesProfileArgumentsClassPath) {
  const VersionJson version = read_version(kModernArguments);
  const auto windows = build_jvm_arguments(version, options(), "A.jar;B.jar", "windows");
  // The document's own library path, "-Xmx2G" and "-Xms1G" are gone, while "-Xm" and
  // "-DJava.Library.Path=kept" stay because the match is exact, case included. "-Xss1M" is absent
  // since its rule gives an arch but no system name. The class path comes once from the templates
  // and once from the builder, with the profile's arguments in between.
  EXPECT_THAT(
      windows,
      ElementsAre("-Xmx4096m", "-Xms2048m", "-Djava.library.path=/data/versions/1.21.4/natives",
                  "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump",
                  "-Djna.tmpdir=/data/versions/1.21.4/natives", "-Xm", "-XX:+UseG1GC",
                  "-DJava.Library.Path=kept", "-Dminecraft.launcher.brand=FenroClient",
                  "-Dminecraft.launcher.version=0.1.0", "-cp", "A.jar;B.jar", "-Xmx8G", "-Dx=1", "-cp",
                  "A.jar;B.jar"));

  const auto linux = build_jvm_arguments(version, options(), "A.jar:B.jar", "linux");
  // Index 3 is the first place after the three generated flags; the size check stops the test
  // before a read past the end.
  ASSERT_GE(linux.size(), 4u);
  EXPECT_EQ(linux[3], "-Dlinux=FenroClient");
  const auto osx = build_jvm_arguments(version, options(), "cp", "osx");
  EXPECT_EQ(osx[3], "-XstartOnFirstThread");
}

TEST(BuildJvmArguments, MemoryAndLegacyDocuments) {
  const VersionJson legacy = read_version(R"(,"minecraftArguments":"--username ${auth_player_name}")");
  // Without "arguments" there are no templates to walk, which leaves the three generated flags and
  // the class path.
  const std::vector<std::pair<std::uint32_t, std::pair<std::string, std::string>>> memory = {
      {4096, {"-Xmx4096m", "-Xms2048m"}},
      {4097, {"-Xmx4097m", "-Xms2048m"}},
      {1, {"-Xmx1m", "-Xms0m"}},
      {0, {"-Xmx0m", "-Xms0m"}},
  };
  // Halving rounds down, and a memory of 0 still yields both flags rather than leaving them out.
  for (const auto& [mb, flags] : memory) {
    LaunchOptions o = options();
    o.memory_mb = mb;
    o.jvm_args.clear();
    EXPECT_THAT(build_jvm_arguments(legacy, o, "cp", "windows"),
                ElementsAre(flags.first, flags.second, "-Djava.library.path=/data/versions/1.21.4/natives",
                            "-cp", "cp"));
  }
}

TEST(BuildGameArguments, ModernTemplatesWithoutFeatureEntries) {
  const VersionJson version = read_version(kModernArguments);
  // Game entries are judged by "features" alone, so "--any-system" stays although its rule names
  // osx, and "--odd-rules" stays because its rules are no list. "--w" keeps its two texts and
  // loses the number 5. The value 7 and the elements {}, 42, null and the nested list add nothing.
  EXPECT_THAT(build_game_arguments(version, options()),
              ElementsAre("--username", "Steve", "--version", "1.21.4", "--gameDir", "/data/instances/p1",
                          "--assetsDir", "/data/assets", "--assetIndex", "19", "--uuid",
                          "01234567-89ab-cdef-0123-456789abcdef", "--accessToken", "TOKEN", "--clientId",
                          "00000000-0000-0000-0000-000000000001", "--xuid", "2535", "--userType", "msa",
                          "--versionType", "release", "--w", "854", "480", "--any-system", "--odd-rules"));
}

TEST(BuildGameArguments, LegacySingleText) {
  const VersionJson legacy = read_version(
      R"(,"minecraftArguments":"  --username  ${auth_player_name}\t--uuid ${auth_uuid} --userProperties ${user_properties} --width ${resolution_width}")");
  // Leading, doubled and tab white space produces no empty arguments.
  EXPECT_THAT(build_game_arguments(legacy, options()),
              ElementsAre("--username", "Steve", "--uuid", "01234567-89ab-cdef-0123-456789abcdef",
                          "--userProperties", "{}", "--width", "854"));

  LaunchOptions short_uuid = options();
  short_uuid.uuid = "0123-456789abcdef0123456789abcde";
  EXPECT_THAT(build_game_arguments(legacy, short_uuid),
              ElementsAre("--username", "Steve", "--uuid", "0123-456789abcdef0123456789abcde",
                          "--userProperties", "{}", "--width", "854"));
}

// The two documents use auth_session and game_assets in different shapes: pre16 passes the name
// and session by position, legacy behind option names. Each case runs through both.
TEST(BuildGameArguments, VersionsBefore17GetTheirSessionAndAssetFolder) {
  // The argument texts of 1.5.2 and of 1.6.4.
  const VersionJson pre16 = read_version(
      R"(,"minecraftArguments":"${auth_player_name} ${auth_session} --gameDir ${game_directory} --assetsDir ${game_assets}")");
  const VersionJson legacy = read_version(
      R"(,"minecraftArguments":"--username ${auth_player_name} --session ${auth_session} --version ${version_name} --gameDir ${game_directory} --assetsDir ${game_assets}")");
  struct Case {
    std::string uuid;
    std::string token;
    std::string game_assets;
    std::string session;
    std::string assets;
  };
  // The session text loses its dashes at any uuid length, and an empty token leaves two colons in
  // a row.
  const std::vector<Case> cases = {
      {"0123456789abcdef0123456789abcdef", "TOKEN", "/data/instances/p1/resources",
       "token:TOKEN:0123456789abcdef0123456789abcdef", "/data/instances/p1/resources"},
      {"01234567-89ab-cdef-0123-456789abcdef", "TOKEN", "/data/assets/virtual/legacy",
       "token:TOKEN:0123456789abcdef0123456789abcdef", "/data/assets/virtual/legacy"},
      // Not set: the assets folder itself, where the objects are.
      {"0123-4567", "TOKEN", "", "token:TOKEN:01234567", "/data/assets"},
      {"0123456789abcdef0123456789abcdef", "", "/r", "token::0123456789abcdef0123456789abcdef", "/r"},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, as the checks below look alike for every case.
    SCOPED_TRACE(c.uuid + " " + c.game_assets);
    LaunchOptions o = options();
    o.uuid = c.uuid;
    o.access_token = c.token;
    o.game_assets = c.game_assets;
    EXPECT_EQ(session_text(o), c.session);
    EXPECT_THAT(build_game_arguments(pre16, o),
                ElementsAre("Steve", c.session, "--gameDir", "/data/instances/p1", "--assetsDir", c.assets));
    EXPECT_THAT(build_game_arguments(legacy, o),
                ElementsAre("--username", "Steve", "--session", c.session, "--version", "1.21.4", "--gameDir",
                            "/data/instances/p1", "--assetsDir", c.assets));
  }
}

TEST(BuildGameArguments, ArgumentsWithoutGameListIgnoreTheLegacyText) {
  // "arguments" decides the form even when it holds no game list, so the older text beside it is
  // no fallback.
  EXPECT_THAT(
      build_game_arguments(
          read_version(R"(,"arguments":{"jvm":[]},"minecraftArguments":"--username ${auth_player_name}")"),
          options()),
      IsEmpty());
  EXPECT_THAT(build_game_arguments(read_version(""), options()), IsEmpty());
  EXPECT_THAT(build_game_arguments(read_version(R"(,"arguments":{"game":[]})"), options()), IsEmpty());
}

TEST(BuildGameArguments, InsertedValuesAreNotExpandedAgain) {
  // A game folder whose name looks like a placeholder must not pull the token into another argument.
  LaunchOptions o = options();
  // The scan goes on behind "${game_directory}" in the template, so the mark inside the inserted
  // path is never looked up. The same holds for the player name, which would otherwise turn into
  // the uuid.
  o.game_dir = "/games/${auth_access_token}";
  o.username = "${auth_uuid}";
  const VersionJson legacy = read_version(R"(,"minecraftArguments":"${game_directory} ${auth_player_name}")");
  EXPECT_THAT(build_game_arguments(legacy, o), ElementsAre("/games/${auth_access_token}", "${auth_uuid}"));
}

TEST(Placeholders, MapsHoldTheLaunchValues) {
  const VersionJson version = read_version("");
  const PlaceholderMap game = game_placeholders(version, options());
  // Pins the number of keys, so a placeholder added to game_placeholders has to be counted here
  // too.
  EXPECT_EQ(game.size(), 16u);
  // The older versions' placeholder: an empty JSON object, the only form their game accepts.
  EXPECT_EQ(game.at("user_properties"), "{}");
  EXPECT_EQ(game.at("auth_session"), "token:TOKEN:0123456789abcdef0123456789abcdef");
  EXPECT_EQ(game.at("game_assets"), "/data/assets");
  EXPECT_EQ(game.at("user_type"), "msa");
  EXPECT_EQ(game.at("version_type"), "release");
  EXPECT_EQ(game.at("resolution_height"), "480");
  const PlaceholderMap jvm = jvm_placeholders(options(), "cp");
  // A std::map is walked in key order, so classpath comes first although natives_directory heads
  // the initializer. ElementsAre also fails on an extra key.
  EXPECT_THAT(jvm, ElementsAre(std::pair<const std::string, std::string>{"classpath", "cp"},
                               std::pair<const std::string, std::string>{"launcher_name", "FenroClient"},
                               std::pair<const std::string, std::string>{"launcher_version", "0.1.0"},
                               std::pair<const std::string, std::string>{"natives_directory",
                                                                         "/data/versions/1.21.4/natives"}));
}

}  // namespace
}  // namespace fenro
