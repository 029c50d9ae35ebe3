/*
 * Keeps the page's operations in a sorted map from full name to code. Code that answers at once is
 * wrapped to look like code that answers later, so a lookup yields one kind of handler whichever
 * way it was added. Plugins are taken out by name prefix, which is how optional ones disappear
 * after the whole table has been built.
 */
#include "src/shell/operation_table.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "config/permissions.h"
#include "src/platform/log.h"

namespace fenro {

namespace {

std::string full_name(std::string_view plugin, std::string_view operation) {
  return fmt::format("{}{}|{}", kPluginPrefix, plugin, operation);
}

}  // namespace

void OperationTable::add(std::string_view plugin, std::string_view operation, OperationHandler handler) {
  handlers_.insert_or_assign(full_name(plugin, operation), std::move(handler));
}

void OperationTable::add_immediate(std::string_view plugin, std::string_view operation,
                                   ImmediateHandler handler) {
  add(plugin, operation, [handler = std::move(handler)](const PluginCall& call, const CallReply& reply) {
    // A placeholder, since a Result must hold something; the call or the catch below replaces it.
    Result<std::string> result = err("");
    try {
      result = handler(call);
    } catch (const std::exception& e) {
      logger("shell")->error("plugin operation {} failed unexpectedly: {}", call.name, e.what());
      result = err(fmt::format("Command {} failed unexpectedly: {}", call.name, e.what()));
    }
    // The reply is made outside the try block, so an exception from the reply itself is not taken
    // for a failed operation and answered a second time.
    if (result) {
      reply({true, std::move(result).value()});
    } else {
      reply({false, result.error()});
    }
  });
}

void OperationTable::remove_plugin(std::string_view plugin) {
  // An empty operation leaves a prefix ending in "|", as in "plugin:fs|", so a plugin whose name
  // merely starts with "fs" keeps its entries.
  const std::string prefix = full_name(plugin, "");
  std::erase_if(handlers_, [&prefix](const auto& entry) { return entry.first.starts_with(prefix); });
}

const OperationHandler* OperationTable::find(std::string_view name) const {
  // The map's transparent comparison lets it search by string_view without building a string. The
  // pointer returned stays good until that entry is removed.
  auto found = handlers_.find(name);
  return found == handlers_.end() ? nullptr : &found->second;
}

std::vector<std::string> OperationTable::names() const {
  std::vector<std::string> names;
  names.reserve(handlers_.size());
  for (const auto& [name, handler] : handlers_) names.push_back(name);
  return names;
}

void keep_registered_plugins(OperationTable& table, std::span<const std::string> registered) {
  for (std::string_view plugin : kOptionalPlugins) {
    // Only the optional plugins are looped over, so a name in the list that is not one of them has
    // no effect.
    if (std::find(registered.begin(), registered.end(), plugin) == registered.end()) {
      table.remove_plugin(plugin);
    }
  }
}

}  // namespace fenro
