#pragma once
// The fixed values a sign-in runs with: the service addresses and relying
// parties (one Endpoints record) and the launcher's OAuth client id.

#include <string>
#include <string_view>

#include "src/platform/endpoints.h"

namespace fenro {

// The two scopes every request to the identity platform asks for.
inline constexpr std::string_view kOAuthScope = "XboxLive.signin XboxLive.offline_access";

// The client id this build was configured with (the FENRO_OAUTH_CLIENT_ID
// build setting).
std::string built_in_oauth_client_id();

struct AuthSettings {
  Endpoints endpoints;
  std::string oauth_client_id = built_in_oauth_client_id();
};

}  // namespace fenro
