/*
 * Changes the in-memory account list and carries each change out to the credential store and
 * accounts.json. The commands edit the list under its lock, let the lock go, and then call the
 * save, which takes it again for the whole of its work. A save first settles which tokens must
 * still live in the file, then stores the others, and writes the file last from what remains. The
 * file text and the save use the same test for a kept token, so they agree on which accounts are
 * affected.
 */
#include "src/core/account_store.h"

#include <algorithm>

#include "model/json.h"
#include "model/result_macros.h"
#include "src/core/setup.h"
#include "src/platform/atomic_file.h"
#include "src/platform/log.h"

namespace fenro {

namespace {

// Both tokens are compared as a pair, so a change to either one makes the account differ from its
// kept entry.
AccountTokens tokens_of(const Account& account) { return {account.access_token, account.refresh_token}; }

// The tokens of `account` that only the file holds, or null.
const AccountTokens* kept_in_file(const Account& account, const std::map<std::string, AccountTokens>& kept) {
  // A matching uuid is not enough: after a new sign-in the tokens differ and the result is null.
  // The pointer refers into `kept` and is good only until that entry is erased.
  auto found = kept.find(account.uuid);
  return found != kept.end() && found->second == tokens_of(account) ? &found->second : nullptr;
}

}  // namespace

std::string accounts_file_text(const std::vector<Account>& accounts,
                               const std::map<std::string, AccountTokens>& tokens_in_file) {
  // With nothing kept, the records are written directly; otherwise each entry is built as a JSON
  // value so that fields can be added to it.
  const bool any_kept = std::any_of(accounts.begin(), accounts.end(), [&](const Account& account) {
    return kept_in_file(account, tokens_in_file) != nullptr;
  });
  // Writing the program's own records cannot fail, so there is no "Serialize error" path here.
  if (!any_kept) return json::to_pretty(to_accounts_on_disk(accounts));
  json::Array list;
  for (const Account& account : accounts) {
    json::Value entry = json::to_value(to_account_on_disk(account));
    // With two accounts of which one is kept, only that one's entry gains the two token fields.
    if (const AccountTokens* kept = kept_in_file(account, tokens_in_file)) {
      entry.as_object()["access_token"] = kept->access_token;
      entry.as_object()["refresh_token"] = kept->refresh_token;
    }
    list.push_back(std::move(entry));
  }
  return json::to_pretty(json::Value(std::move(list)));
}

Status save_accounts(AppState& state) {
  return state.accounts.with([&](std::vector<Account>& accounts) -> Status {
    // A reference into the state, so entries erased here stay gone for later saves. It is used
    // only while the accounts lock is held.
    std::map<std::string, AccountTokens>& in_file = state.tokens_in_file;
    // Kept tokens of accounts that have gone, or that have had new tokens since, are nobody's now.
    std::erase_if(in_file, [&](const auto& kept) {
      return std::none_of(accounts.begin(), accounts.end(), [&](const Account& account) {
        return account.uuid == kept.first && tokens_of(account) == kept.second;
      });
    });
    for (const Account& account : accounts) {
      // Empty tokens mean they could not be read at start-up (or never
      // existed): writing them would wipe an entry that may still be good.
      if (account.access_token.empty() && account.refresh_token.empty()) continue;
      if (const AccountTokens* kept = kept_in_file(account, in_file)) {
        // The store may hold a newer entry that start-up could not read: never written over.
        if (move_inline_tokens(*state.credentials, account.uuid, *kept) == InlineTokens::moved) {
          // Erasing before the file text is built is what leaves these tokens out of this save's
          // accounts.json. With any other outcome they are written there again.
          in_file.erase(account.uuid);
        }
        // Skips the plain write below, which would replace whatever the store holds.
        continue;
      }
      Status stored = state.credentials->write_secret(
          credential_user(account.uuid), token_secret(account.access_token, account.refresh_token));
      // A failed store write does not end the save; only a failed file write makes it return an
      // error.
      if (!stored) {
        logger("accounts")
            ->warn("[Accounts] Could not store the tokens of account {}: {}", account.uuid, stored.error());
      }
    }
    // Has to follow the loop, since the text depends on which kept entries are left.
    Status written =
        write_file_atomic(state.data_dir / "accounts.json", accounts_file_text(accounts, in_file));
    if (!written) return err("Write error: " + written.error());
    return {};
  });
}

void remove_accounts_with_uuid(std::vector<Account>& accounts, std::string_view uuid) {
  // `uuid` must not view a string inside `accounts`: elements are moved while the comparison is
  // still running.
  std::erase_if(accounts, [&](const Account& account) { return account.uuid == uuid; });
}

std::vector<Account> get_accounts(AppState& state) {
  // Tokens are cleared in the copy, so the state keeps its own for later saves.
  std::vector<Account> accounts = state.accounts.copy();
  for (Account& account : accounts) {
    account.access_token.clear();
    account.refresh_token.clear();
  }
  return accounts;
}

Status set_active_account(AppState& state, const std::string& uuid) {
  // The locked part must end before the save, which takes the same lock.
  state.accounts.with([&](std::vector<Account>& accounts) {
    for (Account& account : accounts) account.is_active = account.uuid == uuid;
  });
  return save_accounts(state);
}

Status remove_account(AppState& state, const std::string& uuid) {
  // Only an error is logged; the returned flag is not looked at. Either way the account still
  // leaves the list.
  Result<bool> deleted = state.credentials->delete_secret(credential_user(uuid));
  if (!deleted) {
    logger("accounts")
        ->warn("[Accounts] Could not delete the stored tokens of account {}: {}", uuid, deleted.error());
  }
  state.accounts.with([&](std::vector<Account>& accounts) {
    remove_accounts_with_uuid(accounts, uuid);
    bool any_active =
        std::any_of(accounts.begin(), accounts.end(), [](const Account& a) { return a.is_active; });
    // Removing active A from A, B, C makes B active; removing C leaves A as it was. The empty
    // check comes first because `front()` needs an element.
    if (!accounts.empty() && !any_active) accounts.front().is_active = true;
  });
  // The save also drops tokens kept in the file for this uuid, as no account matches them any
  // more.
  return save_accounts(state);
}

void register_account_commands(CommandTable& table) {
  table.add("get_accounts", [](const CommandContext& call) { return answer_json(get_accounts(call.state)); });
  table.add("set_active_account", [](const CommandContext& call) -> Result<std::string> {
    // An argument that cannot be read returns its error here, before the list is touched.
    ASSIGN_OR_RETURN(auto uuid, read_arg<std::string>(call, "uuid"));
    return answer_status(set_active_account(call.state, uuid));
  });
  table.add("remove_account", [](const CommandContext& call) -> Result<std::string> {
    ASSIGN_OR_RETURN(auto uuid, read_arg<std::string>(call, "uuid"));
    return answer_status(remove_account(call.state, uuid));
  });
}

}  // namespace fenro
