#include "src/core/modrinth.h"

#include <vector>

#include "model/result_macros.h"
#include "src/core/launcher_version.h"
#include "src/platform/http.h"

namespace fenro {

std::string modrinth_versions_url(std::string_view api_base, const ModrinthQuery& query) {
  while (!api_base.empty() && api_base.back() == '/') api_base.remove_suffix(1);
  // The API reads both filters as JSON arrays of strings; the values are encoded so that no slug
  // or version text can change the path or add query parameters of its own.
  std::string loaders =
      query.loader_type == "vanilla" ? "[]" : "[%22" + url_encode(query.loader_type) + "%22]";
  return std::string(api_base) + "/v2/project/" + url_encode(query.slug) + "/version?game_versions=[%22" +
         url_encode(query.mc_version) + "%22]&loaders=" + loaders;
}

Result<json::Value> resolve_modrinth_version(std::string_view api_base, std::string_view user_agent,
                                             const ModrinthQuery& query, const TransferLimits& limits) {
  HttpRequest request;
  request.url = modrinth_versions_url(api_base, query);
  request.limits = limits;
  request.headers.emplace_back("User-Agent", std::string(user_agent));
  ASSIGN_OR_RETURN(auto response, http_send(request));
  // The status is not looked at: the body decides (an error object of the API fails to decode).
  ASSIGN_OR_RETURN(auto versions, decode_json<std::vector<json::Value>>(response));
  if (versions.empty()) return err("No compatible version found");
  return std::move(versions.front());
}

void register_modrinth_command(CommandTable& table) {
  table.add("resolve_modrinth_version", [](const CommandContext& call) -> Result<std::string> {
    ModrinthQuery query;
    ASSIGN_OR_RETURN(auto slug, read_arg<std::string>(call, "slug"));
    ASSIGN_OR_RETURN(auto mc_version, read_arg<std::string>(call, "mcVersion"));
    ASSIGN_OR_RETURN(auto loader_type, read_arg<std::string>(call, "loaderType"));
    query.slug = std::move(slug);
    query.mc_version = std::move(mc_version);
    query.loader_type = std::move(loader_type);
    ASSIGN_OR_RETURN(auto version, resolve_modrinth_version(call.state.endpoints.modrinth_api,
                                                            "FenroClient/" + std::string(launcher_version()),
                                                            query, call.state.endpoints.limits));
    return answer_json(version);
  });
}

}  // namespace fenro
