#pragma once
// Looks up which version of a Modrinth project suits a game version and a mod
// loader: the first version of the list the Modrinth API answers, unchanged.

#include <string>
#include <string_view>

#include "model/json.h"
#include "model/result.h"
#include "src/core/dispatch.h"
#include "src/platform/transfer_limits.h"

namespace fenro {

struct ModrinthQuery {
  std::string slug;         // the project's slug or id
  std::string mc_version;   // e.g. "1.21.4"
  std::string loader_type;  // "vanilla" asks for any loader
};

// <api>/v2/project/<slug>/version?game_versions=[%22<mc>%22]&loaders=[%22<loader>%22]
// (loaders=[] for "vanilla"), each value percent-encoded.
std::string modrinth_versions_url(std::string_view api_base, const ModrinthQuery& query);

// The first version of the API's list whatever the status, as a generic value.  Errors: the HTTP
// client's own text (transport, or "error decoding response body" for anything but a JSON array),
// or "No compatible version found" for an empty list.
Result<json::Value> resolve_modrinth_version(std::string_view api_base, std::string_view user_agent,
                                             const ModrinthQuery& query, const TransferLimits& limits = {});

// resolve_modrinth_version (arguments slug, mcVersion, loaderType).
void register_modrinth_command(CommandTable& table);

}  // namespace fenro
