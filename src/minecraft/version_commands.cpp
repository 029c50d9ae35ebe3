/*
 * Registers two handlers that fetch a list and answer it as JSON; a failed step returns its error
 * early through ASSIGN_OR_RETURN.
 */
#include "src/minecraft/version_commands.h"

#include <string>

#include "model/result_macros.h"
#include "src/minecraft/versions.h"
#include "src/modloaders/fabric.h"

namespace fenro {

void register_version_commands(CommandTable& table) {
  table.add("fetch_versions", [](const CommandContext& call) -> Result<std::string> {
    ASSIGN_OR_RETURN(auto manifest, fetch_version_manifest(call.state.endpoints));
    return answer_json(manifest.versions);
  });
  table.add("fetch_fabric_versions", [](const CommandContext& call) -> Result<std::string> {
    // Read before the fetch, so a call without mcVersion ends here and sends no request.
    ASSIGN_OR_RETURN(auto mc_version, read_arg<std::string>(call, "mcVersion"));
    ASSIGN_OR_RETURN(auto loaders, fetch_fabric_loader_versions(call.state.endpoints, mc_version));
    return answer_json(loaders);
  });
}

}  // namespace fenro
