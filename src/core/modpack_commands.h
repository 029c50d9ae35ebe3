#pragma once
// The commands that reach outside the shared state's stores: the update check,
// the Modrinth version lookup, and modpack export and import.

#include "src/core/dispatch.h"

namespace fenro {

// check_for_updates, resolve_modrinth_version, export_mrpack, import_mrpack.
void register_update_and_modpack_commands(CommandTable& table);

}  // namespace fenro
