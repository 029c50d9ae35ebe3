#pragma once
// The launcher's settings: the record in the shared state, its copy in
// settings.json, and the page's settings commands.

#include "model/result.h"
#include "model/settings.h"
#include "src/core/app_state.h"
#include "src/core/dispatch.h"

namespace fenro {

Settings get_settings(AppState& state);

// Replaces the record, then writes settings.json under the settings lock.
// Errors: "Serialize error: {}" or "Write error: {}"; the new record stays in
// memory either way.
Status update_settings(AppState& state, Settings settings);

// get_settings, update_settings.
void register_settings_commands(CommandTable& table);

}  // namespace fenro
