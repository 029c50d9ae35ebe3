#pragma once
// One mod, resource pack or shader pack of a profile, as kept in the
// instance's resources.json, and the type-to-folder table that the launch,
// the modpack export and the modpack import share.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/json.h"

namespace fenro {

// The digests a source publishes for a resource's file (lower-case hex, as Modrinth gives them).
struct ResourceHashes {
  std::optional<std::string> sha1;
  std::optional<std::string> sha512;

  friend bool operator==(const ResourceHashes&, const ResourceHashes&) = default;
  static constexpr auto json_record() {
    return json::record("ResourceHashes", json::omissible("sha1", &ResourceHashes::sha1),
                        json::omissible("sha512", &ResourceHashes::sha512));
  }
};

struct InstanceResource {
  std::string slug;
  std::string title;
  std::optional<std::string> icon_url;
  std::string resource_type;
  bool enabled = false;
  std::optional<std::string> version_id;
  std::optional<std::string> file_name;
  std::optional<std::string> file_url;
  // What the source says about the file, when it says it (a modpack index, the Modrinth file a
  // search picked): the launch refuses a download that differs.  Lists written before these
  // members existed read, and are written back, exactly as before.
  std::optional<std::uint64_t> file_size{};
  std::optional<ResourceHashes> hashes{};

  friend bool operator==(const InstanceResource&, const InstanceResource&) = default;
  static constexpr auto json_record() {
    return json::record("InstanceResource", json::field("slug", &InstanceResource::slug),
                        json::field("title", &InstanceResource::title),
                        json::field("icon_url", &InstanceResource::icon_url),
                        json::field("resource_type", &InstanceResource::resource_type),
                        json::field("enabled", &InstanceResource::enabled),
                        json::field("version_id", &InstanceResource::version_id),
                        json::field("file_name", &InstanceResource::file_name),
                        json::field("file_url", &InstanceResource::file_url),
                        json::omissible("file_size", &InstanceResource::file_size),
                        json::omissible("hashes", &InstanceResource::hashes));
  }
};

// The three known resource types and the folder each one lives in (inside the
// game folder and inside a modpack alike).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kResourceFolders = {{
    {"mod", "mods"},
    {"resourcepack", "resourcepacks"},
    {"shader", "shaderpacks"},
}};

// The folder of a resource type, compared exactly; none for any other text.
inline std::optional<std::string_view> resource_folder(std::string_view resource_type) {
  for (const auto& [type, folder] : kResourceFolders) {
    if (type == resource_type) return folder;
  }
  return std::nullopt;
}

// The resource type whose files live in a folder ("mods" -> "mod"); none for any other name.
inline std::optional<std::string_view> resource_type_of_folder(std::string_view folder_name) {
  for (const auto& [type, folder] : kResourceFolders) {
    if (folder == folder_name) return type;
  }
  return std::nullopt;
}

// The digests of a "hashes" object as Modrinth and modpack indexes give them: "sha1" and "sha512"
// when each is a text of hex digits of its algorithm's length (other members, and texts that are
// no such digest, are passed over); none when neither is there.
std::optional<ResourceHashes> published_hashes(const json::Value* hashes);

// Whether the launch installs the entry and the modpack export lists it: switched
// on, of a known type, and with both a file name and a download address.
inline bool is_installable(const InstanceResource& resource) {
  return resource.enabled && resource_folder(resource.resource_type).has_value() &&
         resource.file_name.has_value() && resource.file_url.has_value();
}

}  // namespace fenro
