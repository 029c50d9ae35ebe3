/*
 * Builds the shell's full operation table without a display and checks it from three sides:
 * against the permission table, after optional plugins are taken out, and by running operations
 * whose answers need no window. A separate test uses a small table of its own to check how code
 * that answers at once is wrapped, replaced and removed. Events sent by the operations pass
 * through a real event channel on the default main context, so they show up only after that
 * context is iterated.
 */
#include "src/shell/operation_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "config/permissions.h"
#include "src/shell/call_router.h"
#include "src/shell/plugins.h"
#include "src/shell/window_operations.h"

namespace fenro {
namespace {

// Every operation the shell has, as the running shell builds its table (no display needed: the
// handlers touch the window only when they run).
class ShellOperationsTest : public ::testing::Test {
 protected:
  // Adds all three groups, because the comparison with the permission table is only meaningful for
  // the complete set.
  void SetUp() override {
    add_plugin_operations(table_, plugin_env_);
    add_window_operations(table_, window_env_);
    add_dialog_operations(table_, window_env_);
  }

  // Runs one operation and returns its answer, or nothing when the name is not in the table or no
  // reply came before the handler returned. The reply writes to a local variable by reference, so
  // use this only for operations that answer during the call, not for a dialog that waits for the
  // user.
  std::optional<CommandAnswer> run(const std::string& name, json::Value args = json::Object{}) {
    const OperationHandler* handler = table_.find(name);
    if (!handler) return std::nullopt;
    std::optional<CommandAnswer> answer;
    (*handler)(PluginCall{name, args}, [&answer](CommandAnswer given) { answer = std::move(given); });
    return answer;
  }

