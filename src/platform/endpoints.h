#pragma once
// Every outside service the launcher talks to, in one record.  The public
// addresses are compiled in; tests build their own record pointing at fakes,
// and a mirror or an end-to-end run can override any of them with the JSON file
// named by the environment variable FENROCLIENT_ENDPOINTS.  The record also
// carries the limits every transfer to these services runs under, so that
// whatever reaches a service reaches them too (they are not read from the file).

#include <string>
#include <string_view>

#include "model/result.h"
#include "src/platform/transfer_limits.h"

namespace fenro {

struct Endpoints {
  // Microsoft identity platform (device code, token, refresh).
  std::string identity = "https://login.microsoftonline.com";
  // Xbox Live user authentication, and the site name its RPS ticket names.
  std::string xbox_user_auth = "https://user.auth.xboxlive.com";
  std::string xbox_live_site_name = "user.auth.xboxlive.com";
  std::string xbox_live_relying_party = "http://auth.xboxlive.com";
  // XSTS authorization.
  std::string xsts = "https://xsts.auth.xboxlive.com";
  // Minecraft services (login with Xbox, profile) and their relying party.
  std::string game_services = "https://api.minecraftservices.com";
  std::string game_services_relying_party = "rp://api.minecraftservices.com/";
  std::string xbox_web_site_host = "xbox.com";
  // Mojang version manifest.
  std::string version_manifest = "https://piston-meta.mojang.com";
  // Roots that library paths and asset object paths are appended to (with their trailing '/').
  std::string libraries = "https://libraries.minecraft.net/";
  std::string assets = "https://resources.download.minecraft.net/";
  std::string fabric_meta = "https://meta.fabricmc.net";
  std::string modrinth_api = "https://api.modrinth.com";
  std::string modrinth_file_host = "cdn.modrinth.com";
  // Avatar images: paths /avatars/{uuid} and /renders/body/{uuid}.
  std::string avatar = "https://crafatar.com";
  std::string fonts = "https://fonts.googleapis.com";
  std::string font_files = "https://fonts.gstatic.com";
  // The maker's update server; nothing answers at the default, so the update check fails quietly.
  std::string update_server = "https://updates.fenroclient.invalid";

  TransferLimits limits;
};

// The record with the members named in `json_text` replaced.  The text must be
// one JSON object whose members are texts keyed by the field names above;
// anything else, an unknown key included, is an error naming the problem.
Result<Endpoints> endpoints_from_json(std::string_view json_text, Endpoints base = {});

// The record read from the file at `path`: the defaults overridden by the
// file.  A file that cannot be read or parsed is logged and the defaults are
// kept whole.
Endpoints load_endpoints_file(const std::string& path);

// The defaults, overridden by the file named in FENROCLIENT_ENDPOINTS when that is set.
Endpoints load_endpoints();

}  // namespace fenro
