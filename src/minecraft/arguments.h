#pragma once
// The game's two argument lists, built from the version document's templates
// and the values of one launch.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"
#include "model/version_json.h"

namespace fenro {

// The values of one launch that the argument lists and the game start read.
struct LaunchOptions {
  std::string java_path;
  // The profile's extra arguments, split at white space (see split_unicode_whitespace).
  std::vector<std::string> jvm_args;
  std::vector<std::string> game_args;
  std::filesystem::path game_dir;
  std::filesystem::path natives_dir;
  std::string username;
  std::string uuid;
  std::string access_token;
  std::string xuid;
  std::string client_id;
  std::string version_name;
  std::filesystem::path assets_dir;
  // Where versions before 1.7 read their assets by name (see asset_layout.h);
  // empty stands for assets_dir.
  std::filesystem::path game_assets;
  std::string asset_index;
  std::uint32_t memory_mb = 0;
  std::uint32_t resolution_width = 0;
  std::uint32_t resolution_height = 0;
};

inline constexpr std::string_view kLauncherName = "FenroClient";
inline constexpr std::string_view kLauncherVersion = "0.1.0";

// Placeholder name (without "${" and "}") -> value.
using PlaceholderMap = std::map<std::string, std::string, std::less<>>;

// `template_text` with every "${name}" whose name is a key replaced by its
// value; other marks stay as they are.  The text is scanned once from left to
// right, so a value that itself holds a mark is never expanded again.
std::string substitute_placeholders(std::string_view template_text, const PlaceholderMap& values);

// The uuid in 8-4-4-4-12 form when it has 32 characters once its dashes are
// removed; otherwise unchanged.
std::string dashed_uuid(std::string_view uuid);

// "token:<access token>:<uuid without dashes>", the session text versions
// before 1.7 read.  It holds the token: the launch log masks it.
std::string session_text(const LaunchOptions& options);

// natives_directory, launcher_name, launcher_version, classpath.
PlaceholderMap jvm_placeholders(const LaunchOptions& options, std::string_view classpath);
// The values the game templates use (auth_player_name, version_name, ...,
// user_properties = "{}", auth_session = session_text, game_assets).
PlaceholderMap game_placeholders(const VersionJson& version, const LaunchOptions& options);

// Whether a conditional JVM template (an object with "rules") applies on the
// system named `os_name` ("linux", "windows", "osx"): the last rule whose
// os.name is that system decides; rules without an os name decide nothing.
bool jvm_entry_allowed(const json::Value& entry, std::string_view os_name);

// Memory and library-path flags, the version's JVM templates for `os_name`,
// the profile's extra JVM arguments, then "-cp" and `classpath`.
std::vector<std::string> build_jvm_arguments(const VersionJson& version, const LaunchOptions& options,
                                             std::string_view classpath, std::string_view os_name);

// The version's game templates (entries that depend on features left out), or
// the older single-text form when the version has no "arguments".
std::vector<std::string> build_game_arguments(const VersionJson& version, const LaunchOptions& options);

}  // namespace fenro
