#pragma once
// The back end's shared state: the data folder and the three values that
// commands share, each behind its own mutex, plus the seams to the outside
// world (credential store, id and clock source, service addresses) so that
// tests can put fakes in their place.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/account.h"
#include "model/profile.h"
#include "model/settings.h"
#include "src/platform/credential_store.h"
#include "src/platform/endpoints.h"
#include "src/platform/folder_lock.h"
#include "src/platform/ids.h"

namespace fenro {

// A value that is only reached while holding its mutex.  Callers hold it only
// while they read or change the value, never across a call into another store
// (the mutex is not re-entrant).
template <class T>
class Locked {
 public:
  explicit Locked(T value = T{}) : value_(std::move(value)) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  // Runs f(value) under the lock and gives back what f returns (a copy:
  // nothing that points into the value may leave the lock).
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }

  T copy() {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  std::mutex mutex_;
  T value_;
};

struct AppState {
  // Set once at start-up; read without a lock.
  std::filesystem::path data_dir;

  Locked<std::vector<Account>> accounts;
  Locked<std::vector<Profile>> profiles;
  Locked<Settings> settings;

  // Tokens that only accounts.json holds, inline, because start-up could not put them into the
  // credential store (it could not be read, refused them, or has an entry without tokens):
  // uuid -> those tokens.  While an account still has exactly these tokens, each save tries the
  // move again and otherwise keeps them inline in the file.  Read and changed only while holding
  // the accounts lock (inside accounts.with).
  std::map<std::string, AccountTokens> tokens_in_file;

  // Never null once set-up has run.
  std::shared_ptr<CredentialStore> credentials;
  IdSource ids;
  Endpoints endpoints;
  // The data folder's lock, held as long as the state lives; null when another process holds it
  // or the folder cannot be locked.
  std::shared_ptr<FolderLock> folder_lock;

  AppState(std::filesystem::path dir, std::vector<Account> account_list, std::vector<Profile> profile_list,
           Settings settings_value, std::shared_ptr<CredentialStore> credential_store, IdSource id_source,
           Endpoints service_endpoints)
      : data_dir(std::move(dir)),
        accounts(std::move(account_list)),
        profiles(std::move(profile_list)),
        settings(std::move(settings_value)),
        credentials(std::move(credential_store)),
        ids(std::move(id_source)),
        endpoints(std::move(service_endpoints)) {}
};

}  // namespace fenro
