/*
 * Gets fresh game tokens for an account about to be launched. The stored refresh token is posted
 * as a form to the identity platform, the Microsoft token in the answer goes through
 * run_xbox_chain, and the result replaces the matching entry in the shared account list, which is
 * then saved. Nothing shared is touched until both network stages have succeeded.
 */
#include "src/auth/token_refresh.h"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "model/json.h"
#include "model/result_macros.h"
#include "src/auth/auth_settings.h"
#include "src/auth/redact.h"
#include "src/auth/xbox_requests.h"
#include "src/core/account_store.h"
#include "src/platform/http.h"
#include "src/platform/http_document.h"
#include "src/platform/json_request.h"
#include "src/platform/log.h"

namespace fenro {

namespace {

constexpr RequestTexts kRefreshTexts{"Failed to refresh token: {}", "Failed to read refresh response: {}",
                                     "Token refresh failed (HTTP {}): {}",
                                     "Failed to parse refresh response: {} \u2014 Body: {}"};

}  // namespace

Result<MsTokenResponse> request_token_refresh(const Endpoints& endpoints, std::string_view oauth_client_id,
                                              std::string_view refresh_token) {
  // No time-out of its own: the limits of every transfer bound it.
  HttpRequest request =
      form_post(join_url(endpoints.identity, kTokenPath), {{"grant_type", "refresh_token"},
                                                           {"client_id", std::string(oauth_client_id)},
                                                           {"refresh_token", std::string(refresh_token)},
                                                           {"scope", std::string(kOAuthScope)}});
  request.limits = endpoints.limits;
  // The answer carries the new tokens, and may echo the refresh token it was sent: only a masked
  // body may reach a message.
  return fetch_json<MsTokenResponse>(request, kRefreshTexts, answer_mask(refresh_token));
}

Result<Account> refresh_launch_account(AppState& state, const Account& account,
                                       std::string_view oauth_client_id) {
  if (account.refresh_token.empty()) return account;
  const auto log = logger("launch");

  Result<MsTokenResponse> tokens =
      request_token_refresh(state.endpoints, oauth_client_id, account.refresh_token);
  if (!tokens) {
    log->warn("Token refresh failed, using existing token: {}", tokens.error());
    return account;
  }
  // The answer may carry no refresh token. The old one then stays in use: with OLD-REFRESH stored
  // and none returned, OLD-REFRESH is passed on and saved again.
  const std::string kept_refresh_token = tokens->refresh_token.value_or(account.refresh_token);
  Result<AuthResult> refreshed = run_xbox_chain(state.endpoints, tokens->access_token, kept_refresh_token);
  if (!refreshed) {
    log->warn("Auth chain refresh failed, using existing token: {}", refreshed.error());
    return account;
  }

  // Entries are matched by uuid, and a uuid that is not in the list changes nothing.
  state.accounts.with([&](std::vector<Account>& accounts) {
    for (Account& stored : accounts) {
      if (stored.uuid != account.uuid) continue;
      stored.access_token = refreshed->access_token;
      stored.refresh_token = refreshed->refresh_token;
      stored.xuid = refreshed->xuid;
      break;
    }
  });
  // Comes after the update because the save works on state. Unlike the failures above, its error
  // goes to the caller.
  RETURN_IF_ERROR(save_accounts(state));

  // The move has to stay last, since the lambda above still copies from refreshed.
  return Account{std::move(*refreshed), true};
}

}  // namespace fenro
