#pragma once
// The system's credential store: one secret text per user name under a fixed service name.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "model/result.h"

namespace fenro {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The stored secret, or no value when the user name has no entry (an ordinary state, not an
  // error); an error only when the store cannot be reached.
  virtual Result<std::optional<std::string>> read_secret(const std::string& user) = 0;
  // Creates the entry or replaces its secret.
  virtual Status write_secret(const std::string& user, const std::string& secret) = 0;
  // Removes the entry: true when there was one, false when there was none.
  virtual Result<bool> delete_secret(const std::string& user) = 0;
};
// No error text of a store ever contains a secret.

// The desktop's Secret Service (through libsecret), entries with the attributes
// service = `service` and account = user name.
std::unique_ptr<CredentialStore> make_secret_service_store(std::string service);

// A store in memory, for tests. The switches make the matching calls fail with
// "Platform secure storage failure: unavailable".
class MemoryCredentialStore : public CredentialStore {
 public:
  Result<std::optional<std::string>> read_secret(const std::string& user) override;
  Status write_secret(const std::string& user, const std::string& secret) override;
  Result<bool> delete_secret(const std::string& user) override;

  std::map<std::string, std::string> entries() const;  // user name -> secret

  std::atomic<bool> fail_reads{false};
  std::atomic<bool> fail_writes{false};
  std::atomic<bool> fail_deletes{false};

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> entries_;
};

}  // namespace fenro
