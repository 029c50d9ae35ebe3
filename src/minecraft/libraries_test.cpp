/*
 * Checks how the library list of a version document becomes download items and a class path. The
 * helpers wrap a JSON fragment into a whole document and decode it, so the rules, the path
 * building and the collecting are tested on decoded records rather than hand-built ones. The
 * system name is passed in as an argument, which lets one run cover Windows and Linux. One shared
 * list, kLibraries, feeds the download and class path tests, so a change to it shifts the
 * expectations of several tests at once.
 */
#include "src/minecraft/libraries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/json.h"

namespace fenro {
namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The expected paths below spell this folder out as text, so the two must change together. It also
// comes back as the last field of each expected DownloadItem.
const std::filesystem::path kLibs = "/data/libraries";
// Ends in a slash because the repository path is appended directly. It is expected only for
// libraries that have neither downloads nor a "url" of their own.
constexpr std::string_view kRoot = "https://libraries.example/";

// A version document around the given "libraries" array, read the way the
// launch reads a downloaded one.
VersionJson version_with(const std::string& libraries_json) {
  // The literal stops right after "libraries": and leaves the outer object open; the brace added
  // behind the argument closes it. The argument must therefore be one complete JSON array.
  const std::string text = R"({"id":"1.20.4","type":"release","mainClass":"net.minecraft.client.main.Main",
    "downloads":{"client":{"sha1":"c","size":1,"url":"https://x/client.jar"}},
    "assetIndex":{"id":"12","sha1":"a","size":1,"totalSize":2,"url":"https://x/12.json"},
    "assets":"12","libraries":)" +
                           libraries_json + "}";
  auto version = json::from_text<VersionJson>(text);
  // A fatal ASSERT cannot be used in a function that returns a value, so a decoding failure is
  // recorded here and an empty VersionJson goes back to the test.
  EXPECT_TRUE(version.ok()) << version.error();
  return version.ok() ? *version : VersionJson{};
}

Library library_with_rules(const std::string& rules_json) {
  // An empty argument leaves the "rules" key out, while "[]" writes a list with nothing in it. The
  // cases below need both, since the first is allowed and the second is not.
  const auto version = version_with(R"([{"name":"a:b:1")" +
                                    (rules_json.empty() ? std::string() : ",\"rules\":" + rules_json) + "}]");
  // If the document did not decode, the list is empty and at() throws, which fails the test
  // instead of reading past the end.
  return version.libraries.at(0);
}

// Without a rule list a library is allowed; with one it starts out refused, and each rule that
// applies overwrites the verdict. For allow followed by disallow on osx, osx goes from refused to
// allowed to refused, while windows skips the second rule and stays allowed.
TEST(LibraryIsAllowed, LastApplicableRuleWins) {
  struct Case {
    std::string rules;  // JSON, empty for none
    std::string os;
    bool allowed;
  };
  // The two windows cases with the same pair of rules in opposite order show that position
  // decides, not the kind of rule. An "arch" beside a matching name changes nothing, and an "arch"
  // without a name does not let the library in. "Allow" and "Linux" are refused because letter
  // case counts.
  const std::vector<Case> cases = {
      {"", "windows", true},
      {"[]", "windows", false},
      {R"([{"action":"allow"}])", "windows", true},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", "windows", true},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", "osx", false},
      {R"([{"action":"allow","os":{"name":"windows","arch":"x86"}}])", "windows", true},
      {R"([{"action":"allow","os":{"arch":"x86"}}])", "windows", false},
      {R"([{"action":"Allow"}])", "windows", false},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"windows"}}])", "windows", false},
      {R"([{"action":"disallow","os":{"name":"windows"}},{"action":"allow"}])", "windows", true},
      {R"([{"action":"allow","os":{"name":"linux"}}])", "windows", false},
      {R"([{"action":"allow","os":{"name":"linux"}}])", "linux", true},
      {R"([{"action":"allow","os":{"name":"Linux"}}])", "linux", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(library_is_allowed(library_with_rules(c.rules), c.os), c.allowed) << c.rules << " on " << c.os;
  }
}

