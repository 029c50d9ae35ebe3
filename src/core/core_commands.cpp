/*
 * Fills a command table by letting each group of core commands add its own handlers, before the
 * table is moved into the Dispatcher.
 */
#include "src/core/core_commands.h"

#include "src/core/account_store.h"
#include "src/core/instance_resources.h"
#include "src/core/modpack_commands.h"
#include "src/core/profile_store.h"
#include "src/core/settings_store.h"

namespace fenro {

void register_core_commands(CommandTable& table) {
  register_account_commands(table);
  register_profile_commands(table);
  register_settings_commands(table);
  register_instance_resource_commands(table);
  register_update_and_modpack_commands(table);
}

}  // namespace fenro
