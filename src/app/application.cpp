/*
 * Gathers what the back end needs to start into one options record, with each subsystem's commands
 * carried as a function that fills a command table.
 */
#include "src/app/application.h"

#include <utility>

#include "src/auth/auth_commands.h"
#include "src/minecraft/launch_commands.h"
#include "src/minecraft/version_commands.h"
#include "src/platform/data_dir.h"
#include "src/platform/endpoints.h"

namespace fenro {

std::vector<std::function<void(CommandTable&)>> subsystem_registrars() {
  // Lambdas are needed where a registrar has a defaulted parameter, as register_auth_commands
  // does: a bare function name would lose the default.
  return {
      [](CommandTable& table) { register_auth_commands(table); },
      [](CommandTable& table) { register_version_commands(table); },
      [](CommandTable& table) { register_launch_commands(table); },
  };
}

BackendOptions application_options(EventSink events) {
  // The credential store is not set here, so the record's own default stands.
  BackendOptions options;
  options.data_dir = default_data_dir();
  options.endpoints = load_endpoints();
  options.events = std::move(events);
  options.log_dir = default_log_dir(kApplicationIdentifier);
  options.registrars = subsystem_registrars();
  return options;
}

}  // namespace fenro
