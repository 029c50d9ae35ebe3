/*
 * Adds the update, modrinth, export and import commands to the caller's table, in that order,
 * through one call.
 */
#include "src/modpack_commands.h"

#include "src/modrinth.h"
#include "src/mrpack_export.h"
#include "src/mrpack_import.h"
#include "src/update_check.h"

namespace fenro {

void register_update_and_modpack_commands(CommandTable& table) {
  register_update_command(table);
  register_modrinth_command(table);
  register_export_command(table);
  register_import_command(table);
}

}  // namespace fenro
