/*
 * Turns a launch profile into a Fabric launch by settling on a loader version, downloading that
 * loader's profile and folding it into the game's version document. set_up_fabric runs these steps
 * in order, each needing the result of the one before. No state is kept between calls, so a
 * profile without a pinned loader asks for the list on each set-up.
 */
#include "src/modloaders/fabric.h"

#include <fmt/format.h>

#include "model/result_macros.h"
#include "src/platform/http.h"
#include "src/platform/http_document.h"

namespace fenro {

// Encoding keeps a slash in a version from adding a segment to the path.
std::string fabric_loader_list_path(std::string_view game_version) {
  return fmt::format("/v2/versions/loader/{}", url_encode(game_version));
}

std::string fabric_profile_path(std::string_view game_version, std::string_view loader_version) {
  return fmt::format("/v2/versions/loader/{}/{}/profile/json", url_encode(game_version),
                     url_encode(loader_version));
}

Result<std::vector<FabricLoaderVersion>> fetch_fabric_loader_versions(const Endpoints& endpoints,
                                                                      std::string_view game_version) {
  return fetch_document<std::vector<FabricLoaderVersion>>(
      endpoints.fabric_meta + fabric_loader_list_path(game_version), endpoints.limits,
      "Failed to fetch Fabric versions", "Failed to parse Fabric versions");
}

Result<std::optional<std::string>> find_fabric_loader(const Profile& profile, const Endpoints& endpoints) {
  // A pinned version is taken as it stands, without a check against the loader list.
  if (profile.loader_version) return std::optional<std::string>(*profile.loader_version);
  ASSIGN_OR_RETURN(auto loaders, fetch_fabric_loader_versions(endpoints, profile.mc_version));
  if (loaders.empty()) return std::optional<std::string>();
  // List order decides, with no comparison of version numbers: given 0.3 unstable, 0.2 stable and
  // 0.1 stable, this picks 0.2.
  for (const FabricLoaderVersion& entry : loaders) {
    if (entry.loader.stable) return std::optional<std::string>(entry.loader.version);
  }
  return std::optional<std::string>(loaders.front().loader.version);
}

Result<std::string> choose_fabric_loader(const Profile& profile, const Endpoints& endpoints) {
  ASSIGN_OR_RETURN(auto loader, find_fabric_loader(profile, endpoints));
  if (!loader) return err(std::string(kNoFabricLoaderText));
  return std::move(*loader);
}

Result<FabricVersionJson> fetch_fabric_profile(const Endpoints& endpoints, std::string_view game_version,
                                               std::string_view loader_version) {
  return fetch_document<FabricVersionJson>(
      endpoints.fabric_meta + fabric_profile_path(game_version, loader_version), endpoints.limits,
      "Failed to fetch Fabric version json", "Failed to parse Fabric version json");
}

void merge_fabric_profile(VersionJson& version, const FabricVersionJson& fabric) {
  version.main_class = fabric.main_class;
  // Nothing looks for duplicates, so merging twice into one document would append the same
  // libraries again.
  for (const FabricLibrary& library : fabric.libraries) {
    Library merged;
    merged.name = library.name;
    merged.url = library.url;
    version.libraries.push_back(std::move(merged));
  }
}

Status set_up_fabric(const Endpoints& endpoints, const Profile& profile, VersionJson& version) {
  ASSIGN_OR_RETURN(auto loader, choose_fabric_loader(profile, endpoints));
  ASSIGN_OR_RETURN(auto fabric, fetch_fabric_profile(endpoints, profile.mc_version, loader));
  // Reached only after both steps above succeed, so an error leaves the version document
  // untouched.
  merge_fabric_profile(version, fabric);
  return {};
}

}  // namespace fenro
