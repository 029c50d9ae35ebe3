// The path plugin: path text operations and the application's per-user base folders.

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "model/result_macros.h"
#include "src/platform/data_dir.h"
#include "src/shell/plugin_operations.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;

// Lexically normal, without a trailing separator; "." for nothing.
fs::path normal_form(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  // A trailing separator shows as an empty file name: "/a/c/" becomes "/a/c" here. "/" has no
  // relative part, so it is left alone and not stripped.
  if (normal.has_relative_path() && normal.filename().empty()) normal = normal.parent_path();
  if (normal.empty()) normal = ".";
  return normal;
}

// A folder from the environment counts only when it is absolute (the XDG base-directory rules);
// else `home_suffix` under $HOME; nullopt when neither is known.
std::optional<fs::path> xdg_base(const char* variable, const char* home_suffix) {
  // Tries the variable first with nothing appended, then $HOME with the suffix. A null
  // `home_suffix` skips the second try, for folders that have no default. With XDG_CONFIG_HOME set
  // to "relative/config" the absolute test fails and the result is $HOME/.config.
  for (auto [value, suffix] :
       {std::pair{std::getenv(variable), ""}, std::pair{std::getenv("HOME"), home_suffix}}) {
    if (value == nullptr || suffix == nullptr) continue;
    fs::path base(value);
    if (!base.empty() && base.is_absolute()) return suffix[0] == '\0' ? base : base / suffix;
  }
  return std::nullopt;
}

// Lets a missing base through unchanged, so that `base_directory` reports it in one place.
std::optional<fs::path> under(std::optional<fs::path> base, std::string_view name) {
  if (!base) return std::nullopt;
  return *base / name;
}

Result<fs::path> base_directory(const PluginEnv& env, std::string_view name) {
  const std::string_view id = env.identifier;
  std::optional<fs::path> dir;
  if (name == "AppData" || name == "AppLocalData") {
    // Taken from the environment object and not worked out again from XDG variables, so the page
    // is told the same folder that the shell was set up with.
    dir = env.app_data_dir;
  } else if (name == "AppConfig") {
    dir = under(xdg_base("XDG_CONFIG_HOME", ".config"), id);
  } else if (name == "AppCache") {
    dir = under(xdg_base("XDG_CACHE_HOME", ".cache"), id);
  } else if (name == "AppLog") {
    dir = default_log_dir(id);
  } else if (name == "Data" || name == "LocalData") {
    dir = xdg_base("XDG_DATA_HOME", ".local/share");
  } else if (name == "Config") {
    dir = xdg_base("XDG_CONFIG_HOME", ".config");
  } else if (name == "Cache") {
    dir = xdg_base("XDG_CACHE_HOME", ".cache");
  } else if (name == "State") {
    dir = xdg_base("XDG_STATE_HOME", ".local/state");
  } else if (name == "Home") {
    // HOME is passed as the variable itself, which puts it under the same absolute-path rule;
    // there is nothing further to fall back on.
    dir = xdg_base("HOME", nullptr);
  } else if (name == "Runtime") {
    dir = xdg_base("XDG_RUNTIME_DIR", nullptr);
  } else if (name == "Temp") {
    std::error_code ec;
    dir = fs::temp_directory_path(ec);
    if (ec) dir.reset();
  } else {
    return err(fmt::format("unknown base directory: {}", name));
  }
  // Covers a folder that could not be found as well as an empty path, so success always carries a
  // path with text in it.
  if (!dir || dir->empty()) return err(fmt::format("base directory {} is not set", name));
  return *dir;
}

// `/=` drops what was gathered so far when a part is absolute: "a" and "/abs" give "/abs". Dots
// are folded only after joining, so "/a", "b/../c" and "d/" give "/a/c/d". An empty list gives
// ".".
Result<fs::path> joined(const PluginCall& call) {
  ASSIGN_OR_RETURN(auto paths, read_arg<std::vector<std::string>>(call, "paths"));
  fs::path path;
  for (const std::string& part : paths) path /= part;
  return normal_form(path);
}

