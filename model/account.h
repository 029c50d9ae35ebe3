#pragma once
// A signed-in Microsoft account in its three shapes: the full record held in
// memory, the token-free form stored in accounts.json (the tokens live in the
// credential store), and the answer of a completed sign-in.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "model/json.h"

namespace fenro {

struct Account {
  std::string uuid;
  std::string username;
  std::optional<std::string> skin_url;
  std::string access_token;
  std::string refresh_token;
  // The Xbox user hash; never stored, so empty until a sign-in or refresh sets it.
  std::string xuid;
  bool is_active = false;

  friend bool operator==(const Account&, const Account&) = default;
};

struct AccountOnDisk {
  std::string uuid;
  std::string username;
  std::optional<std::string> skin_url;
  bool is_active = false;

  friend bool operator==(const AccountOnDisk&, const AccountOnDisk&) = default;
};

// An account's two tokens, as its credential-store entry (or an older accounts.json) holds them.
struct AccountTokens {
  std::string access_token;
  std::string refresh_token;

  friend bool operator==(const AccountTokens&, const AccountTokens&) = default;
};

struct AuthResult {
  std::string uuid;
  std::string username;
  std::optional<std::string> skin_url;
  std::string access_token;
  std::string refresh_token;
  std::string xuid;

  friend bool operator==(const AuthResult&, const AuthResult&) = default;
};

template <>
struct json::Record<Account> {
  static constexpr std::string_view name = "Account";
  static constexpr auto fields = std::make_tuple(
      json::required("uuid", &Account::uuid), json::required("username", &Account::username),
      json::optional("skin_url", &Account::skin_url), json::required("access_token", &Account::access_token),
      json::required("refresh_token", &Account::refresh_token),
      json::defaulted(
          "xuid", &Account::xuid, +[] { return std::string(); }),
      json::required("is_active", &Account::is_active));
};

template <>
struct json::Record<AccountOnDisk> {
  static constexpr std::string_view name = "AccountOnDisk";
  static constexpr auto fields = std::make_tuple(json::required("uuid", &AccountOnDisk::uuid),
                                                 json::required("username", &AccountOnDisk::username),
                                                 json::optional("skin_url", &AccountOnDisk::skin_url),
                                                 json::required("is_active", &AccountOnDisk::is_active));
};

// Only ever written (the answer of a sign-in); the name is there for the table's sake.
template <>
struct json::Record<AuthResult> {
  static constexpr std::string_view name = "AuthResult";
  static constexpr auto fields = std::make_tuple(
      json::required("uuid", &AuthResult::uuid), json::required("username", &AuthResult::username),
      json::optional("skin_url", &AuthResult::skin_url),
      json::required("access_token", &AuthResult::access_token),
      json::required("refresh_token", &AuthResult::refresh_token), json::required("xuid", &AuthResult::xuid));
};

// The on-disk form drops both tokens and the Xbox user hash.
inline AccountOnDisk to_account_on_disk(const Account& account) {
  return AccountOnDisk{account.uuid, account.username, account.skin_url, account.is_active};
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
  return Account{
      stored.uuid,   stored.username, stored.skin_url, std::move(access_token), std::move(refresh_token),
      std::string(), stored.is_active};
}

inline AuthResult to_auth_result(const Account& account) {
  return AuthResult{account.uuid,         account.username,      account.skin_url,
                    account.access_token, account.refresh_token, account.xuid};
}

}  // namespace fenro
