/*
 * Picks the one party that answers a page call and hands it `reply`; a branch that refuses replies
 * itself and returns at once, so no later step can answer again.
 */
#include "src/shell/call_router.h"

namespace fenro {

void route_call(const PermissionTable& permissions, const CallOrigin& origin, const std::string& name,
                json::Value args, const OperationTable& operations, const CommandHandlerFn& command,
                const CallReply& reply) {
  if (!is_plugin_call(name)) {
    if (command) {
      command(name, std::move(args), reply);
    } else {
      reply({false, not_found_text(name)});
    }
    return;
  }
  // Checked before the lookup, so an ungranted name gets the same refusal whether or not the table
  // has it.
  if (Status allowed = check_plugin_call(permissions, name, origin); !allowed) {
    reply({false, allowed.error()});
    return;
  }
  PluginCallName call;
  if (!split_plugin_call(name, call)) {  // a granted name always has its "|"
    reply({false, not_found_text(name)});
    return;
  }
  const OperationHandler* handler = operations.find(name);
  if (!handler) {
    reply({false, not_found_text(call.operation)});
    return;
  }
  (*handler)(PluginCall{name, args}, reply);
}

void answer(const CallReply& reply, const json::Value& value) { reply({true, json::to_compact(value)}); }

}  // namespace fenro