TEST(MavenArtifactPath, BuildsTheRepositoryLayout) {
  // In "a:b:c" the parts become folders a, b and c and the file b-c.jar. Only dots in the group
  // turn into slashes, so version 2.1 stays whole. A fourth part is dropped, and a name with fewer
  // than three parts comes back unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"net.example:tool:2.1", "net/example/tool/2.1/tool-2.1.jar"},
      {"org.example:lib:1.0:natives-windows", "org/example/lib/1.0/lib-1.0.jar"},
      {"net.fabricmc:fabric-loader:0.15.11", "net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar"},
      {"a:b:c", "a/b/c/b-c.jar"},
      {"net.example:tool", "net.example:tool"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const auto& [name, path] : cases) EXPECT_EQ(maven_artifact_path(name), path) << name;
}

TEST(CheckLibraryPath, KeepsPathsInsideTheLibrariesFolder) {
  // Two dots count only when they make up a whole path part, so "b..c" and "..a" are accepted, and
  // so is a single "." part.
  for (const std::string ok :
       {"org/x/1.0/x-1.0.jar", "net.example:tool", "a/b..c/d.jar", "a/./b.jar", "..a/b"}) {
    EXPECT_TRUE(check_library_path("lib", ok).ok()) << ok;
  }
  // "a/.." is refused although it would not climb above the libraries folder: a ".." part is
  // enough, wherever the path ends up. Drive and backslash forms are refused on every host. The
  // last case gives its length, 7, because a plain literal would be cut at the NUL and leave just
  // "a".
  const std::vector<std::string> hostile = {
      "",
      "../x.jar",
      "a/../../x.jar",
      "a/..",
      "..",
      "/etc/passwd",
      "a\\..\\b.jar",
      "C:/x.jar",
      "c:x.jar",
      std::string("a\0b.jar", 7),
  };
  for (const std::string& bad : hostile) {
    const Status status = check_library_path("evil:lib:1", bad);
    ASSERT_FALSE(status.ok()) << bad;
    // The message repeats the path byte for byte, including what follows the NUL, since
    // std::string compares by length.
    EXPECT_EQ(status.error(), "Invalid library path for evil:lib:1: " + bad);
  }
  const auto joined = library_file(kLibs, "lib", "org/x/1.0/x-1.0.jar");
  ASSERT_TRUE(joined.ok());
  EXPECT_EQ(*joined, std::filesystem::path("/data/libraries/org/x/1.0/x-1.0.jar"));
}

// The shapes a version document and the Fabric merge produce, for Windows.
const std::string kLibraries = R"([
  {"name":"com.mojang:brigadier:1.2.9",
   "downloads":{"artifact":{"path":"com/mojang/brigadier/1.2.9/brigadier-1.2.9.jar","sha1":"aa","size":77,
                            "url":"https://libraries.example/com/mojang/brigadier/1.2.9/brigadier-1.2.9.jar"}}},
  {"name":"org.lwjgl:lwjgl:3.3.3:natives-linux","rules":[{"action":"allow","os":{"name":"linux"}}],
   "downloads":{"artifact":{"path":"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar","sha1":"bb","size":5,
                            "url":"https://x/linux.jar"}}},
  {"name":"org.lwjgl.lwjgl:lwjgl-platform:2.9.4",
   "natives":{"linux":"natives-linux","windows":"natives-windows","osx":"natives-osx"},
   "downloads":{
     "artifact":{"path":"org/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4.jar","sha1":"cc","size":1,"url":"https://x/p.jar"},
     "classifiers":{
       "natives-windows":{"path":"org/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-windows.jar","sha1":"dd","size":2,"url":"https://x/w.jar"},
       "natives-linux":{"path":"org/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-linux.jar","sha1":"ee","size":3,"url":"https://x/l.jar"}}}},
  {"name":"tv.twitch:twitch-platform:5.16","natives":{"windows":"natives-windows-${arch}"},
   "downloads":{"classifiers":{"natives-windows-64":{"path":"tv/t-64.jar","sha1":"ff","size":4,"url":"https://x/t.jar"}}}},
  {"name":"natives:only:1","natives":{"windows":"natives-windows"},
   "downloads":{"classifiers":{"natives-windows":{"path":"natives/only/1/only-1-natives-windows.jar","sha1":"11","size":6,"url":"https://x/n.jar"}}}},
  {"name":"net.example:tool:2.1","url":"https://maven.example/repo/"},
  {"name":"net.example:other:3"},
  {"name":"net.example:two-parts"}
])";

