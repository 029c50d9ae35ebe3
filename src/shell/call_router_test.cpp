/*
 * Runs route_call against the application's permission table and plugin operations, with recorders
 * in place of the window's operations and the command handler. The fixture's call() makes one
 * routed call and returns its answer, while shell_calls_ and commands_ show which recorder was
 * reached. An expected refusal can therefore be checked twice: by its text, and by the recorders
 * staying empty.
 */
#include "src/shell/call_router.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/shell/plugins.h"
#include "tests/testing/model/scratch_dir_testing.h"

namespace fenro {
namespace {

// The real permission table and plugin operations; the window's own operations and the
// command handler are recorders.
class CallRouterTest : public ::testing::Test {
 protected:
  // Fills the operation table from two sources: the plugin operations, which get their values from
  // env_, and five window operations that only note their name and answer "window". env_ is set
  // before add_plugin_operations receives it.
  void SetUp() override {
    env_.identifier = "dev.orlimet.fenroclient";
    env_.version = "0.1.0";
    env_.app_data_dir = scratch_.path() / "dev.orlimet.fenroclient";
    std::filesystem::create_directories(env_.app_data_dir);
    add_plugin_operations(operations_, env_);
    for (const char* name :
         {"window|minimize", "dialog|open", "shell|open", "event|emit", "webview|webview_size"}) {
      std::string text(name);
      // Splits at the bar: "window|minimize" gives plugin "window" and operation "minimize".
      std::string plugin = text.substr(0, text.find('|')), operation = text.substr(text.find('|') + 1);
      // `text` is captured by value because the handler runs long after this loop's string is
      // gone.
      operations_.add(plugin, operation, [this, text](const PluginCall&, const CallReply& reply) {
        shell_calls_.push_back(text);
        reply({true, "\"window\""});
      });
    }
    // Knows a single command and refuses others with the usual not-found text, so the tests can
    // tell a handler's refusal from a permission refusal.
    command_ = [this](std::string name, const json::Value&, CallReply reply) {
      commands_.push_back(name);
      if (name == "get_settings") {
        reply({true, "{}"});
      } else {
        reply({false, not_found_text(name)});
      }
    };
  }

  // Routes one call and returns its answer, failing unless `reply` ran exactly once. The reply
  // writes to locals of this function, so it suits only handlers that answer before route_call
  // returns. With no reply at all the result is a default CommandAnswer and the count check
  // reports it.
  CommandAnswer call(const std::string& name, json::Value args = json::Object{}, CallOrigin origin = {}) {
    std::optional<CommandAnswer> answer;
    int replies = 0;
    route_call(permissions_, origin, name, std::move(args), operations_, command_, [&](CommandAnswer a) {
      ++replies;
      answer = std::move(a);
    });
    EXPECT_EQ(replies, 1) << name;
    return answer.value_or(CommandAnswer{});
  }

