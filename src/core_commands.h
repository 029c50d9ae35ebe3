#pragma once
// The application core's own commands: accounts, profiles, settings and
// instance resources.  Sign-in and launch add theirs from their own folders.

#include "src/dispatch.h"

namespace fenro {

void register_core_commands(CommandTable& table);

}  // namespace fenro
