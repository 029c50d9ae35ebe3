// The os plugin: what the page may learn about the system.

#include <sys/utsname.h>

#include <cstdlib>
#include <string>

#include "src/shell/plugin_operations.h"

namespace fenro {
namespace {

// The machine as the page's names go: the 32-bit x86 and ARM families under one name each.
std::string arch_name(std::string machine) {
  if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") return "x86";
  if (machine.starts_with("armv")) return "arm";
  return machine;
}

// "de_DE.UTF-8@euro" -> "de-DE"; null for no locale, "C" or "POSIX".
json::Value locale_tag() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string tag(value);
    tag = tag.substr(0, tag.find_first_of(".@"));
    if (tag.empty() || tag == "C" || tag == "POSIX") return nullptr;
    for (char& c : tag) {
      if (c == '_') c = '-';
    }
    return tag;
  }
  return nullptr;
}

struct utsname system_names() {
  struct utsname names {};
  ::uname(&names);
  return names;
}

}  // namespace

void add_os_operations(OperationTable& table, const PluginEnv& env) {
  auto add = [&](std::string_view op, std::function<json::Value()> value) {
    add_env_operation(table, env, "os", op,
                      [value](const PluginEnv&, const PluginCall&) { return answer_value(value()); });
  };
  add("arch", [] { return arch_name(system_names().machine); });
  add("exe_extension", [] { return json::Value(""); });
  add("family", [] { return json::Value("unix"); });
  add("locale", locale_tag);
  add("os_type", [] { return json::Value("linux"); });
  add("platform", [] { return json::Value("linux"); });
  add("version", [] { return json::Value(std::string(system_names().release)); });
}

}  // namespace fenro
