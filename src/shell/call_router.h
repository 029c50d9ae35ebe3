#pragma once
// Where one page call goes.  "plugin:" names are checked against the permission table first
// (refusal: "Command {} not allowed by ACL"); passing calls of the plugins the window serves
// itself (window, webview, dialog, shell, event) go to `shell_operation`, the others to
// `plugin_operation`; every other name goes to the application's command handler.  An
// operation nobody knows is refused with "Command {} not found" (the operation's name).
// Free of GTK: the window supplies the handlers, tests supply fakes.

#include <functional>
#include <string>
#include <string_view>

#include "config/permissions.h"
#include "model/json.h"
#include "model/result.h"
#include "src/core/dispatch.h"

namespace fenro {

using CallReply = std::function<void(CommandAnswer)>;

struct CallHandlers {
  // Answers through `reply` (now or later) and returns true, or returns false for an
  // operation it does not have (and leaves `reply` alone).
  std::function<bool(std::string_view plugin, std::string_view operation, const json::Value& args,
                     const CallReply& reply)>
      shell_operation;
  // The other plugins' operations: the compact JSON of the result or the error text.
  std::function<Result<std::string>(std::string_view plugin, std::string_view operation,
                                    const json::Value& args)>
      plugin_operation;
  // An application command: answers through `reply` exactly once ("Command {} not found"
  // for a name it does not know).
  std::function<void(std::string name, const json::Value& args, CallReply reply)> command;
};

// True for the plugins whose operations need the window (answered by `shell_operation`).
bool served_by_shell(std::string_view plugin);

// Routes one well-formed call; `reply` runs exactly once.
void route_call(const PermissionTable& permissions, const CallOrigin& origin, const std::string& name,
                const json::Value& args, const CallHandlers& handlers, const CallReply& reply);

// Answers the call with the compact JSON of `value`.
void answer(const CallReply& reply, const json::Value& value);

// "Command {} not found"
std::string command_not_found(std::string_view name);

}  // namespace fenro
