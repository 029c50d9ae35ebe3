#pragma once
// Test helpers for the plugin operations: a scratch home (HOME and XDG_* pointed into a fresh folder
// for the test's lifetime) and one-line calls of run_plugin_operation.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "model/json.h"
#include "src/shell/plugins.h"
#include "tests/testing/core/core_testing.h"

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
    env_.app_data_dir = default_app_data_dir();
    std::filesystem::create_directories(env_.app_data_dir);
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
    return run_plugin_operation(env_, plugin, op, json::Value(std::move(args)));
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

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace fenro::testing
