#pragma once
// Start-up of the back end: the data folder, the three loaders that fill the
// shared state from it, and the default profile.  No missing or malformed
// file stops start-up, and nothing is written back while starting.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/account.h"
#include "model/profile.h"
#include "model/settings.h"
#include "src/core/app_state.h"
#include "src/platform/credential_store.h"
#include "src/platform/endpoints.h"
#include "src/platform/folder_lock.h"
#include "src/platform/ids.h"

namespace fenro {

struct SetupOptions {
  // Empty: the platform's default data folder.
  std::filesystem::path data_dir;
  // Null: the desktop's Secret Service under the service "fenroclient".
  std::shared_ptr<CredentialStore> credentials;
  IdSource ids;
  Endpoints endpoints;
  // Empty: log lines go to standard output only.
  std::filesystem::path log_dir;
  // The data folder's lock when the caller holds it already (the program takes it before its
  // window appears).  Null: set-up takes it itself, when no other process holds it.
  std::shared_ptr<FolderLock> folder_lock;
};

// Creates the data folder (a failure is ignored: later writes report it), takes its
// lock (kept by the shared state) and sweeps leftover temporaries, only while holding
// it: another launcher's running import or save is no leftover.  Then loads accounts,
// profiles and settings in that order and builds the shared state.  Besides the lock
// file and the copies of unreadable files, the one file it may write is accounts.json,
// again without the inline tokens that are now in the credential store (a failure is
// logged).
std::unique_ptr<AppState> setup_application(SetupOptions options);

// The user name of an account's credential-store entry: "fenroclient-" + uuid.
std::string credential_user(const std::string& uuid);

// The secret of an account's credential-store entry: {"access_token":..,"refresh_token":..}, compact.
std::string token_secret(const std::string& access_token, const std::string& refresh_token);

// The account's tokens from its credential-store entry; two empty texts when the
// entry cannot be read or its secret is not a JSON object (logged, without the secret).
AccountTokens load_account_tokens(CredentialStore& store, const std::string& uuid);

// Each stored account with its tokens, in the same order.
std::vector<Account> attach_account_tokens(CredentialStore& store, const std::vector<AccountOnDisk>& stored);

// The three loaders below never fail.  A file that is there but cannot be read or holds no valid
// record is first kept beside itself as "<name>.unreadable-<UTC time>" (e.g.
// "profiles.json.unreadable-20240506T070809Z"; "-2", "-3", ... when that name is taken), with one
// warning naming the kept file, so that the fallback the loader goes on with can never be saved
// over the only copy.  `ids.now` gives the time.

// Where tokens that accounts.json holds inline stand after move_inline_tokens.
enum class InlineTokens {
  moved,  // now in the account's credential-store entry
  kept,   // still only in the file: the store could not be read, refused them, or has an entry
};

// Puts tokens that an older accounts.json holds inline into the account's credential-store entry,
// unless the store has an entry for the account already (written after the file, so it wins) or
// cannot be read: then nothing is written.  Each outcome but a plain move is logged (without the
// tokens).
InlineTokens move_inline_tokens(CredentialStore& store, const std::string& uuid, const AccountTokens& tokens);

struct LoadedAccounts {
  std::vector<Account> accounts;
  // The inline tokens that could not be moved to the store (uuid -> tokens); the accounts use them.
  std::map<std::string, AccountTokens> tokens_in_file;
  // The file holds tokens that are now safely in the store (moved, or superseded by the store's
  // own entry): start-up writes it again without them.
  bool holds_stored_tokens = false;
};

// accounts.json: the on-disk form with tokens from the store; else the older positional form with
// tokens inline; else no accounts.  Tokens that an entry of the file still holds inline (a file
// written before the tokens moved to the store) go to an account without tokens in the store:
// they are moved there when the store has no entry for it, else kept in the file and in memory, so
// that no save can drop the only copy.
LoadedAccounts load_accounts(const std::filesystem::path& data_dir, CredentialStore& store,
                             const IdSource& ids = {});

// profiles.json as it is (an empty list stays empty); else one default profile.
std::vector<Profile> load_profiles(const std::filesystem::path& data_dir, const IdSource& ids);

// settings.json; else the default settings.
Settings load_settings(const std::filesystem::path& data_dir, const IdSource& ids = {});

// Removes the temporaries that killed saves of accounts.json, profiles.json, settings.json and of
// each instance's resources.json left behind, and the staging folders of imports that did not
// finish, with one line naming each.
void sweep_leftover_temporaries(const std::filesystem::path& data_dir);

// "Default", vanilla 1.21.4, 4096 MiB, 854x480, with a new id and creation time.
Profile default_profile(const IdSource& ids);

}  // namespace fenro
