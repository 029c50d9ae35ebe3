/*
 * Gathers four registration functions behind one call; each adds its own entry to the table it is
 * given.
 */
#include "src/core/modpack_commands.h"

#include "src/core/modrinth.h"
#include "src/core/mrpack_export.h"
#include "src/core/mrpack_import.h"
#include "src/core/update_check.h"

namespace fenro {

void register_update_and_modpack_commands(CommandTable& table) {
  register_update_command(table);
  register_modrinth_command(table);
  register_export_command(table);
  register_import_command(table);
}

}  // namespace fenro
