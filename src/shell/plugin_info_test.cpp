// The plugins that answer from the system and the program: os, path, app, process.

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <filesystem>
#include <string>

#include "tests/testing/shell/plugin_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;
using testing::PluginTest;

// Writes the text as a JSON string, so that characters such as quotes or backslashes in a path are
// escaped in the expected value as well.
std::string quoted(const std::string& text) { return json::to_compact(json::Value(text)); }

// Adds nothing to the base fixture; it gives these tests their suite name.
class InfoPluginTest : public PluginTest {};

// The release and machine names are read from uname in the test too, so the expected values follow
// the machine that runs it; the other answers are constants.
TEST_F(InfoPluginTest, OsAnswersForThisLinuxSystem) {
  struct utsname names {};
  ::uname(&names);
  EXPECT_EQ(ok("os", "exe_extension"), "\"\"");
  EXPECT_EQ(ok("os", "family"), "\"unix\"");
  EXPECT_EQ(ok("os", "os_type"), "\"linux\"");
  EXPECT_EQ(ok("os", "platform"), "\"linux\"");
  EXPECT_EQ(ok("os", "version"), quoted(names.release));
  // 64-bit machines (x86_64, aarch64) keep the kernel's name.
  EXPECT_EQ(ok("os", "arch"), quoted(names.machine));
  // An operation that is not in the table is refused by its bare name, without the plugin.
  EXPECT_EQ(fails("os", "hostname"), "Command hostname not found");
}

TEST_F(InfoPluginTest, LocaleIsATagFromTheFirstSetVariable) {
  struct Case {
    const char* lc_all;
    const char* lang;
    const char* answer;
  };
  // An empty variable counts as unset, so the search moves on to the next one; the first variable
  // with text decides alone. "POSIX" in LC_ALL therefore gives null although LANG holds de_DE. In
  // "fr_CA.UTF-8@euro" the text is cut at the first "." or "@", and the underscore of "fr_CA"
  // becomes a hyphen. LC_MESSAGES is cleared below because it is looked up between the other two
  // and the host's value would change the results.
  const Case cases[] = {
      {"", "de_DE.UTF-8", "\"de-DE\""},
      {"fr_CA.UTF-8@euro", "de_DE.UTF-8", "\"fr-CA\""},
      {"", "C.UTF-8", "null"},
      {"POSIX", "de_DE", "null"},
      {"", "", "null"},
  };
  set("LC_MESSAGES", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lc_all) + " / " + c.lang);
    set("LC_ALL", c.lc_all);
    set("LANG", c.lang);
    EXPECT_EQ(ok("os", "locale"), c.answer);
  }
}

TEST_F(InfoPluginTest, PathTextOperations) {
  struct Case {
    const char* op;
    json::Object args;
    std::string answer;
  };
  // These answers depend on the text alone; none of the paths has to exist. Rows to keep in mind:
  // ".hidden" is a name without an extension, an absolute part of a join discards the parts before
  // it, and an empty path normalises to ".".
  const Case cases[] = {
      {"basename", {{"path", "/a/b/file.tar.gz"}}, "\"file.tar.gz\""},
      {"basename", {{"path", "/a/b/file.tar.gz"}, {"ext", ".gz"}}, "\"file.tar\""},
      {"basename", {{"path", "/a/b/"}}, "\"b\""},
      {"dirname", {{"path", "/a/b/c.txt"}}, "\"/a/b\""},
      {"dirname", {{"path", "/a"}}, "\"/\""},
      {"extname", {{"path", "/a/b.json"}}, "\"json\""},
      {"extname", {{"path", "/a/.hidden"}}, "\"\""},
      {"extname", {{"path", "/a/noext"}}, "\"\""},
      {"is_absolute", {{"path", "/x"}}, "true"},
      {"is_absolute", {{"path", "x/y"}}, "false"},
      {"join", {{"paths", json::Array{"/a", "b/../c", "d/"}}}, "\"/a/c/d\""},
      {"join", {{"paths", json::Array{"a", "/abs"}}}, "\"/abs\""},
      {"normalize", {{"path", "/a/./b/../c/"}}, "\"/a/c\""},
      {"normalize", {{"path", ""}}, "\".\""},
      {"resolve", {{"paths", json::Array{"/x", "y", ".."}}}, "\"/x\""},
  };
  for (const Case& c : cases) {
    // The inner parentheses make a std::string first; `c.op + " "` would try to add two pointers
    // and not compile.
    SCOPED_TRACE(c.op + (" " + json::to_compact(json::Value(c.args))));
    EXPECT_EQ(ok("path", c.op, c.args), c.answer);
  }
  // A relative path is resolved against the current folder, so the expected value has to be
  // computed at run time and cannot sit in the table.
  EXPECT_EQ(ok("path", "resolve", {{"paths", json::Array{"rel"}}}),
            quoted((fs::current_path() / "rel").string()));
  // "/" is its own root and "name" has no folder part; both are errors, while "/a" above has the
  // parent "/".
  EXPECT_EQ(fails("path", "dirname", {{"path", "/"}}), "path / has no parent");
  EXPECT_EQ(fails("path", "dirname", {{"path", "name"}}), "path name has no parent");
  EXPECT_EQ(fails("path", "basename", {{"path", "/"}}), "path / has no base name");
  // The first 50 characters end right after "join", so the wording of the argument reader's reason
  // is left unchecked.
  EXPECT_EQ(fails("path", "join", {{"paths", "a"}}).substr(0, 50),
            "invalid args `paths` for command `plugin:path|join");
  EXPECT_EQ(fails("path", "sep"), "Command sep not found");
}

