/*
 * Hands out the build's client id and refuses to compile without one.
 */
#include "src/auth/auth_settings.h"

#ifndef FENRO_OAUTH_CLIENT_ID
#error "FENRO_OAUTH_CLIENT_ID must be set by the build"
#endif

namespace fenro {

std::string built_in_oauth_client_id() { return FENRO_OAUTH_CLIENT_ID; }

}  // namespace fenro
