#pragma once
// The page's two version-list commands: fetch_versions (every game version of
// the manifest) and fetch_fabric_versions (the Fabric loaders of one game
// version).  Each asks the services of the AppState it runs with.

#include "src/core/dispatch.h"

namespace fenro {

void register_version_commands(CommandTable& table);

}  // namespace fenro
