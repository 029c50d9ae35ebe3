#include "src/app/application.h"

#include <gtest/gtest.h>

#include <string>

#include "src/core/core_commands.h"

namespace fenro {
namespace {

// Every one of the page's 22 commands has code once all subsystems are wired:
// none of them may answer that it is unavailable.
TEST(Application, EveryCommandIsWired) {
  CommandTable table;
  register_core_commands(table);
  for (auto& registrar : subsystem_registrars()) registrar(table);
  for (std::string_view name : kCommandNames) {
    EXPECT_NE(table.find(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace fenro
