#pragma once
// The page's plugin operations in one table: "plugin:<plugin>|<operation>" -> the code that
// answers it.  Each plugin adds its own operations (plugins.h for those that need no window,
// window_operations.h for the window's); the call router looks every granted call up here, so an
// operation exists exactly when it is in the table.  The permission table grants the same names
// (a test holds the two together).

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/command_answer.h"
#include "model/result.h"
#include "src/shell/plugin_args.h"

namespace fenro {

using CallReply = std::function<void(CommandAnswer)>;

// An operation's code: answers through `reply` exactly once, now or later (a dialog answers when
// the user closes it).
using OperationHandler = std::function<void(const PluginCall& call, const CallReply& reply)>;

// An operation that answers at once: the compact JSON of its result, or its error text.
using ImmediateHandler = std::function<Result<std::string>(const PluginCall& call)>;

class OperationTable {
 public:
  // Sets the code of "plugin:<plugin>|<operation>", replacing earlier code.
  void add(std::string_view plugin, std::string_view operation, OperationHandler handler);

  // The same for code that answers at once.  An exception it throws (out of memory) is logged
  // and answered "Command {name} failed unexpectedly: {what}".
  void add_immediate(std::string_view plugin, std::string_view operation, ImmediateHandler handler);

  // Takes out every operation of the plugin.
  void remove_plugin(std::string_view plugin);

  // The code of a full name ("plugin:fs|read_file"), or nullptr.
  const OperationHandler* find(std::string_view name) const;

  // Every full name in the table, sorted.
  std::vector<std::string> names() const;

 private:
  std::map<std::string, OperationHandler, std::less<>> handlers_;
};

// The plugins a program may leave out; their operations are in the window only when the
// program names them (ShellHooks::plugins).  Every other plugin is always there.
inline constexpr std::string_view kOptionalPlugins[] = {"shell", "fs",      "http",  "store",
                                                        "os",    "process", "dialog"};

// Takes out the optional plugins that `registered` does not name.
void keep_registered_plugins(OperationTable& table, std::span<const std::string> registered);

}  // namespace fenro
