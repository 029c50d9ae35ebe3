/*
 * Keeps the account list and its tokens in step between memory, the credential store and
 * accounts.json. Tokens go to the credential store under a name derived from the account's uuid;
 * the list goes to the data folder. A change is first made to the shared list under its lock, and
 * save_accounts then writes the result. Because save_accounts takes the same non-re-entrant lock,
 * it must be called after the change has released it.
 */
#include "src/account_store.h"

#include <algorithm>

#include "model/json.h"
#include "src/platform/atomic_file.h"
#include "src/platform/log.h"
#include "src/setup.h"

namespace fenro {

Status save_accounts(AppState& state) {
  return state.accounts.with([&](std::vector<Account>& accounts) -> Status {
    for (const Account& account : accounts) {
      // Empty tokens mean they could not be read at start-up (or never
      // existed): writing them would wipe an entry that may still be good.
      if (account.access_token.empty() && account.refresh_token.empty()) continue;
      Status stored = state.credentials->write_secret(
          credential_user(account.uuid), token_secret(account.access_token, account.refresh_token));
      // One refused secret costs a warning only: the loop goes on and the list is still written,
      // so a failing credential store does not block account changes.
      if (!stored) {
        logger("accounts")
            ->warn("[Accounts] Could not store the tokens of account {}: {}", account.uuid, stored.error());
      }
    }
    // Writing the program's own records cannot fail, so there is no
    // "Serialize error" path here.
    std::string text = json::to_pretty(to_accounts_on_disk(accounts));
    Status written = write_file_atomic(state.data_dir / "accounts.json", text);
    if (!written) return err("Write error: " + written.error());
    return {};
  });
}

void remove_accounts_with_uuid(std::vector<Account>& accounts, std::string_view uuid) {
  std::erase_if(accounts, [&](const Account& account) { return account.uuid == uuid; });
}

std::vector<Account> get_accounts(AppState& state) {
  // Clearing works on a copy. The shared list must keep its tokens, since save_accounts reads them
  // from there.
  std::vector<Account> accounts = state.accounts.copy();
  for (Account& account : accounts) {
    account.access_token.clear();
    account.refresh_token.clear();
  }
  return accounts;
}

Status set_active_account(AppState& state, const std::string& uuid) {
  state.accounts.with([&](std::vector<Account>& accounts) {
    // One pass both sets and clears the flag, so the previously active account is switched off in
    // the same step.
    for (Account& account : accounts) account.is_active = account.uuid == uuid;
  });
  return save_accounts(state);
}

Status remove_account(AppState& state, const std::string& uuid) {
  Result<bool> deleted = state.credentials->delete_secret(credential_user(uuid));
  // A failed delete does not stop the removal; the account still leaves the list.
  if (!deleted) {
    logger("accounts")
        ->warn("[Accounts] Could not delete the stored tokens of account {}: {}", uuid, deleted.error());
  }
  state.accounts.with([&](std::vector<Account>& accounts) {
    remove_accounts_with_uuid(accounts, uuid);
    bool any_active =
        std::any_of(accounts.begin(), accounts.end(), [](const Account& a) { return a.is_active; });
    // Removing the active account promotes the first one left: from A (active), B, C, removing A
    // activates B, while removing C leaves A active.
    if (!accounts.empty() && !any_active) accounts.front().is_active = true;
  });
  return save_accounts(state);
}

void register_account_commands(CommandTable& table) {
  table.add("get_accounts", [](const CommandContext& call) { return answer_json(get_accounts(call.state)); });
  table.add("set_active_account", [](const CommandContext& call) -> Result<std::string> {
    auto uuid = read_arg<std::string>(call, "uuid");
    if (!uuid) return std::move(uuid).take_error();
    return answer_status(set_active_account(call.state, *uuid));
  });
  table.add("remove_account", [](const CommandContext& call) -> Result<std::string> {
    auto uuid = read_arg<std::string>(call, "uuid");
    if (!uuid) return std::move(uuid).take_error();
    return answer_status(remove_account(call.state, *uuid));
  });
}

}  // namespace fenro
