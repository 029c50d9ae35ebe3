#include "src/auth/sign_in.h"

#include <string>
#include <utility>

#include "model/json.h"
#include "model/result_macros.h"
#include "src/auth/xbox_requests.h"
#include "src/core/account_store.h"
#include "src/platform/log.h"

namespace fenro {

namespace {

void send_progress(const EventSink& events, std::string_view step) {
  emit_event(events, kAuthProgressEvent, json::to_compact(std::string(step)));
}

}  // namespace

Result<AuthResult> ms_auth_complete(AppState& state, const EventSink& events,
                                    std::string_view ms_access_token, std::string_view ms_refresh_token) {
  auto log = logger("auth");
  const Endpoints& endpoints = state.endpoints;

  ChainSecrets held{ms_access_token, ms_refresh_token};

  send_progress(events, "Xbox Live...");
  log->info("[Auth] Step 1/4: Xbox Live...");
  Result<XboxLiveAuth> xbox = authenticate_xbox_live(endpoints, ms_access_token);
  if (!xbox) return held.masked(xbox.error());
  held.add(xbox->token);
  log->info("[Auth] Step 1/4: Xbox Live OK");

  send_progress(events, "XSTS Authorization...");
  log->info("[Auth] Step 2/4: XSTS...");
  Result<XboxLiveResponse> xsts = authorize_xsts(endpoints, xbox->token);
  if (!xsts) return held.masked(xsts.error());
  held.add(xsts->token);
  log->info("[Auth] Step 2/4: XSTS OK");

  send_progress(events, "Minecraft Login...");
  log->info("[Auth] Step 3/4: MC Login...");
  Result<McAuthResponse> login = login_with_xbox(endpoints, xbox->user_hash, xsts->token);
  if (!login) return held.masked(login.error());
  held.add(login->access_token);
  log->info("[Auth] Step 3/4: MC Login OK");

  send_progress(events, "Loading Profile...");
  log->info("[Auth] Step 4/4: MC Profile...");
  Result<McProfile> profile = fetch_minecraft_profile(endpoints, login->access_token);
  if (!profile) return held.masked(profile.error());
  std::optional<std::string> skin = first_skin_url(*profile);
  log->info("[Auth] Step 4/4: Profile OK \u2014 {} ({})", profile->name, profile->id);

  Account account{profile->id,
                  profile->name,
                  std::move(skin),
                  std::move(login->access_token),
                  std::string(ms_refresh_token),
                  std::move(xbox->user_hash),
                  true};
  state.accounts.with([&](std::vector<Account>& accounts) {
    for (Account& other : accounts) other.is_active = false;
    remove_accounts_with_uuid(accounts, account.uuid);
    accounts.push_back(account);
  });

  RETURN_IF_ERROR(save_accounts(state));

  send_progress(events, "Done!");
  return to_auth_result(account);
}

}  // namespace fenro
