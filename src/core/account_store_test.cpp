/*
 * Runs the account commands through a started back end and compares what they leave in memory, in
 * accounts.json and in the credential store. Most tests first write the file and the secrets, then
 * call start(), because start-up is what loads them; later changes to the list go straight into
 * the shared state. Commands are sent as JSON and answers compared as exact text. Fake store
 * switches make reads, writes or deletes fail at a chosen moment. The last test needs no back end
 * and checks the removal function on a plain list.
 */
#include "src/core/account_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/testing/core/core_testing.h"

namespace fenro {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::read_text;
using testing::write_text;

class AccountStoreTest : public testing::CoreFixture {
 protected:
  // Accounts a, b, c (b active), each with tokens in the store.
  void start_with_three() {
    // b and c carry no skin_url at all, which must load like a null one: get_accounts answers with
    // null for both.
    write_text(dir.path() / "data" / "accounts.json",
               R"([{"uuid":"a","username":"Alex","skin_url":"http://s/a","is_active":false},)"
               R"({"uuid":"b","username":"Bo","is_active":true},)"
               R"({"uuid":"c","username":"Cy","is_active":false}])");
    for (std::string uuid : {"a", "b", "c"}) {
      // Entries are named by the uuid: for "a" this writes fenroclient-a with
      // {"access_token":"at-a","refresh_token":"rt-a"}.
      ASSERT_TRUE(store->write_secret(
          "fenroclient-" + uuid,
          R"({"access_token":"at-)" + uuid + R"(","refresh_token":"rt-)" + uuid + R"("})"));
    }
    start();
  }
  std::vector<std::pair<std::string, bool>> active_flags() {
    std::vector<std::pair<std::string, bool>> flags;
    // copy() takes the accounts lock only while copying, so the loop runs on a private list in
    // stored order and cannot deadlock with a command.
    for (const Account& a : backend->state().accounts.copy()) flags.emplace_back(a.uuid, a.is_active);
    return flags;
  }
  // The file as the accounts it holds, read back.
  std::vector<AccountOnDisk> file_accounts() {
    auto read = json::from_text<std::vector<AccountOnDisk>>(read_text(data() / "accounts.json"));
    // The message is built only when the check fails, so error() is not asked of a good result.
    EXPECT_TRUE(read.ok()) << read.error();
    // An unreadable file has already failed the test above; the empty list just lets the caller go
    // on without dereferencing an error.
    return read.ok() ? *read : std::vector<AccountOnDisk>{};
  }
};

TEST_F(AccountStoreTest, GetAccountsLeavesTheTokensOut) {
  start_with_three();
  // The token keys stay in the answer but hold empty strings, so the page sees the same shape of
  // account with no secret in it.
  EXPECT_EQ(
      call("get_accounts"),
      ok(R"([{"uuid":"a","username":"Alex","skin_url":"http://s/a","access_token":"","refresh_token":"","xuid":"","is_active":false},)"
         R"({"uuid":"b","username":"Bo","skin_url":null,"access_token":"","refresh_token":"","xuid":"","is_active":true},)"
         R"({"uuid":"c","username":"Cy","skin_url":null,"access_token":"","refresh_token":"","xuid":"","is_active":false}])"));
  // Memory still has them for the launch.
  EXPECT_EQ(backend->state().accounts.copy()[1].access_token, "at-b");
}

TEST_F(AccountStoreTest, SetActiveAccount) {
  start_with_three();
  // The flag has to leave b as well as reach c, so that one account at most is active.
  EXPECT_EQ(call("set_active_account", R"({"uuid":"c"})"), ok("null"));
  using Flags = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(active_flags(), (Flags{{"a", false}, {"b", false}, {"c", true}}));
  EXPECT_EQ(file_accounts(), (std::vector<AccountOnDisk>{{"a", "Alex", "http://s/a", false},
                                                         {"b", "Bo", std::nullopt, false},
                                                         {"c", "Cy", std::nullopt, true}}));
  // Case matters; a uuid that matches none leaves none active, and that is saved.
  EXPECT_EQ(call("set_active_account", R"({"uuid":"C"})"), ok("null"));
  EXPECT_EQ(active_flags(), (Flags{{"a", false}, {"b", false}, {"c", false}}));
  for (const auto& stored : file_accounts()) EXPECT_FALSE(stored.is_active);
}

TEST_F(AccountStoreTest, SavedFileAndCredentialEntries) {
  start_with_three();
  // This changes memory only; nothing reaches the file or the store until the next command saves.
  // The quote inside the token checks that the entry is escaped as JSON, and the xuid is set so
  // that its absence from both places means something.
  backend->state().accounts.with([](std::vector<Account>& accounts) {
    accounts[0].access_token = "new\"access";
    accounts[0].xuid = "1234";
  });
  ASSERT_EQ(call("set_active_account", R"({"uuid":"a"})"), ok("null"));
  std::string file = read_text(data() / "accounts.json");
  EXPECT_EQ(file,
            "[\n  {\n    \"uuid\": \"a\",\n    \"username\": \"Alex\",\n    \"skin_url\": \"http://s/a\",\n"
            "    \"is_active\": true\n  },\n  {\n    \"uuid\": \"b\",\n    \"username\": \"Bo\",\n"
            "    \"skin_url\": null,\n    \"is_active\": false\n  },\n  {\n    \"uuid\": \"c\",\n"
            "    \"username\": \"Cy\",\n    \"skin_url\": null,\n    \"is_active\": false\n  }\n]");
  // Looks for the key names rather than the values, so even an empty token field in the file would
  // fail here.
  for (std::string key : {"access_token", "refresh_token", "xuid"}) EXPECT_THAT(file, Not(HasSubstr(key)));
  auto entries = store->entries();
  EXPECT_EQ(entries["fenroclient-a"], R"({"access_token":"new\"access","refresh_token":"rt-a"})");
  // c's tokens did not change, so its entry has this text whether or not the save wrote it again.
  EXPECT_EQ(entries["fenroclient-c"], R"({"access_token":"at-c","refresh_token":"rt-c"})");
}

