#pragma once
// The back end's shared state: the data folder and the three values that
// commands share, each behind its own mutex, plus the seams to the outside
// world (credential store, id and clock source, service addresses) so that
// tests can put fakes in their place.

#include <filesystem>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/account.h"
#include "model/profile.h"
#include "model/settings.h"
#include "src/platform/credential_store.h"
#include "src/platform/endpoints.h"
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

  // Never null once set-up has run.
  std::shared_ptr<CredentialStore> credentials;
  IdSource ids;
  Endpoints endpoints;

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
