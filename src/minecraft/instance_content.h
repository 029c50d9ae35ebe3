#pragma once
// What a launch puts into the game folder besides the game itself: the
// profile's enabled mods, resource packs and shader packs, and for vanilla and
// Fabric profiles the launcher's own mod and Fabric API.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/instance_resource.h"
#include "model/json.h"
#include "model/profile.h"
#include "model/result.h"
#include "src/core/events.h"
#include "src/platform/download.h"
#include "src/platform/endpoints.h"

namespace fenro {

// Fabric API's project id on Modrinth.
inline constexpr std::string_view kFabricApiProject = "P7dR8mSH";
inline constexpr std::string_view kModrinthUserAgent = "FenroClient/0.1.0";
// The launcher's own mod: "resources/<name>" in the application's resource folder,
// "<name>" in the mods folder.
inline constexpr std::string_view kProductModFile = "fenroclient-mod.jar";

// The application's resource folder, or the reason it cannot be told.
using ResourceDirSource = std::function<Result<std::filesystem::path>()>;

// The folder of the running executable.
Result<std::filesystem::path> application_resource_dir();

// The entries whose `enabled` is set, in list order.
std::vector<const InstanceResource*> select_enabled_resources(const std::vector<InstanceResource>& resources);

// One name that stays in its folder: not empty, not "." or "..", no separator of any system, no NUL.
bool is_plain_file_name(std::string_view name);

// Whether any entry of the folder (file or folder) has a name beginning with
// "fabric-api", compared case-sensitively; a folder that cannot be listed holds none.
bool has_fabric_api_jar(const std::filesystem::path& mods_dir);

// The first element of `files` (an array) whose "primary" is true; null when none.
const json::Value* find_primary_file(const json::Value* files);

// `found` when set, else the first element of the version's non-empty "files" array, else null.
const json::Value* first_file_fallback(const json::Value* found, const json::Value& version);

// Everything a launch installs into the game folder, in order: enabled
// resources (report "Installing {} resources..." when there is at least one),
// then, when `loader_set_up`, the launcher's mod and Fabric API.  A resource
// whose file_size or hashes are known is checked against them.  Each file is
// written beneath its folder (mods, resourcepacks, shaderpacks: the folder's own
// path may be a link the player made), relative to that folder opened once.  Nothing of it
// ends the launch except a resource folder that cannot be told (its error
// text) and a resource whose fetched bytes are not the file described, or
// whose announced size is past the download ceiling (then it is not fetched):
// "Refused {folder}/{file_name}: {download_item's mismatch text}".
Status install_instance_content(DownloadClient& client, const Endpoints& endpoints, const EventSink& events,
                                const ResourceDirSource& resource_dir, const Profile& profile,
                                const std::filesystem::path& game_dir, bool loader_set_up);

}  // namespace fenro