  PluginEnv plugin_env_;
  MainWindow main_;  // no window: it has not been made, or it has closed
  // Declared before the channel, whose callback appends to it, so it is destroyed later than this
  // fixture's hold on the channel.
  std::vector<std::string> delivered_;
  std::shared_ptr<EventChannel> events_ =
      std::make_shared<EventChannel>([this](const std::vector<std::string>& details) {
        delivered_.insert(delivered_.end(), details.begin(), details.end());
      });
  AppConfiguration configuration_;
  // The environment is built from the three members above it, so it must stay below them: members
  // are initialized in the order of declaration.
  WindowEnv window_env_{main_, events_, configuration_};
  // Last, so that the handlers are destroyed before the environments they were added with.
  OperationTable table_;
};

// Returns the names that the second set lacks: {a, b} against {b, c} gives {a}. The algorithm
// needs sorted input, which std::set provides. Comparing the result with an empty list makes a
// failure print the very names that are missing.
std::vector<std::string> missing_from(const std::set<std::string>& names, const std::set<std::string>& from) {
  std::vector<std::string> missing;
  std::set_difference(names.begin(), names.end(), from.begin(), from.end(), std::back_inserter(missing));
  return missing;
}

// Compares in both directions, since either gap is an error of its own: a grant without code would
// let a call through that nothing answers, and code without a grant could not be reached by the
// page.
TEST_F(ShellOperationsTest, EveryGrantedOperationHasCodeAndEveryOperationIsGranted) {
  std::set<std::string> granted;
  for (const auto& [name, grants] : application_permissions().allowed) granted.insert(name);
  std::vector<std::string> names = table_.names();
  std::set<std::string> handled(names.begin(), names.end());
  EXPECT_EQ(missing_from(granted, handled), std::vector<std::string>{})
      << "granted, but no code answers them";
  EXPECT_EQ(missing_from(handled, granted), std::vector<std::string>{})
      << "code that no grant lets the page reach";
}

// Names two optional plugins and expects the operations of the other five to be gone. The window,
// app and resources rows are not named either, yet stay, because those plugins are not optional.
TEST_F(ShellOperationsTest, OptionalPluginsStayOnlyWhenRegistered) {
  const std::vector<std::string> registered = {"fs", "dialog"};
  keep_registered_plugins(table_, registered);
  struct Case {
    const char* name;
    bool kept;
  };
  for (const Case& c :
       {Case{"plugin:fs|read_file", true}, Case{"plugin:dialog|open", true}, Case{"plugin:shell|open", false},
        Case{"plugin:http|fetch", false}, Case{"plugin:store|load", false}, Case{"plugin:os|arch", false},
        Case{"plugin:process|exit", false}, Case{"plugin:window|minimize", true},
        Case{"plugin:app|version", true}, Case{"plugin:resources|close", true}}) {
    EXPECT_EQ(table_.find(c.name) != nullptr, c.kept) << c.name;
  }
}

// Every row must be answered during the call. Operations that need the widgets report the closed
// window, while those that only deal with names, listeners or events still succeed.
TEST_F(ShellOperationsTest, WindowOperationsAnswerWithoutTheShellAround) {
  struct Case {
    const char* name;
    json::Value args;
    CommandAnswer answer;
  };
  // The order of the rows matters. The first successful listen is given id 1, the later unlisten
  // hands the same id back, and the refused calls in between must not disturb it. The two rows for
  // opening an address show that the argument is checked first: without a path the answer is about
  // the argument, with one it is about the configuration.
  const Case cases[] = {
      {"plugin:window|get_all_windows", json::Object{}, {true, R"(["main"])"}},
      {"plugin:window|minimize", json::Object{}, {false, "the window is closed"}},
      {"plugin:window|is_maximized", json::Object{}, {false, "the window is closed"}},
      {"plugin:window|start_dragging", json::Object{}, {false, "the window is closed"}},
      {"plugin:webview|get_all_webviews",
       json::Object{},
       {true, R"([{"label":"main","windowLabel":"main"}])"}},
      {"plugin:webview|webview_size", json::Object{}, {false, "the window is closed"}},
      {"plugin:event|listen", json::Object{{"event", "launch:exit"}}, {true, "1"}},
      {"plugin:event|listen",
       json::Object{{"event", ""}},
       {false,
        "invalid args `event` for command `plugin:event|listen`: the event name must be a non-empty text"}},
      {"plugin:event|unlisten",
       json::Object{{"event", "launch:exit"}},
       {false, "invalid args `eventId` for command `plugin:event|unlisten`: a number is needed"}},
      {"plugin:event|unlisten", json::Object{{"event", "launch:exit"}, {"eventId", 1}}, {true, "null"}},
      {"plugin:event|emit", json::Object{{"event", "page:hello"}, {"payload", 7}}, {true, "null"}},
      {"plugin:event|emit_to", json::Object{{"event", "page:hello"}, {"target", "other"}}, {true, "null"}},
      {"plugin:shell|open",
       json::Object{{"path", "https://example.com/"}},
       {false, "opening addresses is not allowed by the configuration"}},
      {"plugin:shell|open",
       json::Object{},
       {false, "invalid args `path` for command `plugin:shell|open`: the address must be a text"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.name, c.args), std::optional<CommandAnswer>(c.answer))
        << c.name << " " << json::to_compact(c.args);
  }
  EXPECT_TRUE(window_env_.listeners.empty());  // the one listener was taken out again
  // Only the event for the main window went into the page's queue (delivered when the loop runs).
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  // Two events were emitted and both calls answered "null", but the one aimed at "other" must not
  // reach this page, so exactly one text is expected.
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_NE(delivered_[0].find("page:hello"), std::string::npos) << delivered_[0];
}

// "twice" is added two times under one name and must answer "2", which shows that the later code
// replaces the earlier. The other two rows tell an ordinary error, passed on unchanged, from an
// exception, which is worded with the full name and the exception's text.
TEST(OperationTable, ImmediateCodeAnswersOnceAndAnExceptionBecomesItsAnswer) {
  OperationTable table;
  table.add_immediate("demo", "twice",
                      [](const PluginCall&) -> Result<std::string> { return std::string("1"); });
  table.add_immediate("demo", "twice",
                      [](const PluginCall&) -> Result<std::string> { return std::string("2"); });
  table.add_immediate("demo", "fails", [](const PluginCall&) -> Result<std::string> { return err("no"); });
  table.add_immediate("demo", "throws",
                      [](const PluginCall&) -> Result<std::string> { throw std::runtime_error("boom"); });
  struct Case {
    const char* name;
    CommandAnswer answer;
  };
  for (const Case& c :
       {Case{"plugin:demo|twice", {true, "2"}}, Case{"plugin:demo|fails", {false, "no"}},
        Case{"plugin:demo|throws", {false, "Command plugin:demo|throws failed unexpectedly: boom"}}}) {
    const OperationHandler* handler = table.find(c.name);
    ASSERT_NE(handler, nullptr) << c.name;
    // A list rather than a single value, so that a second reply would make the comparison fail.
    std::vector<CommandAnswer> answers;
    json::Value args = json::Object{};
    (*handler)(PluginCall{c.name, args},
               [&answers](CommandAnswer given) { answers.push_back(std::move(given)); });
    EXPECT_EQ(answers, std::vector<CommandAnswer>{c.answer}) << c.name;
  }
  // Three names from four additions, in alphabetical order rather than the order in which they
  // were added.
  EXPECT_EQ(table.names(),
            (std::vector<std::string>{"plugin:demo|fails", "plugin:demo|throws", "plugin:demo|twice"}));
  table.remove_plugin("demo");
  EXPECT_TRUE(table.names().empty());
}

}  // namespace
}  // namespace fenro