// A library yields its main jar first and then the classifier jar chosen by its natives map, so it
// can add two items, one or none.
TEST(CollectLibraryDownloads, ListsMainAndNativesJarsInDocumentOrder) {
  const VersionJson version = version_with(kLibraries);
  const auto items = collect_library_downloads(version, kLibs, kRoot, "windows");
  ASSERT_TRUE(items.ok()) << items.error();
  // Eight libraries give seven items: the Linux-only one and twitch add nothing, and
  // lwjgl-platform adds two. Items built from a bare name have no checksum and size 0, because the
  // document states neither. The two-part name is appended to the root and to the folder as it
  // stands.
  EXPECT_THAT(
      *items,
      ElementsAre(
          DownloadItem{"https://libraries.example/com/mojang/brigadier/1.2.9/brigadier-1.2.9.jar",
                       "/data/libraries/com/mojang/brigadier/1.2.9/brigadier-1.2.9.jar", "aa", 77,
                       std::nullopt, kLibs.string()},
          DownloadItem{"https://x/p.jar",
                       "/data/libraries/org/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4.jar", "cc", 1,
                       std::nullopt, kLibs.string()},
          DownloadItem{
              "https://x/w.jar",
              "/data/libraries/org/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-windows.jar", "dd",
              2, std::nullopt, kLibs.string()},
          // twitch: the natives name is looked up literally, so nothing.
          DownloadItem{"https://x/n.jar", "/data/libraries/natives/only/1/only-1-natives-windows.jar", "11",
                       6, std::nullopt, kLibs.string()},
          DownloadItem{"https://maven.example/repo/net/example/tool/2.1/tool-2.1.jar",
                       "/data/libraries/net/example/tool/2.1/tool-2.1.jar", std::nullopt, 0, std::nullopt,
                       kLibs.string()},
          DownloadItem{"https://libraries.example/net/example/other/3/other-3.jar",
                       "/data/libraries/net/example/other/3/other-3.jar", std::nullopt, 0, std::nullopt,
                       kLibs.string()},
          DownloadItem{"https://libraries.example/net.example:two-parts",
                       "/data/libraries/net.example:two-parts", std::nullopt, 0, std::nullopt,
                       kLibs.string()}));
}

// On Linux the rule-bound lwjgl jar joins, l.jar takes the place of w.jar, and natives:only drops
// out because its map has no linux entry.
TEST(CollectLibraryDownloads, FollowsTheHostSystem) {
  const VersionJson version = version_with(kLibraries);
  const auto items = collect_library_downloads(version, kLibs, kRoot, "linux");
  ASSERT_TRUE(items.ok());
  std::vector<std::string> urls;
  for (const DownloadItem& item : *items) urls.push_back(item.url);
  EXPECT_THAT(urls, ElementsAre("https://libraries.example/com/mojang/brigadier/1.2.9/brigadier-1.2.9.jar",
                                "https://x/linux.jar", "https://x/p.jar", "https://x/l.jar",
                                "https://maven.example/repo/net/example/tool/2.1/tool-2.1.jar",
                                "https://libraries.example/net/example/other/3/other-3.jar",
                                "https://libraries.example/net.example:two-parts"));
}

// The class path takes main artifacts only. The classifier jar w.jar is absent, natives:only adds
// nothing, and the client jar comes last with no separator after it.
TEST(BuildClasspath, MainJarsThenClientJar) {
  const VersionJson version = version_with(kLibraries);
  const auto classpath = build_classpath(version, kLibs, "/data/versions/1.20.4/1.20.4.jar", "windows", ";");
  ASSERT_TRUE(classpath.ok()) << classpath.error();
  EXPECT_EQ(*classpath,
            "/data/libraries/com/mojang/brigadier/1.2.9/brigadier-1.2.9.jar;"
            "/data/libraries/org/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4.jar;"
            "/data/libraries/net/example/tool/2.1/tool-2.1.jar;"
            "/data/libraries/net/example/other/3/other-3.jar;"
            "/data/libraries/net.example:two-parts;"
            "/data/versions/1.20.4/1.20.4.jar");

  const auto on_linux = build_classpath(version, kLibs, "/c.jar", "linux", ":");
  ASSERT_TRUE(on_linux.ok());
  // The colons on both sides show that the given separator is used and that the jar stands between
  // two others. This natives jar is on the class path because it is a main artifact, not a
  // classifier.
  EXPECT_THAT(*on_linux,
              ::testing::HasSubstr(":/data/libraries/org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar:"));
}

