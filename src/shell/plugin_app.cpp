// The app plugin: the application's own name, version and identifier, and its event listeners.

#include <fmt/format.h>

#include "src/app/application.h"
#include "src/core/launcher_version.h"
#include "src/shell/plugin_operations.h"
#include "src/shell/plugin_state.h"

namespace fenro {
namespace {

constexpr std::string_view kProductName = "FenroClient";

}  // namespace

Result<std::string> run_app_operation(const PluginEnv& env, const PluginCall& call, std::string_view op) {
  if (op == "name") return answer_value(kProductName);
  // The shell is part of the program, so its version is the program's.
  if (op == "version" || op == "shell_version") return answer_value(launcher_version());
  if (op == "identifier") return answer_value(kApplicationIdentifier);
  // The program runs from its build or install folder, never from a bundle.
  if (op == "bundle_type") return answer_value(nullptr);
  if (op == "register_listener" || op == "remove_listener") {
    auto event = read_arg<std::string>(call, "event");
    if (!event) return std::move(event).take_error();
    auto channel = read_arg<std::uint64_t>(call, op == "register_listener" ? "handler" : "channelId");
    if (!channel) return std::move(channel).take_error();
    if (op == "register_listener") {
      env.state->add_listener(*event, *channel);
    } else if (!env.state->remove_listener(*event, *channel)) {
      return err(fmt::format("listener {} is not registered for event {}", *channel, *event));
    }
    return answer_value(nullptr);
  }
  return err(not_found_text(op));
}

}  // namespace fenro
