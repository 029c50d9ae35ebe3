/*
 * Signs an account in by running the Xbox chain with a Microsoft token, then storing the result. A
 * progress event goes out before each chain step, and the finished account enters state.accounts
 * before the list is saved. Chain or save errors return early, so "Done!" is sent only after a
 * successful save.
 */
#include "src/auth/sign_in.h"

#include <array>
#include <string>
#include <utility>

#include "model/json.h"
#include "model/result_macros.h"
#include "src/auth/xbox_requests.h"
#include "src/core/account_store.h"
#include "src/platform/log.h"

namespace fenro {

namespace {

constexpr ChainWording kSignInWording{
    {"[Auth] Step 1/4: Xbox Live...", "[Auth] Step 2/4: XSTS...", "[Auth] Step 3/4: MC Login...",
     "[Auth] Step 4/4: MC Profile..."},
    {"[Auth] Step 1/4: Xbox Live OK", "[Auth] Step 2/4: XSTS OK", "[Auth] Step 3/4: MC Login OK"}};
// What the page is told before each step.
constexpr std::array<std::string_view, 4> kSignInProgress{"Xbox Live...", "XSTS Authorization...",
                                                          "Minecraft Login...", "Loading Profile..."};

void send_progress(const EventSink& events, std::string_view step) {
  // The payload must be JSON, so the step text is sent with its quotes, as "Done!" in quotes.
  emit_event(events, kAuthProgressEvent, json::to_compact(std::string(step)));
}

}  // namespace

Result<AuthResult> ms_auth_complete(AppState& state, const EventSink& events,
                                    std::string_view ms_access_token, std::string_view ms_refresh_token) {
  ASSIGN_OR_RETURN(AuthResult signed_in, run_xbox_chain(state.endpoints, ms_access_token, ms_refresh_token,
                                                        kSignInWording, [&events](std::size_t step) {
                                                          send_progress(events, kSignInProgress[step]);
                                                        }));

  Account account{std::move(signed_in), true};
  state.accounts.with([&](std::vector<Account>& accounts) {
    for (Account& other : accounts) other.is_active = false;
    // Runs before the push, since afterwards it would also remove the new entry.
    remove_accounts_with_uuid(accounts, account.uuid);
    // Copied, not moved, because the returned result is built from account below.
    accounts.push_back(account);
  });

  RETURN_IF_ERROR(save_accounts(state));

  send_progress(events, "Done!");
  return to_auth_result(account);
}

}  // namespace fenro
