/*
 * Keeps secrets by user name, either in the desktop's Secret Service or in a map in memory. The
 * libsecret store passes the same schema and the attributes service and account to each call,
 * which is how a later lookup finds what was stored. Failures come back as error texts with one
 * shared prefix, and a missing entry is told apart from a failure. Both stores take a mutex around
 * their access to the entries.
 */
#include "src/platform/credential_store.h"

#include <libsecret/secret.h>

namespace fenro {
namespace {

constexpr const char* kFailurePrefix = "Platform secure storage failure: ";

// Owns a GError and turns it into our error text. libsecret's messages describe the
// store, never the secret passed in.
class GErrorHolder {
 public:
  GErrorHolder() = default;
  // A copy would free the same GError twice.
  GErrorHolder(const GErrorHolder&) = delete;
  GErrorHolder& operator=(const GErrorHolder&) = delete;
  ~GErrorHolder() {
    if (error_ != nullptr) g_error_free(error_);
  }
  // libsecret fills this in on failure. GLib expects the pointer to be null beforehand, so each
  // call gets a fresh holder.
  GError** out() { return &error_; }
  bool set() const { return error_ != nullptr; }
  Error to_error() const {
    return err(std::string(kFailurePrefix) + (error_->message ? error_->message : ""));
  }

 private:
  GError* error_ = nullptr;
};

class SecretServiceStore : public CredentialStore {
 public:
  explicit SecretServiceStore(std::string service) : service_(std::move(service)) {
    schema_.name = "org.fenroclient.Credential";
    schema_.flags = SECRET_SCHEMA_NONE;
    schema_.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema_.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // A null name ends the attribute list.
    schema_.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  }

  Result<std::optional<std::string>> read_secret(const std::string& user) override {
    std::lock_guard lock(mutex_);
    GErrorHolder error;
    // The attributes follow as name and value pairs closed by nullptr; the names must be those in
    // the schema.
    gchar* secret = secret_password_lookup_sync(&schema_, nullptr, error.out(), "service", service_.c_str(),
                                                "account", user.c_str(), nullptr);
    if (error.set()) {
      if (secret != nullptr) secret_password_free(secret);
      return error.to_error();
    }
    // Null without an error means there is no entry, so the error has to be checked first.
    if (secret == nullptr) return std::optional<std::string>();
    std::optional<std::string> out(secret);
    secret_password_free(secret);  // wipes the copy libsecret handed out
    return out;
  }

  Status write_secret(const std::string& user, const std::string& secret) override {
    // The store keeps C strings: a NUL would silently cut the secret short.
    if (secret.find('\0') != std::string::npos) {
      return err(std::string(kFailurePrefix) + "the secret contains a NUL character");
    }
    std::lock_guard lock(mutex_);
    GErrorHolder error;
    // The first `user` is the label shown for the entry; the one after "account" is what lookups
    // match.
    const gboolean stored = secret_password_store_sync(&schema_, SECRET_COLLECTION_DEFAULT, user.c_str(),
                                                       secret.c_str(), nullptr, error.out(), "service",
                                                       service_.c_str(), "account", user.c_str(), nullptr);
    if (error.set()) return error.to_error();
    if (!stored) return err(std::string(kFailurePrefix) + "the secret was not stored");
    return {};
  }

  Result<bool> delete_secret(const std::string& user) override {
    std::lock_guard lock(mutex_);
    GErrorHolder error;
    const gboolean removed = secret_password_clear_sync(&schema_, nullptr, error.out(), "service",
                                                        service_.c_str(), "account", user.c_str(), nullptr);
    // FALSE is returned both for a failure and for no entry; only the error tells them apart.
    if (error.set()) return error.to_error();
    return removed != FALSE;
  }

 private:
  std::string service_;
  SecretSchema schema_{};
  std::mutex mutex_;
};

Error unavailable() { return err(std::string(kFailurePrefix) + "unavailable"); }

}  // namespace

std::unique_ptr<CredentialStore> make_secret_service_store(std::string service) {
  return std::make_unique<SecretServiceStore>(std::move(service));
}

Result<std::optional<std::string>> MemoryCredentialStore::read_secret(const std::string& user) {
  // The switch is atomic and read before the lock, so a failing call leaves the entries untouched.
  if (fail_reads) return unavailable();
  std::lock_guard lock(mutex_);
  auto it = entries_.find(user);
  if (it == entries_.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

Status MemoryCredentialStore::write_secret(const std::string& user, const std::string& secret) {
  if (fail_writes) return unavailable();
  std::lock_guard lock(mutex_);
  // Creates the entry or overwrites the earlier secret.
  entries_[user] = secret;
  return {};
}

Result<bool> MemoryCredentialStore::delete_secret(const std::string& user) {
  if (fail_deletes) return unavailable();
  std::lock_guard lock(mutex_);
  return entries_.erase(user) != 0;
}

// Returns a copy made under the lock, so the caller can read it while other calls change the
// store.
std::map<std::string, std::string> MemoryCredentialStore::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

}  // namespace fenro