TEST_F(InfoPluginTest, BaseDirectoriesFollowTheXdgFolders) {
  const std::string id = "dev.orlimet.fenroclient";
  struct Case {
    const char* directory;
    fs::path expected;
  };
  // Names that start with App end in the identifier, except AppLog, which adds "logs" below it;
  // the plain names are the shared base folders. AppData and AppLocalData are the same folder.
  // Runtime is expected in the scratch folder, not under the home folder.
  const Case cases[] = {
      {"AppData", home_ / ".local/share" / id},
      {"AppLocalData", home_ / ".local/share" / id},
      {"AppConfig", home_ / ".config" / id},
      {"AppCache", home_ / ".cache" / id},
      {"AppLog", home_ / ".local/state" / id / "logs"},
      {"Data", home_ / ".local/share"},
      {"Config", home_ / ".config"},
      {"Cache", home_ / ".cache"},
      {"State", home_ / ".local/state"},
      {"Home", home_},
      {"Runtime", scratch_.path() / "run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    EXPECT_EQ(ok("path", "resolve_directory", {{"directory", c.directory}}), quoted(c.expected.string()));
  }
  // The optional `path` is joined to the folder; without it the folder comes back with no trailing
  // separator.
  EXPECT_EQ(ok("path", "resolve_directory", {{"directory", "AppData"}, {"path", "stores/a.json"}}),
            quoted(in_app_data("stores/a.json")));
  EXPECT_EQ(ok("path", "resolve_directory", {{"directory", "AppData"}}), quoted(app_data().string()));

  // Without XDG values the home folder's defaults; a relative XDG value does not count.
  set("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(ok("path", "resolve_directory", {{"directory", "Config"}}), quoted((home_ / ".config").string()));
  ::unsetenv("XDG_RUNTIME_DIR");
  // Runtime has no default below the home folder, so an unset variable is an error here, unlike
  // Config above.
  EXPECT_EQ(fails("path", "resolve_directory", {{"directory", "Runtime"}}),
            "base directory Runtime is not set");
  // A name the plugin does not know gets a different message from a known folder that is not set.
  EXPECT_EQ(fails("path", "resolve_directory", {{"directory", "Documents"}}),
            "unknown base directory: Documents");
}

TEST_F(InfoPluginTest, DefaultAppDataFolderIsTheDataHomeWithTheIdentifier) {
  EXPECT_EQ(default_app_data_dir(env_.identifier), home_ / ".local/share/dev.orlimet.fenroclient");
  set("XDG_DATA_HOME", scratch_.path() / "data");
  // The second call sees the new variable because the environment is read on each call; the home
  // folder no longer matters once XDG_DATA_HOME is absolute.
  EXPECT_EQ(default_app_data_dir(env_.identifier), scratch_.path() / "data/dev.orlimet.fenroclient");
}

TEST_F(InfoPluginTest, AppAnswersTheProgramsNameVersionAndIdentifier) {
  EXPECT_EQ(ok("app", "name"), "\"FenroClient\"");
  EXPECT_EQ(ok("app", "version"), "\"0.1.0\"");
  EXPECT_EQ(ok("app", "shell_version"), "\"0.1.0\"");
  EXPECT_EQ(ok("app", "identifier"), "\"dev.orlimet.fenroclient\"");
  EXPECT_EQ(ok("app", "bundle_type"), "null");
  EXPECT_EQ(fails("app", "show"), "Command show not found");
}

TEST_F(InfoPluginTest, AppListenersAreHeldUntilRemoved) {
  EXPECT_EQ(ok("app", "register_listener", {{"event", "back-button"}, {"handler", 7}}), "null");
  // Event and channel must both match. The refused removal for "other" leaves the real
  // registration in place, which the next line then removes.
  EXPECT_EQ(fails("app", "remove_listener", {{"event", "other"}, {"channelId", 7}}),
            "listener 7 is not registered for event other");
  EXPECT_EQ(ok("app", "remove_listener", {{"event", "back-button"}, {"channelId", 7}}), "null");
  // A second removal of the same pair fails, which shows that the first one took it out.
  EXPECT_EQ(fails("app", "remove_listener", {{"event", "back-button"}, {"channelId", 7}}),
            "listener 7 is not registered for event back-button");
  EXPECT_EQ(fails("app", "register_listener", {{"event", "back-button"}}),
            "invalid args `handler` for command `plugin:app|register_listener`: command "
            "plugin:app|register_listener missing required key handler");
}

TEST_F(InfoPluginTest, ProcessExitAndRestartGoThroughTheShell) {
  std::vector<int> exits;
  int restarts = 0;
  // Runs before the hooks are set: without them both operations must answer with an error and not
  // call an empty function, which would throw.
  EXPECT_EQ(fails("process", "exit", {{"code", 3}}), "process exit is not available in this window");
  EXPECT_EQ(fails("process", "restart"), "process restart is not available in this window");
  // The hooks are put into `env_` between calls and take effect at once, because the operations
  // hold a reference to the environment and not a copy.
  env_.exit = [&](int code) { exits.push_back(code); };
  env_.restart = [&] { ++restarts; };
  EXPECT_EQ(ok("process", "exit", {{"code", 3}}), "null");
  // A missing code means 0, the second entry expected in `exits`.
  EXPECT_EQ(ok("process", "exit"), "null");
  EXPECT_EQ(ok("process", "exit", {{"code", -1}}), "null");
  // The text "3" is not converted to a number; the refused call must not reach the hook, so it
  // adds nothing to `exits`.
  EXPECT_EQ(fails("process", "exit", {{"code", "3"}}),
            "invalid args `code` for command `plugin:process|exit`: expected a whole number");
  EXPECT_EQ(ok("process", "restart"), "null");
  EXPECT_EQ(exits, (std::vector<int>{3, 0, -1}));
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(fails("process", "kill"), "Command kill not found");
}

}  // namespace
}  // namespace fenro
