#include "src/core/update_check.h"

#include "model/result_macros.h"
#include "src/core/launcher_version.h"
#include "src/platform/http.h"
#include "src/platform/log.h"

namespace fenro {

std::string update_manifest_url(std::string_view server) {
  while (!server.empty() && server.back() == '/') server.remove_suffix(1);
  return std::string(server) + std::string(kUpdateManifestPath);
}

Result<std::optional<UpdateInfo>> check_for_updates(const UpdateCheck& check) {
  // No header of our own: the manifest is a plain static file.
  HttpRequest request;
  request.url = check.manifest_url;
  request.timeout = check.timeout;
  request.limits = check.limits;
  auto response = http_send(request);
  if (!response) return err("Failed to check updates: " + response.error());
  // A missing manifest (or a server in trouble) is no reason to bother the player.
  if (!is_success(response->status)) return std::optional<UpdateInfo>{};

  auto info = decode_json<UpdateInfo>(*response);
  if (!info) return err("Failed to parse update info: " + info.error());

  auto log = logger("update");
  // Any other text counts as an update, older or differently written versions included.
  if (info->version != check.current_version) {
    log->info("[Update] New version available: {} (current: {})", info->version, check.current_version);
    return std::optional<UpdateInfo>(std::move(info).value());
  }
  log->info("[Update] Up to date ({})", check.current_version);
  return std::optional<UpdateInfo>{};
}

void register_update_command(CommandTable& table) {
  table.add("check_for_updates", [](const CommandContext& call) -> Result<std::string> {
    UpdateCheck check;
    check.manifest_url = update_manifest_url(call.state.endpoints.update_server);
    check.current_version = std::string(launcher_version());
    check.limits = call.state.endpoints.limits;
    ASSIGN_OR_RETURN(auto update, check_for_updates(check));
    if (!update.has_value()) return answer_null();
    return answer_json(*update);
  });
}

}  // namespace fenro
