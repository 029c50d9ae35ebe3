#include "src/core/settings_store.h"

#include "model/json.h"
#include "model/result_macros.h"
#include "src/platform/atomic_file.h"

namespace fenro {

Settings get_settings(AppState& state) { return state.settings.copy(); }

Status update_settings(AppState& state, Settings settings) {
  state.settings.with([&](Settings& held) { held = std::move(settings); });
  // The save takes the lock again and writes what memory holds by then, so of
  // two updates racing, the file ends with the record memory ends with.
  return state.settings.with([&](Settings& held) -> Status {
    // The program's own records always serialize; no "Serialize error" arises.
    std::string text = json::to_pretty(held);
    Status written = write_file_atomic(state.data_dir / "settings.json", text);
    if (!written) return err("Write error: " + written.error());
    return {};
  });
}

void register_settings_commands(CommandTable& table) {
  table.add("get_settings", [](const CommandContext& call) { return answer_json(get_settings(call.state)); });
  table.add("update_settings", [](const CommandContext& call) -> Result<std::string> {
    ASSIGN_OR_RETURN(auto settings, read_arg<Settings>(call, "settings"));
    return answer_status(update_settings(call.state, std::move(settings)));
  });
}

}  // namespace fenro
