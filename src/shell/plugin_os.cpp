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

}  // namespace

Result<std::string> run_os_operation(const PluginCall&, std::string_view op) {
  struct utsname names {};
  ::uname(&names);
  if (op == "arch") return answer_value(arch_name(names.machine));
  if (op == "exe_extension") return answer_value("");
  if (op == "family") return answer_value("unix");
  if (op == "locale") return answer_value(locale_tag());
  if (op == "os_type" || op == "platform") return answer_value("linux");
  if (op == "version") return answer_value(std::string(names.release));
  return err(not_found_text(op));
}

}  // namespace fenro
