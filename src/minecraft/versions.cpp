/*
 * Reads the manifest and single version documents through fetch_document, which gets one error
 * text for fetching and one for parsing. The look-up by id chains the two fetches.
 */
#include "src/minecraft/versions.h"

#include <fmt/format.h>

#include "model/result_macros.h"
#include "src/platform/http_document.h"

namespace fenro {

Result<VersionManifest> fetch_version_manifest(const Endpoints& endpoints) {
  return fetch_document<VersionManifest>(endpoints.version_manifest + std::string(kVersionManifestPath),
                                         endpoints.limits, "Failed to fetch version manifest",
                                         "Failed to parse version manifest");
}

Result<VersionJson> fetch_version_json(const TransferLimits& limits, std::string_view url) {
  return fetch_document<VersionJson>(std::string(url), limits, "Failed to fetch version json",
                                     "Failed to parse version json");
}

Result<VersionJson> fetch_game_version(const Endpoints& endpoints, std::string_view mc_version) {
  ASSIGN_OR_RETURN(auto manifest, fetch_version_manifest(endpoints));
  for (const VersionEntry& entry : manifest.versions) {
    // The match is exact: "1.21.4 " with a trailing blank does not find "1.21.4". The document's
    // address comes from the entry, not from endpoints.
    if (entry.id == mc_version) return fetch_version_json(endpoints.limits, entry.url);
  }
  return err(fmt::format("Version {} not found", mc_version));
}

}  // namespace fenro
