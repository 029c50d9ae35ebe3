#include "src/minecraft/version_commands.h"

#include <string>

#include "src/minecraft/versions.h"
#include "src/modloaders/fabric.h"

namespace fenro {

void register_version_commands(CommandTable& table) {
  table.add("fetch_versions", [](const CommandContext& call) -> Result<std::string> {
    auto manifest = fetch_version_manifest(call.state.endpoints);
    if (!manifest) return std::move(manifest).take_error();
    return answer_json(manifest->versions);
  });
  table.add("fetch_fabric_versions", [](const CommandContext& call) -> Result<std::string> {
    auto mc_version = read_arg<std::string>(call, "mcVersion");
    if (!mc_version) return std::move(mc_version).take_error();
    auto loaders = fetch_fabric_loader_versions(call.state.endpoints, *mc_version);
    if (!loaders) return std::move(loaders).take_error();
    return answer_json(*loaders);
  });
}

}  // namespace fenro
