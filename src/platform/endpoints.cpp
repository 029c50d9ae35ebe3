/*
 * Builds the Endpoints record from the compiled-in defaults and an optional JSON file of
 * overrides. Control runs from load_endpoints, which finds the path, through load_endpoints_file,
 * which reads the text, to endpoints_from_json, which matches members against the key table.
 * Parsing errors travel back up as a Result; load_endpoints_file logs them and falls back to the
 * defaults, so its callers always get a usable record.
 */
#include "src/platform/endpoints.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "model/json.h"
#include "src/platform/atomic_file.h"
#include "src/platform/log.h"

namespace fenro {
namespace {

using Member = std::string Endpoints::*;

// Pairs each accepted JSON key with a pointer to the string member it sets. A new string field
// needs a row here too, or its key is refused as unknown. The limits field is no std::string, so
// it cannot be listed.
constexpr std::pair<std::string_view, Member> kKeys[] = {
    {"identity", &Endpoints::identity},
    {"xbox_user_auth", &Endpoints::xbox_user_auth},
    {"xbox_live_site_name", &Endpoints::xbox_live_site_name},
    {"xbox_live_relying_party", &Endpoints::xbox_live_relying_party},
    {"xsts", &Endpoints::xsts},
    {"game_services", &Endpoints::game_services},
    {"game_services_relying_party", &Endpoints::game_services_relying_party},
    {"xbox_web_site_host", &Endpoints::xbox_web_site_host},
    {"version_manifest", &Endpoints::version_manifest},
    {"libraries", &Endpoints::libraries},
    {"assets", &Endpoints::assets},
    {"fabric_meta", &Endpoints::fabric_meta},
    {"modrinth_api", &Endpoints::modrinth_api},
    {"modrinth_file_host", &Endpoints::modrinth_file_host},
    {"avatar", &Endpoints::avatar},
    {"fonts", &Endpoints::fonts},
    {"font_files", &Endpoints::font_files},
    {"update_server", &Endpoints::update_server},
};

}  // namespace

// Works on its own copy of `base`: when a later member is refused, the members already set are
// dropped with that copy.
Result<Endpoints> endpoints_from_json(std::string_view json_text, Endpoints base) {
  Result<json::Value> parsed = json::parse(json_text);
  if (!parsed.ok()) return err(parsed.error());
  if (!parsed->is_object()) return err("expected one JSON object of service addresses");
  for (const auto& member : parsed->as_object()) {
    const std::string& key = member.first;
    const json::Value& value = member.second;
    auto known =
        std::find_if(std::begin(kKeys), std::end(kKeys), [&](const auto& k) { return k.first == key; });
    // A misspelt key would silently send that service's requests to the real
    // address, so it is refused rather than skipped.
    if (known == std::end(kKeys)) return err(fmt::format("unknown key \"{}\"", key));
    if (!value.is_string()) return err(fmt::format("the value of \"{}\" must be a text", key));
    // Any text is stored as given, so a root such as `libraries` must bring its own trailing '/'.
    base.*(known->second) = value.as_string();
  }
  return base;
}

Endpoints load_endpoints_file(const std::string& path) {
  Result<std::string> text = read_file(path);
  if (!text.ok()) {
    logger("http")->error("[Endpoints] Cannot read {}: {}; using the built-in service addresses", path,
                          text.error());
    return {};
  }
  Result<Endpoints> endpoints = endpoints_from_json(*text);
  if (!endpoints.ok()) {
    logger("http")->error(
        "[Endpoints] {} is not a valid endpoints file: {}; using the built-in service addresses", path,
        endpoints.error());
    return {};
  }
  logger("http")->info("[Endpoints] Service addresses read from {}", path);
  return std::move(endpoints).value();
}

Endpoints load_endpoints() {
  const char* path = std::getenv("FENROCLIENT_ENDPOINTS");
  // A variable set to nothing counts as unset, so no read is tried and no error is logged.
  if (path == nullptr || *path == '\0') return {};
  return load_endpoints_file(path);
}

}  // namespace fenro
