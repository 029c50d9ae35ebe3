#pragma once
// Game version metadata, asked for again every time: the version manifest and
// one version's own document.  Nothing of it is stored.

#include <string>
#include <string_view>

#include "model/result.h"
#include "model/version_json.h"
#include "model/version_manifest.h"
#include "src/platform/endpoints.h"

namespace fenro {

inline constexpr std::string_view kVersionManifestPath = "/mc/game/version_manifest_v2.json";

// The manifest from `endpoints.version_manifest`.  Errors:
// "Failed to fetch version manifest: {}", "Failed to parse version manifest: {}".
Result<VersionManifest> fetch_version_manifest(const Endpoints& endpoints);

// The version document at `url`.  Errors:
// "Failed to fetch version json: {}", "Failed to parse version json: {}".
Result<VersionJson> fetch_version_json(const TransferLimits& limits, std::string_view url);

// The document of the game version `mc_version`: the first manifest entry with
// exactly that id names it.  Errors: those of the two fetches, and
// "Version {} not found" (no document is asked for then).
Result<VersionJson> fetch_game_version(const Endpoints& endpoints, std::string_view mc_version);

}  // namespace fenro
