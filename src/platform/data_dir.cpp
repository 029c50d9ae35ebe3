#include "src/platform/data_dir.h"

#include <cstdlib>
#include <optional>

namespace fenro {
namespace {

// A base folder from the environment is only used when it is an absolute path;
// a relative one would move with the current folder.
std::optional<std::filesystem::path> absolute_base(const char* value) {
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path p(value);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

std::filesystem::path user_base(const char* xdg_value, const char* home, const char* home_suffix) {
  if (auto xdg = absolute_base(xdg_value)) return *xdg;
  if (auto h = absolute_base(home)) return *h / home_suffix;
  return std::filesystem::path(".");
}

}  // namespace

std::filesystem::path data_dir_from(const char* xdg_data_home, const char* home) {
  return user_base(xdg_data_home, home, ".local/share") / ".fenroclient";
}

std::filesystem::path default_data_dir() {
  return data_dir_from(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::filesystem::path log_dir_from(const char* xdg_state_home, const char* home, std::string_view app_id) {
  return user_base(xdg_state_home, home, ".local/state") / std::filesystem::path(app_id) / "logs";
}

std::filesystem::path default_log_dir(std::string_view app_id) {
  return log_dir_from(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"), app_id);
}

}  // namespace fenro
