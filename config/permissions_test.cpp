/*
 * Tests the built-in permission table and the rules that admit or refuse a call. The table tests
 * count its entries and compare the "fs" scope; the check tests pass a name and an origin to
 * check_plugin_call and look at the result or its error text. Denials and web view patterns do not
 * occur in the built-in table, so those tests add their own entries. Each test that needs a table
 * makes a new one, so such additions do not reach the others. Label matching and name splitting
 * are called directly.
 */
#include "config/permissions.h"

#include <gtest/gtest.h>

#include <string>

namespace fenro {
namespace {

TEST(PermissionTable, GrantsTheMainWindowExactlyTheTableOfOperations) {
  PermissionTable table = application_permissions();
  EXPECT_EQ(table.allowed.size(), 150u);
  EXPECT_TRUE(table.denied.empty());
  EXPECT_FALSE(table.check_application_commands);
  std::map<std::string, int> per_plugin;
  for (const auto& [name, grants] : table.allowed) {
    PluginCallName call;
    // Asserted rather than expected, because the plugin part is used as a key on the next line.
    ASSERT_TRUE(split_plugin_call(name, call)) << name;
    ++per_plugin[std::string(call.plugin)];
    // An operation listed twice under one plugin would leave the number of keys unchanged but show
    // up here as two grants. The assertion also protects the uses of grants[0] below.
    ASSERT_EQ(grants.size(), 1u) << name;
    EXPECT_EQ(grants[0].window_patterns, std::vector<std::string>{"main"});
    EXPECT_TRUE(grants[0].webview_patterns.empty());
    EXPECT_TRUE(grants[0].local_only);
  }
  // The sixteen counts add up to the 150 keys expected above, so adding or dropping an operation
  // means changing both numbers.
  std::map<std::string, int> expected = {{"app", 7},    {"dialog", 5},  {"event", 4},     {"fs", 24},
                                         {"http", 5},   {"image", 5},   {"menu", 22},     {"os", 7},
                                         {"path", 8},   {"process", 2}, {"resources", 1}, {"shell", 1},
                                         {"store", 14}, {"tray", 11},   {"webview", 4},   {"window", 30}};
  EXPECT_EQ(per_plugin, expected);
}

TEST(PermissionTable, TheFileSystemScopeIsTheAppDataFolderAndBelow) {
  PermissionTable table = application_permissions();
  // A single scope in all, so no plugin but "fs" may have one.
  ASSERT_EQ(table.global_scopes.size(), 1u);
  const ScopeLists& fs = table.global_scopes.at("fs");
  ASSERT_EQ(fs.allow.size(), 2u);
  // The entries are compared by position: the folder itself is first, then the pattern for what
  // lies below it.
  EXPECT_EQ(fs.allow[0], json::Value(json::Object{{"path", "$APPDATA"}}));
  EXPECT_EQ(fs.allow[1], json::Value(json::Object{{"path", "$APPDATA/**"}}));
  EXPECT_TRUE(fs.deny.empty());
}

struct CheckCase {
  std::string name;
  bool passes;
};

TEST(PermissionCheck, AdmitsGrantedOperationsAndRefusesTheRestWithTheFullName) {
  PermissionTable table = application_permissions();
  // The refused names include operations without a grant, a wrong letter case, a trailing space
  // and incomplete names. They all fail in the same way, because the whole name is not a key of
  // the table.
  const CheckCase cases[] = {
      {"plugin:window|minimize", true},
      {"plugin:window|toggle_maximize", true},
      {"plugin:window|close", true},
      {"plugin:window|start_dragging", true},
      {"plugin:window|internal_toggle_maximize", true},
      {"plugin:window|is_maximized", true},
      {"plugin:dialog|open", true},
      {"plugin:dialog|save", true},
      {"plugin:shell|open", true},
      {"plugin:event|listen", true},
      {"plugin:event|emit_to", true},
      {"plugin:app|version", true},
      {"plugin:app|shell_version", true},
      {"plugin:fs|read_file", true},  // the scope is the plugin's own check
      {"plugin:http|fetch", true},    // admitted here; the plugin refuses every address
      {"plugin:process|exit", true},
      {"plugin:tray|new", true},
      {"plugin:window|set_title", false},
      {"plugin:window|set_size", false},
      {"plugin:window|destroy", false},
      {"plugin:webview|create_webview_window", false},
      {"plugin:shell|execute", false},
      {"plugin:fs|read_file_nope", false},
      {"plugin:Window|minimize", false},  // names are case-sensitive
      {"plugin:window|minimize ", false},
      {"plugin:window", false},
      {"plugin:", false},
      {"plugin:|", false},
      {"plugin:nope|open", false},
  };
  for (const CheckCase& c : cases) {
    // The default origin is the local page with both labels "main", so the name alone decides the
    // result.
    Status status = check_plugin_call(table, c.name, CallOrigin{});
    EXPECT_EQ(status.ok(), c.passes) << c.name;
    if (!c.passes) {
      EXPECT_EQ(status.error(), "Command " + c.name + " not allowed by ACL");
    }
  }
}

TEST(PermissionCheck, OnlyTheLocalPageOfTheMainWindowPasses) {
  PermissionTable table = application_permissions();
  const std::string name = "plugin:window|minimize";
  EXPECT_TRUE(check_plugin_call(table, name, CallOrigin{true, "main", "main"}).ok());
  // The web view label alone does not pass: the grants name window labels only.
  EXPECT_EQ(check_plugin_call(table, name, CallOrigin{true, "other", "main"}).error(),
            "Command plugin:window|minimize not allowed by ACL");
  // Both labels fit here; the call is refused only because the origin is not local and the grant
  // is local-only.
  EXPECT_FALSE(check_plugin_call(table, name, CallOrigin{false, "main", "main"}).ok());
}

TEST(PermissionCheck, ADenialWinsOverAGrant) {
  PermissionTable table = application_permissions();
  // "*" also matches the window "main", so the denial and the built-in grant both admit this
  // origin and the denial has to win.
  table.denied["plugin:window|close"].push_back(Grant{true, {"*"}, {}});
  EXPECT_EQ(check_plugin_call(table, "plugin:window|close", CallOrigin{}).error(),
            "Command plugin:window|close not allowed by ACL");
  // The denial is stored under one full name and leaves the window's other operations alone.
  EXPECT_TRUE(check_plugin_call(table, "plugin:window|minimize", CallOrigin{}).ok());
}

TEST(PermissionCheck, WebViewPatternsAdmitByTheWebViewLabel) {
  PermissionTable table;
  // Without window patterns only the web view's label can admit the call: "side-*" matches
  // "side-panel" but not "main".
  table.allowed["plugin:x|y"].push_back(Grant{true, {}, {"side-*"}});
  EXPECT_TRUE(check_plugin_call(table, "plugin:x|y", CallOrigin{true, "main", "side-panel"}).ok());
  EXPECT_FALSE(check_plugin_call(table, "plugin:x|y", CallOrigin{true, "main", "main"}).ok());
}

// The pairs cover empty strings, stars at either end and repeated stars. For "a*b*c" against
// "aXbY" the second star takes the "Y", and the label ends with "c" still unmatched, so the match
// fails.
TEST(LabelPattern, MatchesLabelsWithStarRuns) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  } cases[] = {
      {"main", "main", true},  {"main", "main2", false}, {"main", "mai", false},   {"*", "", true},
      {"*", "anything", true}, {"ma*", "main", true},    {"*in", "main", true},    {"m*n", "main", true},
      {"m*n", "mainx", false}, {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false}, {"", "", true},
      {"", "main", false},     {"**", "x", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(label_matches(c.pattern, c.label), c.matches) << c.pattern << " " << c.label;
}

TEST(PluginCallName, SplitsAtTheFirstBar) {
  PluginCallName call;
  // The parts are views into the string literal, which is why they can still be read after the
  // call.
  ASSERT_TRUE(split_plugin_call("plugin:fs|read_file", call));
  EXPECT_EQ(call.plugin, "fs");
  EXPECT_EQ(call.operation, "read_file");
  ASSERT_TRUE(split_plugin_call("plugin:a|b|c", call));
  EXPECT_EQ(call.plugin, "a");
  EXPECT_EQ(call.operation, "b|c");
  // The first name has the prefix but no bar, the second has no prefix; either is enough to refuse
  // the split.
  EXPECT_FALSE(split_plugin_call("plugin:fs", call));
  EXPECT_FALSE(split_plugin_call("get_settings", call));
  EXPECT_TRUE(is_plugin_call("plugin:x"));
  EXPECT_FALSE(is_plugin_call("Plugin:x|y"));
}

}  // namespace
}  // namespace fenro
