#pragma once
// A game profile (an "instance" in the web interface) and the mod loader it
// asks for.  Stored as a list in profiles.json; travels whole between the
// back end and the page.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/json.h"

namespace fenro {

// Values are in the order of the names below (json::Enum relies on it).
enum class LoaderType { vanilla, fabric, forge, neoforge, quilt };

struct Profile {
  std::string id;
  std::string name;
  std::string icon;
  std::string mc_version;
  LoaderType loader_type = LoaderType::vanilla;
  std::optional<std::string> loader_version;
  std::optional<std::string> java_path;
  std::uint32_t memory_mb = 0;
  std::string jvm_args;
  std::string game_args;
  std::uint32_t resolution_width = 0;
  std::uint32_t resolution_height = 0;
  // Empty means the instance folder named after `id`.
  std::string game_dir;
  std::optional<std::string> last_played;
  std::uint64_t total_playtime = 0;
  std::string created;

  friend bool operator==(const Profile&, const Profile&) = default;
  static constexpr auto json_record() {
    return json::record(
        "Profile", json::field("id", &Profile::id), json::field("name", &Profile::name),
        json::field("icon", &Profile::icon), json::field("mc_version", &Profile::mc_version),
        json::field("loader_type", &Profile::loader_type),
        json::field("loader_version", &Profile::loader_version),
        json::field("java_path", &Profile::java_path), json::field("memory_mb", &Profile::memory_mb),
        json::field("jvm_args", &Profile::jvm_args), json::field("game_args", &Profile::game_args),
        json::field("resolution_width", &Profile::resolution_width),
        json::field("resolution_height", &Profile::resolution_height),
        json::field("game_dir", &Profile::game_dir), json::field("last_played", &Profile::last_played),
        json::field("total_playtime", &Profile::total_playtime), json::field("created", &Profile::created));
  }
};

template <>
struct json::Enum<LoaderType> {
  static constexpr std::array<std::string_view, 5> names = {"vanilla", "fabric", "forge", "neoforge",
                                                            "quilt"};
};

// The loader's name as it is written in JSON ("vanilla", "fabric", ...).
inline std::string_view loader_type_name(LoaderType type) {
  return json::Enum<LoaderType>::names[static_cast<std::size_t>(type)];
}

}  // namespace fenro
