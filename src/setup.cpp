#include "src/setup.h"

#include "model/json.h"
#include "src/create_dirs.h"
#include "src/platform/atomic_file.h"
#include "src/platform/data_dir.h"
#include "src/platform/log.h"

namespace fenro {

std::string credential_user(const std::string& uuid) { return "fenroclient-" + uuid; }

AccountTokens load_account_tokens(CredentialStore& store, const std::string& uuid) {
  auto secret = store.read_secret(credential_user(uuid));
  if (!secret) {
    // A missing entry is an ordinary state (signed in elsewhere, removed by
    // hand).  A failing store is not: it is logged, so that a sign-in that
    // seems forgotten after a restart can be explained.  Store errors never
    // hold the secret.
    if (secret.error() == kNoCredentialEntry) return {};
    logger("accounts")
        ->warn("[Accounts] Could not read the stored tokens of account {}: {}", uuid, secret.error());
    return {};
  }
  auto value = json::parse(*secret);
  if (!value) {
    // The reader's text could quote part of the secret, so it stays out of the log.
    logger("accounts")->warn("[Accounts] The stored tokens of account {} are not valid JSON", uuid);
    return {};
  }
  AccountTokens tokens;
  if (const json::Value* access = value->find("access_token"); access && access->is_string()) {
    tokens.access_token = access->as_string();
  }
  if (const json::Value* refresh = value->find("refresh_token"); refresh && refresh->is_string()) {
    tokens.refresh_token = refresh->as_string();
  }
  return tokens;
}

std::vector<Account> attach_account_tokens(CredentialStore& store, const std::vector<AccountOnDisk>& stored) {
  std::vector<Account> accounts;
  accounts.reserve(stored.size());
  for (const AccountOnDisk& entry : stored) {
    AccountTokens tokens = load_account_tokens(store, entry.uuid);
    accounts.push_back(
        account_with_tokens(entry, std::move(tokens.access_token), std::move(tokens.refresh_token)));
  }
  return accounts;
}

std::vector<Account> load_accounts(const std::filesystem::path& data_dir, CredentialStore& store) {
  auto text = read_file(data_dir / "accounts.json");
  if (!text) return {};
  if (auto stored = json::from_text<std::vector<AccountOnDisk>>(*text)) {
    return attach_account_tokens(store, *stored);
  }
  // The older form kept the tokens inline; it is taken as it is.
  if (auto inline_tokens = json::from_text<std::vector<Account>>(*text))
    return std::move(inline_tokens).value();
  return {};
}

Profile default_profile(const IdSource& ids) {
  Profile profile;
  profile.id = ids.new_id();
  profile.name = "Default";
  profile.icon = "sword";
  profile.mc_version = "1.21.4";
  profile.loader_type = LoaderType::vanilla;
  profile.memory_mb = 4096;
  profile.resolution_width = 854;
  profile.resolution_height = 480;
  profile.total_playtime = 0;
  profile.created = format_rfc3339(ids.now());
  return profile;
}

std::vector<Profile> load_profiles(const std::filesystem::path& data_dir, const IdSource& ids) {
  auto text = read_file(data_dir / "profiles.json");
  if (text) {
    if (auto profiles = json::from_text<std::vector<Profile>>(*text)) return std::move(profiles).value();
  }
  return {default_profile(ids)};
}

Settings load_settings(const std::filesystem::path& data_dir) {
  auto text = read_file(data_dir / "settings.json");
  if (text) {
    if (auto settings = json::from_text<Settings>(*text)) return std::move(settings).value();
  }
  return default_settings();
}

std::unique_ptr<AppState> setup_application(SetupOptions options) {
  std::filesystem::path data_dir = options.data_dir.empty() ? default_data_dir() : options.data_dir;
  (void)create_dirs(data_dir);  // a failure shows up later, in the first save's own error text
  if (!options.log_dir.empty()) init_logging(options.log_dir);
  if (!options.credentials) options.credentials = make_secret_service_store("fenroclient");

  auto accounts = load_accounts(data_dir, *options.credentials);
  auto profiles = load_profiles(data_dir, options.ids);
  auto settings = load_settings(data_dir);
  return std::make_unique<AppState>(std::move(data_dir), std::move(accounts), std::move(profiles),
                                    std::move(settings), std::move(options.credentials),
                                    std::move(options.ids), std::move(options.endpoints));
}

}  // namespace fenro
