#pragma once
// The page's three sign-in commands.

#include <string>

#include "src/auth/auth_settings.h"
#include "src/core/dispatch.h"

namespace fenro {

// ms_auth_start, ms_auth_poll and ms_auth_complete.  The services are those of
// the AppState the call runs with; `oauth_client_id` is the id sent to the
// identity platform.
void register_auth_commands(CommandTable& table, std::string oauth_client_id = built_in_oauth_client_id());

}  // namespace fenro
