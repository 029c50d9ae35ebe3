#include "src/platform/credential_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "src/platform/atomic_file.h"
#include "tests/testing/model/scratch_dir_testing.h"

// GIO, under libsecret's keyring-file writes, leaks a small string per save. It is not ours to fix;
// full stacks let the suppression name that library instead of hiding every GLib allocation.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libgio-2.0.so\n"; }

namespace fenro {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kSecret = R"({"access_token":"eyJ.secret-access","refresh_token":"M.R3_secret-refresh"})";

// libsecret's file backend: a keyring file in a temporary folder, no D-Bus, never this machine's keyring.
// The backend is chosen once per process, so the environment is set before the first libsecret call.
class SecretServiceStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = std::make_unique<testing::ScratchDir>("fenro-secret");
    const fs::path& root = root_->path();
    fs::create_directories(keyring_dir());
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    setenv("SECRET_BACKEND", "file", 1);
    setenv("SECRET_FILE_TEST_PATH", (keyring_dir() / "keyring").c_str(), 1);
    setenv("SECRET_FILE_TEST_PASSWORD", "pw", 1);
  }
  static void TearDownTestSuite() { root_.reset(); }

  static fs::path keyring_dir() { return root_->path() / "keyrings"; }

  static inline std::unique_ptr<testing::ScratchDir> root_;
};

TEST_F(SecretServiceStoreTest, StoresReplacesAndDeletes) {
  auto store = make_secret_service_store("fenroclient");
  const std::string user = "fenroclient-0b5f2c1e-8a4d-4c7e-9f3a-1d2e3f4a5b6c";

  auto absent = store->read_secret(user);
  ASSERT_TRUE(absent.ok()) << absent.error();
  EXPECT_EQ(*absent, std::nullopt);

  ASSERT_TRUE(store->write_secret(user, kSecret));
  auto read = store->read_secret(user);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, std::optional<std::string>(kSecret));

  // The entry lives in the keyring file, encrypted: the secret is not in it as plain text.
  auto file = read_file(keyring_dir() / "keyring");
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_THAT(*file, Not(HasSubstr("secret-access")));

  const std::string replaced = R"({"access_token":"new","refresh_token":"Grüße \"quoted\""})";
  ASSERT_TRUE(store->write_secret(user, replaced));
  EXPECT_EQ(*store->read_secret(user), replaced);

  // Another store object over the same keyring sees the same entry.
  EXPECT_EQ(*make_secret_service_store("fenroclient")->read_secret(user), replaced);

  auto deleted = store->delete_secret(user);
  ASSERT_TRUE(deleted.ok()) << deleted.error();
  EXPECT_TRUE(*deleted);
  EXPECT_EQ(*store->read_secret(user), std::nullopt);
  auto again = store->delete_secret(user);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_FALSE(*again);  // there was no entry left
}

TEST_F(SecretServiceStoreTest, EntriesAreKeptApartByUserAndService) {
  auto store = make_secret_service_store("fenroclient");
  auto other_service = make_secret_service_store("another-app");
  ASSERT_TRUE(store->write_secret("fenroclient-a", "secret a"));
  ASSERT_TRUE(store->write_secret("fenroclient-b", "secret b"));
  ASSERT_TRUE(other_service->write_secret("fenroclient-a", "other a"));

  EXPECT_EQ(*store->read_secret("fenroclient-a"), "secret a");
  EXPECT_EQ(*store->read_secret("fenroclient-b"), "secret b");
  EXPECT_EQ(*other_service->read_secret("fenroclient-a"), "other a");
  EXPECT_EQ(*other_service->read_secret("fenroclient-b"), std::nullopt);

  auto deleted = store->delete_secret("fenroclient-a");
  ASSERT_TRUE(deleted.ok() && *deleted);
  EXPECT_EQ(*store->read_secret("fenroclient-a"), std::nullopt);
  EXPECT_EQ(*store->read_secret("fenroclient-b"), "secret b");
  EXPECT_EQ(*other_service->read_secret("fenroclient-a"), "other a");
}

TEST_F(SecretServiceStoreTest, FailureTextNamesTheStoreNotTheSecret) {
  auto store = make_secret_service_store("fenroclient");
  Status nul = store->write_secret("fenroclient-nul", std::string("abc\0def", 7));
  ASSERT_FALSE(nul);
  EXPECT_THAT(nul.error(), StartsWith("Platform secure storage failure: "));

  // With its folder gone the keyring file cannot be saved.
  ASSERT_TRUE(store->write_secret("fenroclient-c", "earlier"));
  fs::remove_all(keyring_dir());
  Status s = store->write_secret("fenroclient-c", kSecret);
  fs::create_directories(keyring_dir());
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error(), StartsWith("Platform secure storage failure: "));
  EXPECT_THAT(s.error(), Not(HasSubstr("secret-access")));
  EXPECT_THAT(s.error(), Not(HasSubstr("secret-refresh")));
}

TEST(MemoryCredentialStore, BehavesLikeAStoreAndFailsOnRequest) {
  MemoryCredentialStore store;
  EXPECT_EQ(*store.read_secret("u"), std::nullopt);
  ASSERT_TRUE(store.write_secret("u", "one"));
  ASSERT_TRUE(store.write_secret("u", "two"));
  ASSERT_TRUE(store.write_secret("v", "three"));
  EXPECT_EQ(*store.read_secret("u"), "two");
  EXPECT_EQ(store.entries(), (std::map<std::string, std::string>{{"u", "two"}, {"v", "three"}}));

  store.fail_reads = true;
  EXPECT_EQ(store.read_secret("u").error(), "Platform secure storage failure: unavailable");
  store.fail_reads = false;

  store.fail_writes = true;
  Status w = store.write_secret("u", "secret-value");
  ASSERT_FALSE(w);
  EXPECT_THAT(w.error(), Not(HasSubstr("secret-value")));
  EXPECT_EQ(*store.read_secret("u"), "two");
  store.fail_writes = false;

  store.fail_deletes = true;
  EXPECT_FALSE(store.delete_secret("u"));
  EXPECT_EQ(*store.read_secret("u"), "two");
  store.fail_deletes = false;

  auto deleted = store.delete_secret("u");
  ASSERT_TRUE(deleted.ok()) << deleted.error();
  EXPECT_TRUE(*deleted);
  auto again = store.delete_secret("u");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_FALSE(*again);  // no entry: not an error, and told apart from a removal
  EXPECT_EQ(store.entries(), (std::map<std::string, std::string>{{"v", "three"}}));
}

}  // namespace
}  // namespace fenro