// The flag moves only when the removal leaves nobody active. Taking b out of a, b, c leaves a and
// c without one, so a gets it; taking c out leaves b active and nothing moves. The same repair
// happens when the uuid matches no account.
TEST_F(AccountStoreTest, RemoveAccount) {
  using Flags = std::vector<std::pair<std::string, bool>>;
  struct Case {
    const char* name;
    std::string remove;
    Flags before_flags;  // applied before the call (empty: as loaded, b active)
    Flags expected;
  } cases[] = {
      {"active one: first remaining becomes active", "b", {}, {{"a", true}, {"c", false}}},
      {"inactive one: flags stay", "c", {}, {{"a", false}, {"b", true}}},
      {"unknown uuid with none active: first becomes active",
       "zz",
       {{"a", false}, {"b", false}, {"c", false}},
       {{"a", true}, {"b", false}, {"c", false}}},
      {"case matters", "B", {}, {{"a", false}, {"b", true}, {"c", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh folder. The store object is shared by the cases, but
    // start_with_three() writes all three secrets again, which brings back an entry that an
    // earlier case deleted.
    std::filesystem::remove_all(dir.path() / "data");
    start_with_three();
    if (!c.before_flags.empty()) {
      backend->state().accounts.with([&](std::vector<Account>& accounts) {
        // Flags are matched by position, so a case that sets before_flags must list one for each
        // loaded account.
        for (std::size_t i = 0; i < accounts.size(); ++i) accounts[i].is_active = c.before_flags[i].second;
      });
    }
    EXPECT_EQ(call("remove_account", R"({"uuid":")" + c.remove + R"("})"), ok("null"));
    EXPECT_EQ(active_flags(), c.expected);
    // The file must agree with memory, so both are held against the same expected flags.
    std::vector<std::pair<std::string, bool>> saved;
    for (const auto& stored : file_accounts()) saved.emplace_back(stored.uuid, stored.is_active);
    EXPECT_EQ(saved, c.expected);
    // For "b" and "c" this shows that the entry was deleted; "zz" and "B" never had one.
    EXPECT_EQ(store->entries().count("fenroclient-" + c.remove), 0u);
  }
}

TEST_F(AccountStoreTest, RemovingEveryAccountLeavesAnEmptyList) {
  start_with_three();
  // Two accounts with one uuid (a hand-edited file) both go.
  backend->state().accounts.with([](std::vector<Account>& accounts) { accounts[2].uuid = "a"; });
  // The list is now a, b, a. This call takes out the first and the last, leaving b alone for the
  // next one.
  EXPECT_EQ(call("remove_account", R"({"uuid":"a"})"), ok("null"));
  EXPECT_EQ(call("remove_account", R"({"uuid":"b"})"), ok("null"));
  EXPECT_EQ(read_text(data() / "accounts.json"), "[]");
  EXPECT_EQ(call("get_accounts"), ok("[]"));
  auto entries = store->entries();
  EXPECT_EQ(entries.count("fenroclient-a"), 0u);
  EXPECT_EQ(entries.count("fenroclient-b"), 0u);
}

// While reads fail, start-up cannot get either account's tokens from the store. A later save that
// wrote out what memory holds would replace keep-a and keep-r, so both entries must come through
// the command unchanged.
TEST_F(AccountStoreTest, TokensThatFailedToLoadAreNotOverwritten) {
  write_text(
      dir.path() / "data" / "accounts.json",
      R"([{"uuid":"a","username":"A","is_active":true},{"uuid":"b","username":"B","is_active":false}])");
  ASSERT_TRUE(store->write_secret("fenroclient-a", R"({"access_token":"keep-a","refresh_token":"keep-r"})"));
  ASSERT_TRUE(store->write_secret("fenroclient-b", R"({"access_token":"at-b","refresh_token":"rt-b"})"));
  store->fail_reads = true;  // the keyring is locked while the launcher starts
  start();
  // Only start-up sees the failure; the command runs against a store that works again.
  store->fail_reads = false;
  EXPECT_EQ(call("set_active_account", R"({"uuid":"b"})"), ok("null"));
  auto entries = store->entries();
  EXPECT_EQ(entries["fenroclient-a"], R"({"access_token":"keep-a","refresh_token":"keep-r"})");
  EXPECT_EQ(entries["fenroclient-b"], R"({"access_token":"at-b","refresh_token":"rt-b"})");
}

TEST_F(AccountStoreTest, CredentialStoreFailuresDoNotFailTheCommand) {
  start_with_three();
  // Set only now, because start_with_three() needs its own writes to the store to succeed.
  store->fail_writes = true;
  store->fail_deletes = true;
  EXPECT_EQ(call("set_active_account", R"({"uuid":"a"})"), ok("null"));
  EXPECT_EQ(call("remove_account", R"({"uuid":"c"})"), ok("null"));
  // Two of three accounts are left in the file, so it was saved although the store refused both
  // the write and the delete.
  EXPECT_EQ(file_accounts().size(), 2u);
}

TEST_F(AccountStoreTest, AFailedWriteKeepsTheChangeInMemory) {
  write_text(dir.path() / "not-a-folder", "x");
  // The data folder is a regular file: start-up gets through with no accounts to load, but a save
  // can create nothing beneath it.
  start(dir.path() / "not-a-folder");
  // Nothing can be loaded from that path, so the account goes straight into memory. Its fields are
  // uuid, username, skin_url, access_token, refresh_token, xuid and is_active, in that order.
  backend->state().accounts.with([](std::vector<Account>& accounts) {
    accounts.push_back(Account{"a", "A", std::nullopt, "t", "r", "", false});
  });
  EXPECT_EQ(call("set_active_account", R"({"uuid":"a"})"),
            fail("Write error: Not a directory (os error 20)"));
  // The command reports the error but does not roll back: the flag was false above and stays true
  // now.
  EXPECT_TRUE(backend->state().accounts.copy()[0].is_active);
  // The credential entry was written before the file failed.
  EXPECT_EQ(store->entries().count("fenroclient-a"), 1u);
}

TEST(RemoveAccountsWithUuid, KeepsTheOthersInOrder) {
  std::vector<Account> accounts;
  for (std::string uuid : {"x", "y", "x", "z", "X"})
    accounts.push_back(Account{uuid, uuid, {}, "", "", "", false});
  // Both x entries go, the first and the third; X stays because the comparison is case-sensitive.
  remove_accounts_with_uuid(accounts, "x");
  std::vector<std::string> left;
  for (const auto& a : accounts) left.push_back(a.uuid);
  EXPECT_EQ(left, (std::vector<std::string>{"y", "z", "X"}));
}

}  // namespace
}  // namespace fenro
