#pragma once
// The application core's own commands: accounts, profiles, settings, instance
// resources, the update check, the Modrinth lookup and modpack export/import.  Sign-in and launch add theirs
// from their own folders.

#include "src/core/dispatch.h"

namespace fenro {

void register_core_commands(CommandTable& table);

}  // namespace fenro