TEST(BuildClasspath, EmptyListAndRepeatsAreKept) {
  const auto alone = build_classpath(version_with("[]"), kLibs, "/c.jar", "windows", ";");
  ASSERT_TRUE(alone.ok());
  // With no libraries the client jar stands alone, without a leading separator.
  EXPECT_EQ(*alone, "/c.jar");
  const auto none = collect_library_downloads(version_with("[]"), kLibs, kRoot, "windows");
  ASSERT_TRUE(none.ok());
  EXPECT_THAT(*none, IsEmpty());

  // Excluded by an empty rule list; the same library twice stays twice on the class path, and is
  // fetched once.
  const VersionJson repeats =
      version_with(R"([{"name":"x:y:1"},{"name":"x:y:1"},{"name":"z:z:1","rules":[]}])");
  const auto twice = build_classpath(repeats, kLibs, "/c.jar", "windows", ";");
  ASSERT_TRUE(twice.ok());
  EXPECT_EQ(*twice, "/data/libraries/x/y/1/y-1.jar;/data/libraries/x/y/1/y-1.jar;/c.jar");
  const auto items = collect_library_downloads(repeats, kLibs, kRoot, "windows");
  ASSERT_TRUE(items.ok());
  // Fatal, because the next line indexes the first item.
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].path, "/data/libraries/x/y/1/y-1.jar");
}

TEST(LibraryPaths, HostileDocumentPathsAreRefused) {
  struct Case {
    std::string libraries;
    std::string error;
  };
  // The cases reach the check by different routes: a stated artifact path, a path built from the
  // name (twice) and a classifier path. In "..:..:.." the group's two dots become "//", then come
  // "/..", "/.." and "/..-...jar", which together make "///../../..-...jar".
  const std::vector<Case> cases = {
      {R"([{"name":"evil:a:1","downloads":{"artifact":{"path":"../../../.bashrc","sha1":"0","size":0,"url":"u"}}}])",
       "Invalid library path for evil:a:1: ../../../.bashrc"},
      {R"([{"name":"..:..:..","url":"https://m/"}])",
       "Invalid library path for ..:..:..: ///../../..-...jar"},
      {R"([{"name":"g:a/../../../x:1"}])",
       "Invalid library path for g:a/../../../x:1: g/a/../../../x/1/a/../../../x-1.jar"},
      {R"([{"name":"evil:n:1","natives":{"windows":"w"},
            "downloads":{"classifiers":{"w":{"path":"C:/Windows/evil.dll","sha1":"0","size":0,"url":"u"}}}}])",
       "Invalid library path for evil:n:1: C:/Windows/evil.dll"},
  };
  for (const Case& c : cases) {
    const VersionJson version = version_with(c.libraries);
    const auto items = collect_library_downloads(version, kLibs, kRoot, "windows");
    // One refused path fails the whole collection; no partial list comes back.
    ASSERT_FALSE(items.ok()) << c.libraries;
    EXPECT_EQ(items.error(), c.error);
  }
  // The class path refuses the main jars the same way; a natives-only library never reaches it.
  for (std::size_t i = 0; i < 3; ++i) {
    // The loop relies on the order of the cases: the first three have a main jar, and the
    // natives-only one must stay at index 3.
    const auto classpath = build_classpath(version_with(cases[i].libraries), kLibs, "/c.jar", "windows", ";");
    ASSERT_FALSE(classpath.ok());
    EXPECT_EQ(classpath.error(), cases[i].error);
  }
  EXPECT_TRUE(build_classpath(version_with(cases[3].libraries), kLibs, "/c.jar", "windows", ";").ok());
}

}  // namespace
}  // namespace fenro
