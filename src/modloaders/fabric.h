#pragma once
// The Fabric loader: its loader list, the choice of a loader version, its
// launch profile, and the merge of that profile into a game version's document.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/fabric.h"
#include "model/profile.h"
#include "model/result.h"
#include "model/version_json.h"
#include "src/platform/endpoints.h"

namespace fenro {

// Paths under `endpoints.fabric_meta`; the versions in them are percent-encoded.
std::string fabric_loader_list_path(std::string_view game_version);
std::string fabric_profile_path(std::string_view game_version, std::string_view loader_version);

// The loader versions for a game version, in the service's order.  Errors:
// "Failed to fetch Fabric versions: {}", "Failed to parse Fabric versions: {}".
Result<std::vector<FabricLoaderVersion>> fetch_fabric_loader_versions(const Endpoints& endpoints,
                                                                      std::string_view game_version);

// The profile's `loader_version` when it has one (even an empty text; the
// loader list is then not asked for), else the first stable loader of its
// `mc_version`, else the first loader; none when the list is empty (Fabric
// does not support that game version).  Errors: those of the loader list.
Result<std::optional<std::string>> find_fabric_loader(const Profile& profile, const Endpoints& endpoints);

inline constexpr std::string_view kNoFabricLoaderText = "No Fabric loader versions available";

// find_fabric_loader, with "No Fabric loader versions available" for an empty list.
Result<std::string> choose_fabric_loader(const Profile& profile, const Endpoints& endpoints);

// The launch profile of one loader version.  Errors:
// "Failed to fetch Fabric version json: {}", "Failed to parse Fabric version json: {}".
Result<FabricVersionJson> fetch_fabric_profile(const Endpoints& endpoints, std::string_view game_version,
                                               std::string_view loader_version);

// The Fabric main class replaces the game's; the Fabric libraries are appended
// after the game's own, by name and repository only.  Nothing else changes.
void merge_fabric_profile(VersionJson& version, const FabricVersionJson& fabric);

// The whole Fabric set-up of a launch: choose the loader, fetch its profile, merge it.
Status set_up_fabric(const Endpoints& endpoints, const Profile& profile, VersionJson& version);

}  // namespace fenro