// One reader for the operations that take a single path; `op` picks the answer, and a name that
// matches no branch is handled as basename. `text` stays as given for error messages, while `path`
// is the normal form without a trailing separator, so "/a/b/" has the base name "b".
Result<std::string> name_op(const PluginCall& call, std::string_view op) {
  ASSIGN_OR_RETURN(auto text, read_arg<std::string>(call, "path"));
  fs::path path = fs::path(text).lexically_normal();
  if (path.has_relative_path() && path.filename().empty()) path = path.parent_path();
  if (op == "is_absolute") return answer_value(fs::path(text).is_absolute());
  if (op == "normalize") return answer_value(normal_form(text).string());
  if (op == "dirname") {
    // Refuses "/", which has no relative part, and "name", whose parent would be empty. "/a"
    // passes both tests and gives "/".
    if (!path.has_relative_path() || !path.has_parent_path())
      return err(fmt::format("path {} has no parent", text));
    return answer_value(path.parent_path().string());
  }
  if (op == "extname") {
    std::string ext = path.extension().string();
    // The library's extension includes the dot, which the page does not get: ".json" becomes
    // "json". An empty extension is returned as it is, since substr(1) on it would throw.
    return answer_value(ext.empty() ? ext : ext.substr(1));
  }
  // basename
  std::string name = path.has_relative_path() ? path.filename().string() : std::string();
  if (name.empty() || name == "." || name == "..") return err(fmt::format("path {} has no base name", text));
  ASSIGN_OR_RETURN(auto ext, read_arg_or<std::string>(call, "ext", ""));
  // The suffix is cut only from a longer name, so the result is never empty: "file.tar.gz" without
  // ".gz" is 11 - 3 = 8 characters, "file.tar", but a file named ".gz" keeps its name.
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) name.resize(name.size() - ext.size());
  return answer_value(name);
}

}  // namespace

std::filesystem::path default_app_data_dir(std::string_view identifier) {
  // The launcher's own data folder sits in the same base folder, so its rules (absolute XDG value,
  // else ~/.local/share) are the ones to follow.
  return data_dir_from(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")).parent_path() / identifier;
}

void add_path_operations(OperationTable& table, const PluginEnv& env) {
  // `op` is captured as a view; this holds because the views point at string literals, which live
  // as long as the program.
  for (std::string_view op : {"basename", "dirname", "extname", "is_absolute", "normalize"}) {
    add_env_operation(table, env, "path", op,
                      [op](const PluginEnv&, const PluginCall& call) { return name_op(call, op); });
  }
  add_env_operation(table, env, "path", "join",
                    [](const PluginEnv&, const PluginCall& call) -> Result<std::string> {
                      ASSIGN_OR_RETURN(fs::path path, joined(call));
                      return answer_value(path.string());
                    });
  add_env_operation(
      table, env, "path", "resolve", [](const PluginEnv&, const PluginCall& call) -> Result<std::string> {
        ASSIGN_OR_RETURN(fs::path path, joined(call));
        std::error_code ec;
        fs::path current = fs::current_path(ec);
        if (ec) {
          return err(fmt::format("failed to resolve: the current folder is unknown ({})", ec.message()));
        }
        // An absolute `path` replaces the current folder in this join, so "/x", "y", ".." gives
        // "/x" wherever the program runs.
        return answer_value(normal_form(current / path).string());
      });
  add_env_operation(table, env, "path", "resolve_directory",
                    [](const PluginEnv& env, const PluginCall& call) -> Result<std::string> {
                      ASSIGN_OR_RETURN(std::string name, read_arg<std::string>(call, "directory"));
                      ASSIGN_OR_RETURN(fs::path base, base_directory(env, name));
                      ASSIGN_OR_RETURN(std::string rest, read_arg_or<std::string>(call, "path", ""));
                      // Joining an empty `rest` leaves a trailing separator, which `normal_form`
                      // removes. The result is worked out as text; the folder is not created here.
                      return answer_value(normal_form(base / rest).string());
                    });
}

}  // namespace fenro
