#pragma once
// Where one page call goes.  "plugin:" names are checked against the permission table first
// (refusal: "Command {} not allowed by ACL"); a passing call runs the operation's code from the
// operation table; every other name goes to the application's command handler.  A granted
// operation the table does not have is refused with "Command {} not found" (the operation's
// name).  Free of GTK: the window fills the table, tests fill it with fakes.

#include <functional>
#include <string>
#include <string_view>

#include "config/permissions.h"
#include "model/command_answer.h"
#include "model/json.h"
#include "model/result.h"
#include "src/shell/operation_table.h"

namespace fenro {

// An application command: answers through `reply` exactly once ("Command {} not found" for a
// name it does not know).
using CommandHandlerFn = std::function<void(std::string name, json::Value args, CallReply reply)>;

// Routes one well-formed call; `reply` runs exactly once.
void route_call(const PermissionTable& permissions, const CallOrigin& origin, const std::string& name,
                json::Value args, const OperationTable& operations, const CommandHandlerFn& command,
                const CallReply& reply);

// Answers the call with the compact JSON of `value`.
void answer(const CallReply& reply, const json::Value& value);

}  // namespace fenro