  testing::ScratchDir scratch_;
  PluginEnv env_;
  // A copy for each test, not const, so a test can add grants without changing what the others
  // see.
  PermissionTable permissions_ = application_permissions();
  OperationTable operations_;
  CommandHandlerFn command_;
  std::vector<std::string> shell_calls_;
  std::vector<std::string> commands_;
};

TEST_F(CallRouterTest, ApplicationCommandsNeedNoGrant) {
  EXPECT_EQ(call("get_settings"), (CommandAnswer{true, "{}"}));
  EXPECT_EQ(call("no_such_command"), (CommandAnswer{false, "Command no_such_command not found"}));
  EXPECT_EQ(commands_, (std::vector<std::string>{"get_settings", "no_such_command"}));
}

TEST_F(CallRouterTest, RefusedPluginCallsReachNobody) {
  // The last name has no bar, yet it is refused by the permission check like the others, before
  // the name is ever split.
  for (const char* name :
       {"plugin:window|set_title", "plugin:shell|execute", "plugin:nope|x", "plugin:window"}) {
    EXPECT_EQ(call(name), (CommandAnswer{false, std::string("Command ") + name + " not allowed by ACL"}));
  }
  // A caller that is not the local page of the main window is refused even a granted operation.
  EXPECT_EQ(call("plugin:window|minimize", json::Object{}, CallOrigin{false, "main", "main"}),
            (CommandAnswer{false, "Command plugin:window|minimize not allowed by ACL"}));
  // The path lies inside the application's data folder, so the caller's origin is what gets this
  // call refused, not the path.
  EXPECT_EQ(call("plugin:fs|read_file", json::Object{{"path", (env_.app_data_dir / "x").string()}},
                 CallOrigin{true, "other", "other"}),
            (CommandAnswer{false, "Command plugin:fs|read_file not allowed by ACL"}));
  EXPECT_TRUE(shell_calls_.empty());
  EXPECT_TRUE(commands_.empty());
}

TEST_F(CallRouterTest, WindowPluginsGoToTheWindowOthersToThePluginOperations) {
  EXPECT_EQ(call("plugin:window|minimize"), (CommandAnswer{true, "\"window\""}));
  EXPECT_EQ(call("plugin:dialog|open"), (CommandAnswer{true, "\"window\""}));
  EXPECT_EQ(call("plugin:shell|open"), (CommandAnswer{true, "\"window\""}));
  EXPECT_EQ(call("plugin:event|emit"), (CommandAnswer{true, "\"window\""}));
  EXPECT_EQ(call("plugin:webview|webview_size"), (CommandAnswer{true, "\"window\""}));
  // These two have no recorder: the answers are the version and identifier that SetUp put in env_,
  // as JSON texts with their quotes.
  EXPECT_EQ(call("plugin:app|version"), (CommandAnswer{true, "\"0.1.0\""}));
  EXPECT_EQ(call("plugin:app|identifier"), (CommandAnswer{true, "\"dev.orlimet.fenroclient\""}));
  // The list holds the five window calls in order and nothing for the two app calls.
  EXPECT_EQ(shell_calls_, (std::vector<std::string>{"window|minimize", "dialog|open", "shell|open",
                                                    "event|emit", "webview|webview_size"}));
  EXPECT_TRUE(commands_.empty());
}

TEST_F(CallRouterTest, FileSystemCallsPassTheTableAndMeetTheScope) {
  std::filesystem::path inside = env_.app_data_dir / "notes.txt";
  testing::write_text(inside, "hello");
  EXPECT_EQ(call("plugin:fs|read_text_file", json::Object{{"path", inside.string()}}),
            (CommandAnswer{true, "\"hello\""}));
  // The path is left unnormalized, with its ".." in place, and the refusal repeats it exactly as
  // the page sent it.
  const std::string climbing = (env_.app_data_dir / ".." / "x").string();  // "$APPDATA/../x"
  EXPECT_EQ(call("plugin:fs|read_file", json::Object{{"path", climbing}}),
            (CommandAnswer{false, "forbidden path: " + climbing}));
  EXPECT_EQ(call("plugin:fs|read_file", json::Object{{"path", "/etc/passwd"}}),
            (CommandAnswer{false, "forbidden path: /etc/passwd"}));
  // The operation itself is granted; it is the address in the arguments that is refused, with a
  // text other than the permission refusal.
  EXPECT_EQ(call("plugin:http|fetch",
                 json::Object{{"clientConfig", json::Object{{"url", "https://example.com/"}}}}),
            (CommandAnswer{false, "url not allowed on the configured scope: https://example.com/"}));
}

TEST_F(CallRouterTest, AGrantedOperationNobodyHasIsNotFound) {
  // The same name is tried before and after a grant, to show that the two refusals come from
  // different steps: first the permission check, then the missing table entry.
  EXPECT_EQ(call("plugin:window|unknown_to_the_window"),
            (CommandAnswer{false, "Command plugin:window|unknown_to_the_window not allowed by ACL"}));
  permissions_.allowed["plugin:window|unknown_to_the_window"].push_back(Grant{true, {"main"}, {}});
  // Past the permission check the text names only the part after the bar, not the full
  // "plugin:window|..." name.
  EXPECT_EQ(call("plugin:window|unknown_to_the_window"),
            (CommandAnswer{false, "Command unknown_to_the_window not found"}));
  permissions_.allowed["plugin:os|unknown_to_the_os"].push_back(Grant{true, {"main"}, {}});
  EXPECT_EQ(call("plugin:os|unknown_to_the_os"),
            (CommandAnswer{false, "Command unknown_to_the_os not found"}));
}

TEST_F(CallRouterTest, WithoutACommandHandlerEveryCommandIsNotFound) {
  // An empty std::function tests false, which route_call takes as having no handler; calling it
  // would throw.
  command_ = nullptr;
  EXPECT_EQ(call("get_settings"), (CommandAnswer{false, "Command get_settings not found"}));
}

}  // namespace
}  // namespace fenro
