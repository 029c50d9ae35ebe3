#include "src/core/setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>

#include "model/json.h"
#include "src/core/account_store.h"
#include "src/core/create_dirs.h"
#include "src/core/mrpack_import.h"
#include "src/platform/atomic_file.h"
#include "src/platform/data_dir.h"
#include "src/platform/io_error.h"
#include "src/platform/log.h"

namespace fenro {

namespace {

namespace fs = std::filesystem;

// "20240506T070809Z": sorts by time and holds no character that some file systems refuse.
std::string file_name_time(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

// A stored file's text: none when no regular file is there (nothing to keep), an error when one is
// there but cannot be read.
std::optional<Result<std::string>> read_stored(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return read_file(file);
}

// Keeps the stored file that start-up could not use beside itself before the fallback takes its
// place in memory: the first save would otherwise replace the only copy of, say, every profile.  A
// copy of what was read when it could be read (the original stays as it was until that save), else
// the file itself moved aside.  `why` goes into the warning; `instead` says what start-up goes on with.
void keep_unreadable(const fs::path& file, const std::optional<std::string>& text, const std::string& why,
                     std::string_view instead, const IdSource& ids) {
  const std::string name = file.filename().string();
  const std::string base = name + ".unreadable-" + file_name_time(ids.now());
  fs::path kept = file.parent_path() / base;
  for (int n = 2; n < 1000 && ::access(kept.c_str(), F_OK) == 0; ++n) {
    kept = file.parent_path() / (base + "-" + std::to_string(n));
  }
  // The copy is no more open than the original (an accounts.json of 0600 may hold tokens), and
  // private when the original's bits cannot be told.
  mode_t mode = 0600;
  if (struct stat info{}; ::stat(file.c_str(), &info) == 0) mode = info.st_mode & 07777;
  Status stored = text                                        ? write_file_atomic(kept, *text, mode)
                  : ::rename(file.c_str(), kept.c_str()) == 0 ? Status{}
                                                              : Status(err(io_error_text(errno)));
  auto log = logger("setup");
  if (stored) {
    log->warn("[Setup] {} could not be read ({}); kept it as {} and started with {}", name, why,
              kept.filename().string(), instead);
  } else {
    log->warn(
        "[Setup] {} could not be read ({}) nor kept aside ({}); started with {}, which the next save "
        "writes over it",
        name, why, stored.error(), instead);
  }
}

// Reads a stored record; on any failure keeps the file aside and gives none.
template <class T>
std::optional<T> load_stored(const fs::path& file, std::string_view instead, const IdSource& ids) {
  std::optional<Result<std::string>> text = read_stored(file);
  if (!text) return std::nullopt;
  if (!*text) {
    keep_unreadable(file, std::nullopt, text->error(), instead, ids);
    return std::nullopt;
  }
  Result<T> record = json::from_text<T>(**text);
  if (record) return std::move(record).value();
  keep_unreadable(file, **text, record.error(), instead, ids);
  return std::nullopt;
}

// The tokens an element of accounts.json holds inline; empty texts where it holds none.
AccountTokens inline_tokens_of(const json::Value& element) {
  AccountTokens tokens;
  auto text_at = [&](std::string_view key, std::size_t position) -> std::string {
    // An object names them; the older positional form has them fourth and fifth.
    const json::Value* member = element.is_object() ? element.find(key)
                                : element.is_array() && element.as_array().size() > position
                                    ? &element.as_array()[position]
                                    : nullptr;
    return member && member->is_string() ? member->as_string() : "";
  };
  tokens.access_token = text_at("access_token", 3);
  tokens.refresh_token = text_at("refresh_token", 4);
  return tokens;
}

bool has_tokens(const AccountTokens& tokens) {
  return !tokens.access_token.empty() || !tokens.refresh_token.empty();
}

}  // namespace

std::string credential_user(const std::string& uuid) { return "fenroclient-" + uuid; }

std::string token_secret(const std::string& access_token, const std::string& refresh_token) {
  json::Object secret;
  // A generic object keeps its keys sorted, and "access_token" sorts first,
  // which is the order the entry is read in.
  secret.emplace("access_token", access_token);
  secret.emplace("refresh_token", refresh_token);
  return json::to_compact(json::Value(std::move(secret)));
}

AccountTokens load_account_tokens(CredentialStore& store, const std::string& uuid) {
  auto secret = store.read_secret(credential_user(uuid));
  if (!secret) {
    // A failing store is logged, so that a sign-in that seems forgotten after a restart can be
    // explained.  Store errors never hold the secret.
    logger("accounts")
        ->warn("[Accounts] Could not read the stored tokens of account {}: {}", uuid, secret.error());
    return {};
  }
  // A missing entry is an ordinary state (signed in elsewhere, removed by hand).
  if (!secret->has_value()) return {};
  auto value = json::parse(**secret);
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

InlineTokens move_inline_tokens(CredentialStore& store, const std::string& uuid,
                                const AccountTokens& tokens) {
  auto log = logger("accounts");
  auto existing = store.read_secret(credential_user(uuid));
  if (!existing) {
    log->warn(
        "[Accounts] The tokens of account {} stay in accounts.json: the credential store could not be "
        "read ({})",
        uuid, existing.error());
    return InlineTokens::kept;
  }
  if (existing->has_value()) {
    // Written after the file's tokens (even one that reads as no tokens): never replaced by them.
    log->warn(
        "[Accounts] The tokens of account {} stay in accounts.json: the credential store has an entry for "
        "the account already",
        uuid);
    return InlineTokens::kept;
  }
  Status moved =
      store.write_secret(credential_user(uuid), token_secret(tokens.access_token, tokens.refresh_token));
  if (!moved) {
    log->warn("[Accounts] Could not move the tokens of account {} to the credential store: {}", uuid,
              moved.error());
    return InlineTokens::kept;
  }
  log->info("[Accounts] Moved the tokens of account {} from accounts.json to the credential store", uuid);
  return InlineTokens::moved;
}

LoadedAccounts load_accounts(const std::filesystem::path& data_dir, CredentialStore& store,
                             const IdSource& ids) {
  const fs::path file = data_dir / "accounts.json";
  std::optional<Result<std::string>> text = read_stored(file);
  if (!text) return {};
  if (!*text) {
    keep_unreadable(file, std::nullopt, text->error(), "no accounts", ids);
    return {};
  }
  LoadedAccounts loaded;
  if (auto stored = json::from_text<std::vector<AccountOnDisk>>(**text)) {
    loaded.accounts = attach_account_tokens(store, *stored);
  } else if (auto positional = json::from_text<std::vector<Account>>(**text)) {
    // The older form: only its tokens were inline, nothing else differs.
    loaded.accounts = std::move(positional).value();
    for (Account& account : loaded.accounts) {
      AccountTokens tokens = load_account_tokens(store, account.uuid);
      account.access_token = std::move(tokens.access_token);
      account.refresh_token = std::move(tokens.refresh_token);
    }
  } else {
    // The reader's text could quote a token, so the warning gives none.
    keep_unreadable(file, **text, "it holds no account list", "no accounts", ids);
    return {};
  }

  // Both readers read the same list, element by element.
  auto list = json::parse(**text);
  if (!list || !list->is_array() || list->as_array().size() != loaded.accounts.size()) return loaded;
  const json::Array& elements = list->as_array();
  for (std::size_t i = 0; i < loaded.accounts.size(); ++i) {
    Account& account = loaded.accounts[i];
    AccountTokens in_file = inline_tokens_of(elements[i]);
    if (!has_tokens(in_file)) continue;
    if (!account.access_token.empty() || !account.refresh_token.empty()) {
      // The store's entry is the newer one; the file's copy only has to go.
      loaded.holds_stored_tokens = true;
      continue;
    }
    account.access_token = in_file.access_token;
    account.refresh_token = in_file.refresh_token;
    if (move_inline_tokens(store, account.uuid, in_file) == InlineTokens::moved) {
      loaded.holds_stored_tokens = true;
    } else {
      loaded.tokens_in_file[account.uuid] = std::move(in_file);
    }
  }
  return loaded;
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
  auto profiles = load_stored<std::vector<Profile>>(data_dir / "profiles.json", "one default profile", ids);
  if (profiles) return std::move(profiles).value();
  return {default_profile(ids)};
}

Settings load_settings(const std::filesystem::path& data_dir, const IdSource& ids) {
  auto settings = load_stored<Settings>(data_dir / "settings.json", "the default settings", ids);
  if (settings) return std::move(settings).value();
  return default_settings();
}

void sweep_leftover_temporaries(const std::filesystem::path& data_dir) {
  std::vector<fs::path> files = {data_dir / "accounts.json", data_dir / "profiles.json",
                                 data_dir / "settings.json"};
  std::error_code ec;
  std::vector<fs::path> staging;
  for (auto it = fs::directory_iterator(data_dir / "instances", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
    if (it->path().filename().string().starts_with(kImportStagingPrefix)) {
      staging.push_back(it->path());
    } else {
      files.push_back(it->path() / "resources.json");
    }
  }
  for (const fs::path& folder : staging) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    logger("setup")->info("[Setup] Removed {}, left by an import that did not finish", folder.string());
  }
  for (const fs::path& file : files) {
    for (const std::string& name : remove_leftover_temporaries(file)) {
      logger("setup")->info("[Setup] Removed {}, left by a save that did not finish",
                            (file.parent_path() / name).string());
    }
  }
}

std::unique_ptr<AppState> setup_application(SetupOptions options) {
  std::filesystem::path data_dir = options.data_dir.empty() ? default_data_dir() : options.data_dir;
  (void)create_dirs(data_dir);  // a failure shows up later, in the first save's own error text
  if (!options.log_dir.empty()) init_logging(options.log_dir);
  if (!options.credentials) options.credentials = make_secret_service_store("fenroclient");

  std::shared_ptr<FolderLock> lock = std::move(options.folder_lock);
  if (!lock) {
    auto taken = lock_folder(data_dir);
    if (!taken) {
      logger("setup")->warn("[Setup] The data folder {} could not be locked ({}); leftover temporaries stay",
                            data_dir.string(), taken.error());
    } else if (*taken) {
      lock = std::make_shared<FolderLock>(std::move(**taken));
    } else {
      logger("setup")->info(
          "[Setup] Another launcher holds the data folder {}; its temporaries are not swept",
          data_dir.string());
    }
  }
  if (lock) sweep_leftover_temporaries(data_dir);
  LoadedAccounts accounts = load_accounts(data_dir, *options.credentials, options.ids);
  auto profiles = load_profiles(data_dir, options.ids);
  auto settings = load_settings(data_dir, options.ids);
  auto state = std::make_unique<AppState>(
      std::move(data_dir), std::move(accounts.accounts), std::move(profiles), std::move(settings),
      std::move(options.credentials), std::move(options.ids), std::move(options.endpoints));
  state->tokens_in_file = std::move(accounts.tokens_in_file);
  state->folder_lock = std::move(lock);
  if (accounts.holds_stored_tokens) {
    // Tokens in plain text that the store now holds: gone from the file at once, not at some later save.
    Status written = state->accounts.with([&](const std::vector<Account>& list) {
      return write_file_atomic(state->data_dir / "accounts.json",
                               accounts_file_text(list, state->tokens_in_file));
    });
    if (!written) {
      logger("setup")->warn(
          "[Setup] accounts.json could not be written without the tokens now in the credential store ({}); "
          "the next save drops them",
          written.error());
    }
  }
  return state;
}

}  // namespace fenro
