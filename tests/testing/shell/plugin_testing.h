#pragma once
// Test helpers for the plugin operations: a scratch home (HOME and XDG_* pointed into a fresh folder
// for the test's lifetime), the window-free plugins' operation table over the fixture's
// environment, and one-line calls through the shell's call router with every name granted (so an
// answer is the table's: "Command {} not found" for an operation it does not have).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "config/app_context.h"
#include "config/permissions.h"
#include "model/json.h"
#include "src/shell/call_router.h"
#include "src/shell/plugins.h"
#include "tests/testing/model/scratch_dir_testing.h"

namespace fenro::testing {

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = scratch_.path() / "home";
    set("HOME", home_);
    set("XDG_DATA_HOME", home_ / ".local/share");
    set("XDG_CONFIG_HOME", home_ / ".config");
    set("XDG_CACHE_HOME", home_ / ".cache");
    set("XDG_STATE_HOME", home_ / ".local/state");
    set("XDG_RUNTIME_DIR", scratch_.path() / "run");
    // The program's identifier and version, as its context gives them to the shell.
    const AppConfiguration configuration;
    env_.identifier = configuration.identifier;
    env_.version = configuration.version;
    env_.app_data_dir = default_app_data_dir(env_.identifier);
    std::filesystem::create_directories(env_.app_data_dir);
    add_plugin_operations(operations_, env_);
  }

  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  void set(const std::string& name, const std::filesystem::path& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  Result<std::string> call(std::string_view plugin, std::string_view op, json::Object args = {}) {
    return run(plugin, op, json::Value(std::move(args)));
  }

  // A call with any argument value; every operation of the table answers at once.
  Result<std::string> run(std::string_view plugin, std::string_view op, json::Value args) {
    const std::string name = std::string(kPluginPrefix) + std::string(plugin) + "|" + std::string(op);
    permissions_.allowed[name] = {Grant{true, {"main"}, {}}};
    std::optional<CommandAnswer> answer;
    route_call(permissions_, CallOrigin{}, name, std::move(args), operations_, nullptr,
               [&answer](CommandAnswer given) { answer = std::move(given); });
    if (!answer) return err(name + " did not answer at once");
    if (!answer->ok) return err(answer->text);
    return answer->text;
  }

  // The answer of a call that must succeed ("<failed: error>" otherwise, so the comparison shows it).
  std::string ok(std::string_view plugin, std::string_view op, json::Object args = {}) {
    auto result = call(plugin, op, std::move(args));
    EXPECT_TRUE(result.ok()) << plugin << "|" << op << ": " << result.error();
    return result ? *result : "<failed: " + result.error() + ">";
  }

  // The error text of a call that must fail.
  std::string fails(std::string_view plugin, std::string_view op, json::Object args = {}) {
    auto result = call(plugin, op, std::move(args));
    EXPECT_FALSE(result.ok()) << plugin << "|" << op << " answered " << *result;
    return result ? "<answered: " + *result + ">" : result.error();
  }

  std::filesystem::path app_data() const { return env_.app_data_dir; }
  std::string in_app_data(std::string_view rest) const { return (env_.app_data_dir / rest).string(); }

  ScratchDir scratch_;
  std::filesystem::path home_;
  PluginEnv env_;
  OperationTable operations_;

 private:
  PermissionTable permissions_;
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace fenro::testing
