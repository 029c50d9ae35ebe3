#include "src/core/modrinth.h"

#include <vector>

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
  auto response = http_send(request);
  if (!response) return std::move(response).take_error();
  // The status is not looked at: the body decides (an error object of the API fails to decode).
  auto versions = decode_json<std::vector<json::Value>>(*response);
  if (!versions) return std::move(versions).take_error();
  if (versions->empty()) return err("No compatible version found");
  return std::move(versions->front());
}

void register_modrinth_command(CommandTable& table) {
  table.add("resolve_modrinth_version", [](const CommandContext& call) -> Result<std::string> {
    ModrinthQuery query;
    auto slug = read_arg<std::string>(call, "slug");
    if (!slug) return std::move(slug).take_error();
    auto mc_version = read_arg<std::string>(call, "mcVersion");
    if (!mc_version) return std::move(mc_version).take_error();
    auto loader_type = read_arg<std::string>(call, "loaderType");
    if (!loader_type) return std::move(loader_type).take_error();
    query.slug = std::move(slug).value();
    query.mc_version = std::move(mc_version).value();
    query.loader_type = std::move(loader_type).value();
    auto version = resolve_modrinth_version(call.state.endpoints.modrinth_api,
                                            "FenroClient/" + std::string(launcher_version()), query,
                                            call.state.endpoints.limits);
    if (!version) return std::move(version).take_error();
    return answer_json(*version);
  });
}

}  // namespace fenro
