#pragma once
// The signed-in accounts: kept in step with accounts.json (without tokens) and
// with one credential-store entry per account (the tokens), plus the page's
// account commands.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/account.h"
#include "model/result.h"
#include "src/core/app_state.h"
#include "src/core/dispatch.h"

namespace fenro {

// Takes the accounts lock and holds it to the end: stores every account's
// tokens in the credential store (failures are logged and skipped), then writes
// accounts.json whole.  Tokens that start-up kept inline in the file
// (AppState::tokens_in_file) are moved as move_inline_tokens does, and stay in
// the file until they are.  Errors: "Serialize error: {}" or "Write error: {}".
// Call it without holding the accounts lock.
Status save_accounts(AppState& state);

// The text of accounts.json: the on-disk form of each account, pretty; an account whose tokens
// are still those of `tokens_in_file` keeps them there as "access_token" and "refresh_token".
std::string accounts_file_text(const std::vector<Account>& accounts,
                               const std::map<std::string, AccountTokens>& tokens_in_file);

// Removes every account whose uuid equals `uuid` byte for byte; the rest keep their order.
void remove_accounts_with_uuid(std::vector<Account>& accounts, std::string_view uuid);

// The list as the page gets it: in order, with both tokens left empty (the page
// never needs them, and they should not sit in the page's memory).
std::vector<Account> get_accounts(AppState& state);

// Makes exactly the accounts with this uuid active (none when it matches none) and saves.
Status set_active_account(AppState& state, const std::string& uuid);

// Deletes the account's credential entry, removes it from the list, makes the
// first remaining account active when none is, and saves.
Status remove_account(AppState& state, const std::string& uuid);

// get_accounts, set_active_account, remove_account.
void register_account_commands(CommandTable& table);

}  // namespace fenro
