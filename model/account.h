#pragma once
// A signed-in Microsoft account in its three shapes: the full record held in
// memory, the token-free form stored in accounts.json (the tokens live in the
// credential store), and the answer of a completed sign-in.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/json.h"

namespace fenro {

// Who an account is: what each of its shapes holds first.
struct AccountIdentity {
  std::string uuid;
  std::string username;
  std::optional<std::string> skin_url;

  friend bool operator==(const AccountIdentity&, const AccountIdentity&) = default;
};

// The answer of a completed sign-in: who, and the tokens it gave.
struct AuthResult : AccountIdentity {
  std::string access_token;
  std::string refresh_token;
  // The Xbox user hash.
  std::string xuid;

  friend bool operator==(const AuthResult&, const AuthResult&) = default;
  // Only ever written (the answer of a sign-in); the name is there for the table's sake.
  static constexpr auto json_record() {
    return json::record(
        "AuthResult", json::field("uuid", &AuthResult::uuid), json::field("username", &AuthResult::username),
        json::field("skin_url", &AuthResult::skin_url),
        json::field("access_token", &AuthResult::access_token),
        json::field("refresh_token", &AuthResult::refresh_token), json::field("xuid", &AuthResult::xuid));
  }
};

// A sign-in's answer kept in memory, and whether it is the account the game starts with.  The
// Xbox user hash is never stored, so it is empty until a sign-in or refresh sets it.
struct Account : AuthResult {
  bool is_active = false;

  friend bool operator==(const Account&, const Account&) = default;
  static constexpr auto json_record() {
    return json::record(
        "Account", json::field("uuid", &Account::uuid), json::field("username", &Account::username),
        json::field("skin_url", &Account::skin_url), json::field("access_token", &Account::access_token),
        json::field("refresh_token", &Account::refresh_token),
        json::defaulted(
            "xuid", &Account::xuid, +[] { return std::string(); }),
        json::field("is_active", &Account::is_active));
  }
};

struct AccountOnDisk : AccountIdentity {
  bool is_active = false;

  friend bool operator==(const AccountOnDisk&, const AccountOnDisk&) = default;
  static constexpr auto json_record() {
    return json::record("AccountOnDisk", json::field("uuid", &AccountOnDisk::uuid),
                        json::field("username", &AccountOnDisk::username),
                        json::field("skin_url", &AccountOnDisk::skin_url),
                        json::field("is_active", &AccountOnDisk::is_active));
  }
};

// An account's two tokens, as its credential-store entry (or an older accounts.json) holds them.
struct AccountTokens {
  std::string access_token;
  std::string refresh_token;

  friend bool operator==(const AccountTokens&, const AccountTokens&) = default;
};

// The on-disk form drops both tokens and the Xbox user hash.
inline AccountOnDisk to_account_on_disk(const Account& account) {
  return AccountOnDisk{static_cast<const AccountIdentity&>(account), account.is_active};
}

inline std::vector<AccountOnDisk> to_accounts_on_disk(const std::vector<Account>& accounts) {
  std::vector<AccountOnDisk> out;
  out.reserve(accounts.size());
  for (const Account& account : accounts) out.push_back(to_account_on_disk(account));
  return out;
}

// The in-memory account of a stored one, with the tokens from the credential
// store and, since it is never stored, an empty Xbox user hash.
inline Account account_with_tokens(const AccountOnDisk& stored, std::string access_token,
                                   std::string refresh_token) {
  const AccountIdentity& who = stored;
  return Account{AuthResult{who, std::move(access_token), std::move(refresh_token), std::string()},
                 stored.is_active};
}

inline AuthResult to_auth_result(const Account& account) { return static_cast<const AuthResult&>(account); }

}  // namespace fenro
