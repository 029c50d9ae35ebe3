#pragma once
// Where the launcher keeps its data and its log on this machine.

#include <filesystem>
#include <string_view>

namespace fenro {

// ".fenroclient" under `xdg_data_home`, else under `home` + "/.local/share", else under "."
// (null, empty or relative values count as unknown, as the XDG base-directory rules say).
std::filesystem::path data_dir_from(const char* xdg_data_home, const char* home);

// data_dir_from with $XDG_DATA_HOME and $HOME.
std::filesystem::path default_data_dir();

// `xdg_state_home`/<app_id>/logs, else `home`/.local/state/<app_id>/logs, else ./<app_id>/logs.
std::filesystem::path log_dir_from(const char* xdg_state_home, const char* home, std::string_view app_id);

// log_dir_from with $XDG_STATE_HOME and $HOME.
std::filesystem::path default_log_dir(std::string_view app_id);

}  // namespace fenro
