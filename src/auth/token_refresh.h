#pragma once
// Fresh game tokens before every launch: the account's Microsoft refresh token
// is exchanged for a new Microsoft token, which runs through the same Xbox
// Live / XSTS / game-services chain as a sign-in.  A refresh that fails only
// costs a warning: the launch goes on with the tokens it has.

#include <string_view>

#include "model/account.h"
#include "model/auth_documents.h"
#include "model/result.h"
#include "src/core/app_state.h"
#include "src/platform/endpoints.h"

namespace fenro {

inline constexpr std::string_view kTokenPath = "/consumers/oauth2/v2.0/token";

// The refresh-token grant at the identity platform.  Errors:
// "Failed to refresh token: {}", "Failed to read refresh response: {}",
// "Token refresh failed (HTTP {}): {}", "Failed to parse refresh response: {} — Body: {}"
// (bodies with their token values masked).
Result<MsTokenResponse> request_token_refresh(const Endpoints& endpoints, std::string_view oauth_client_id,
                                              std::string_view refresh_token);

// The account the launch plays with.  An empty refresh token asks nothing; a
// failed grant or chain is logged and the copied account is used unchanged.
// After a successful chain the stored account takes the new tokens and user
// hash (its name, skin and active flag stay), the accounts are saved, and the
// launch plays with the game profile's values.  Errors: only those of the save
// ("Serialize error: {}", "Write error: {}").
Result<Account> refresh_launch_account(AppState& state, const Account& account,
                                       std::string_view oauth_client_id);

}  // namespace fenro
