/*
 * Checks what start-up makes of the data folder in two ways. The first tests call the loaders
 * directly on a scratch folder, with an in-memory credential store beside it, and compare the
 * returned records. The later ones put files into the folder before a full start, then look at the
 * shared state, the files, the store's entries and the captured log. A second start on the same
 * folder and store stands for a restart, so what the first one wrote is the input of the next. The
 * order matters throughout: files, store contents and failure switches are set before the start
 * that is to meet them.
 */
#include "src/core/setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "src/platform/log.h"
#include "tests/testing/core/core_testing.h"

namespace fenro {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::read_text;
using testing::ScratchDir;
using testing::write_text;

// Counts every use so a test can tell that the store was left alone.
class CountingStore : public MemoryCredentialStore {
 public:
  // The count goes up before the base class is asked, so a read that fails is counted too.
  Result<std::optional<std::string>> read_secret(const std::string& user) override {
    ++reads;
    return MemoryCredentialStore::read_secret(user);
  }
  std::atomic<int> reads{0};
};

// The skin comes last here although it is the third member of Account, so that calls can leave it
// out. The sixth member stays empty; a test that expects a value there builds the Account itself.
Account account(std::string uuid, std::string name, std::string access, std::string refresh, bool active,
                std::optional<std::string> skin = std::nullopt) {
  return Account{std::move(uuid), std::move(name), std::move(skin), std::move(access), std::move(refresh), "",
                 active};
}

// Each test gets a new folder and a new store, but loads within one test share them: tokens moved
// into the store by one load are found there by the next.
class LoadAccountsTest : public ::testing::Test {
 protected:
  std::vector<Account> load(const std::optional<std::string>& file) { return load_all(file).accounts; }
  // Without a text nothing is written, so the loader sees whatever is in the folder already: no
  // file at all on the first call of a test, the previous text after that.
  LoadedAccounts load_all(const std::optional<std::string>& file) {
    if (file) write_text(dir.path() / "accounts.json", *file);
    return load_accounts(dir.path(), store);
  }
  ScratchDir dir;
  CountingStore store;
};

// The texts cover an empty file, a valid empty list, a wrong top-level type, a record without its
// required fields, entries of the wrong type and text after the end of the list. They all end in
// an empty account list, not in an error.
TEST_F(LoadAccountsTest, FallsBackToNoAccounts) {
  EXPECT_TRUE(load(std::nullopt).empty());
  // With no accounts there is nothing to look up, so a first start does not touch the credential
  // store.
  EXPECT_EQ(store.reads.load(), 0);
  for (std::string text : {"", "[]", "{}", "[{\"uuid\":\"u\"}]", "not json", "[1,2]", "[] x"}) {
    EXPECT_TRUE(load(text).empty()) << text;
  }
  // A folder where the file should be reads as nothing too.
  std::filesystem::remove(dir.path() / "accounts.json");
  // The loop above leaves a regular file of this name, which is why it is removed before the
  // folder takes its place.
  std::filesystem::create_directory(dir.path() / "accounts.json");
  EXPECT_TRUE(load_accounts(dir.path(), store).accounts.empty());
}

// The secrets run from complete to useless. A secret that is no JSON object (b, d) gives two empty
// tokens. Inside an object each token stands by itself: c lacks the refresh token and keeps A3, e
// has a number as access token and keeps R5, and the unknown key x is ignored.
TEST_F(LoadAccountsTest, TokensComeFromTheCredentialStore) {
  ASSERT_TRUE(store.write_secret("fenroclient-a", R"({"access_token":"A1","refresh_token":"R1"})"));
  ASSERT_TRUE(store.write_secret("fenroclient-b", "not json"));
  ASSERT_TRUE(store.write_secret("fenroclient-c", R"({"access_token":"A3"})"));
  ASSERT_TRUE(store.write_secret("fenroclient-d", R"(["A4","R4"])"));
  ASSERT_TRUE(store.write_secret("fenroclient-e", R"({"access_token":5,"refresh_token":"R5","x":1})"));
  auto accounts = load(R"([
    {"uuid":"a","username":"Alex","skin_url":"http://s/a","is_active":false},
    {"uuid":"b","username":"Bo","skin_url":null,"is_active":true},
    {"uuid":"c","username":"Cy","is_active":false},
    {"uuid":"d","username":"Di","is_active":false},
    {"uuid":"e","username":"Ed","is_active":false},
    {"uuid":"missing","username":"Mo","is_active":true}
  ])");
  // The accounts come in the file's order, and one without an entry in the store is still listed,
  // just without tokens. Bo and Mo are both active in the file and both stay so: loading does not
  // reduce them to one.
  EXPECT_EQ(accounts, (std::vector<Account>{
                          account("a", "Alex", "A1", "R1", false, "http://s/a"),
                          account("b", "Bo", "", "", true),
                          account("c", "Cy", "A3", "", false),
                          account("d", "Di", "", "", false),
                          account("e", "Ed", "", "R5", false),
                          account("missing", "Mo", "", "", true),
                      }));
}

TEST_F(LoadAccountsTest, OlderFormWithInlineTokens) {
  // Objects with inline tokens read as the on-disk form: the store's entry is the newer one, and
  // the file's copy is to go.
  ASSERT_TRUE(store.write_secret("fenroclient-a", R"({"access_token":"stored","refresh_token":"r"})"));
  // The xuid "9" of this object does not reach the account, which is expected with an empty one
  // below; the positional form further down does carry its "xu" over.
  const std::string objects =
      R"([{"uuid":"a","username":"Alex","skin_url":null,"access_token":"inline","refresh_token":"x","xuid":"9","is_active":true}])";
  LoadedAccounts loaded = load_all(objects);
  EXPECT_EQ(loaded.accounts, (std::vector<Account>{account("a", "Alex", "stored", "r", true)}));
  // True although nothing was moved: the store's own entry replaces the inline copy, so the file
  // can be written again without it.
  EXPECT_TRUE(loaded.holds_stored_tokens);
  EXPECT_TRUE(loaded.tokens_in_file.empty());

  // Only the positional form tells the two apart; its tokens are inline too, and meet the store
  // the same way: the entry wins where there is one, else they move into the store.
  loaded = load_all(R"([["a","Alex",null,"inline","x","xu",true],["b","Bo",null,"B1","B2","",false]])");
  EXPECT_EQ(loaded.accounts,
            (std::vector<Account>{Account{"a", "Alex", std::nullopt, "stored", "r", "xu", true},
                                  Account{"b", "Bo", std::nullopt, "B1", "B2", "", false}}));
  // Account b had no entry, so the load itself wrote this one. The text is compared exactly, which
  // fixes the key order and the compact form of the secret.
  EXPECT_EQ(store.entries().at("fenroclient-b"), R"({"access_token":"B1","refresh_token":"B2"})");
  EXPECT_TRUE(loaded.holds_stored_tokens);
  EXPECT_TRUE(loaded.tokens_in_file.empty());

  // An entry without a token in the file needs nothing of the store's write side.
  loaded = load_all(R"([{"uuid":"c","username":"Cy","is_active":false}])");
  // With no inline token in the file there is nothing to take out of it, so start-up has no reason
  // to write it again.
  EXPECT_FALSE(loaded.holds_stored_tokens);
  EXPECT_EQ(store.entries().count("fenroclient-c"), 0u);
}

// One capture spans two loads, the first with a store that fails and the second with a store that
// answers. The log must name the account in both cases but show no part of a secret.
TEST_F(LoadAccountsTest, StoreFailuresAreLoggedWithoutTheSecret) {
  ASSERT_TRUE(
      store.write_secret("fenroclient-a", R"({"access_token":"sEcReT-1","refresh_token":"sEcReT-2"})"));
  // Malformed on purpose, with the marker inside: a parse message that quoted its input would put
  // the marker into the log and fail the check below.
  ASSERT_TRUE(store.write_secret("fenroclient-b", "{sEcReT-3"));
  LogCapture log;
  // Switched on only after the entries were written, so that the first load fails on reading and
  // not for want of an entry.
  store.fail_reads = true;
  auto accounts =
      load(R"([{"uuid":"a","username":"A","is_active":true},{"uuid":"z","username":"Z","is_active":false}])");
  EXPECT_EQ(accounts[0].access_token, "");
  store.fail_reads = false;
  load(R"([{"uuid":"b","username":"B","is_active":true},{"uuid":"none","username":"N","is_active":false}])");
  std::string text = log.text();
  EXPECT_THAT(text, HasSubstr("tokens of account a"));
  EXPECT_THAT(text, HasSubstr("Platform secure storage failure"));
  EXPECT_THAT(text, HasSubstr("tokens of account b are not valid JSON"));
  EXPECT_THAT(text, Not(HasSubstr("sEcReT")));
  // A missing entry is an ordinary state, not a failure.
  EXPECT_THAT(text, Not(HasSubstr("account none")));
}

// The counting source yields "id-1" and a fixed time, which makes the whole record comparable.
// Fields not set here keep the defaults of Profile, so the comparison also shows that
// default_profile changes nothing else.
TEST(DefaultProfile, HasTheFixedValues) {
  Profile profile = default_profile(testing::counting_ids());
  Profile expected;
  expected.id = "id-1";
  expected.name = "Default";
  expected.icon = "sword";
  expected.mc_version = "1.21.4";
  expected.loader_type = LoaderType::vanilla;
  expected.memory_mb = 4096;
  expected.resolution_width = 854;
  expected.resolution_height = 480;
  expected.created = "2024-05-06T07:08:09.123+00:00";
  EXPECT_EQ(profile, expected);
  // The real sources give a fresh UUID version 4 each time.
  Profile a = default_profile(IdSource{}), b = default_profile(IdSource{});
  EXPECT_NE(a.id, b.id);
  // The 4 at the start of the third group is the UUID version, and one of 8, 9, a or b at the
  // start of the fourth is its variant.
  EXPECT_THAT(a.id,
              ::testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
  EXPECT_THAT(a.created, ::testing::EndsWith("+00:00"));
}

TEST(LoadProfiles, KeepsAValidListElseOneDefault) {
  ScratchDir dir;
  // Each call makes a new counting source, so a default profile made by a load gets "id-1" however
  // many loads came before.
  auto load = [&](const std::optional<std::string>& text) {
    if (text) write_text(dir.path() / "profiles.json", *text);
    return load_profiles(dir.path(), testing::counting_ids());
  };
  auto absent = load(std::nullopt);
  ASSERT_EQ(absent.size(), 1u);
  EXPECT_EQ(absent[0].name, "Default");
  EXPECT_EQ(absent[0].id, "id-1");
  // An empty list is a valid state, reached by deleting the last profile, and must not bring the
  // default profile back.
  EXPECT_TRUE(load("[]").empty());
  // One bad record is enough to reject the file: "[{}]" is a list, but its only entry lacks the
  // required fields. "[] []" fails because text follows the first value.
  for (std::string bad : {"", "{}", "[{}]", "[", "[] []"}) {
    auto profiles = load(bad);
    ASSERT_EQ(profiles.size(), 1u) << bad;
    EXPECT_EQ(profiles[0].name, "Default");
  }
  // p1 stands before p0 so that a loader that sorted by id would fail. The fabric loader differs
  // from the default profile's vanilla, which shows that the value came from the file.
  auto kept =
      load("[" + testing::profile_json("p1", "One") + "," + testing::profile_json("p0", "Zero") + "]");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].id, "p1");
  EXPECT_EQ(kept[1].id, "p0");
  EXPECT_EQ(kept[0].loader_type, LoaderType::fabric);
}

// The record is taken as a whole or not at all, with one exception: the list of standard packages
// may be absent and then gets its default.
TEST(LoadSettings, KeepsAValidRecordElseTheDefaults) {
  ScratchDir dir;
  auto load = [&](const std::optional<std::string>& text) {
    if (text) write_text(dir.path() / "settings.json", *text);
    return load_settings(dir.path());
  };
  EXPECT_EQ(load(std::nullopt), default_settings());
  // The single valid field is not merged into the defaults: a memory of 1 must not survive when
  // the other required fields are missing.
  EXPECT_EQ(load("{\"default_memory_mb\":1}"), default_settings());
  EXPECT_EQ(load("garbage"), default_settings());
  Settings partial = load(
      R"({"default_memory_mb":1024,"download_threads":2,"close_on_launch":true,"show_console":false,"java_paths":[]})");
  EXPECT_EQ(partial.default_memory_mb, 1024u);
  EXPECT_EQ(partial.standard_packages, default_standard_packages());
  // Here the list is present but empty, which is a choice to be kept, unlike the absent list
  // above.
  Settings empty_packages = load(
      R"({"default_memory_mb":1,"download_threads":2,"close_on_launch":true,"show_console":true,"java_paths":[],"standard_packages":[]})");
  EXPECT_TRUE(empty_packages.standard_packages.empty());
}

// Every entry of the folder whose name starts with `prefix`.
std::vector<std::string> names_starting(const std::filesystem::path& folder, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) out.push_back(name);
  }
  // A directory iterator gives no fixed order, so the names are sorted to be comparable. A name
  // also sorts before the same name with a suffix, so the first kept copy comes before its "-2".
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SetupApplication, CreatesTheFolderAndWritesNothing) {
  ScratchDir dir;
  SetupOptions options;
  // Several missing levels, so creating only the last folder would not be enough.
  options.data_dir = dir.path() / "deep" / "down" / ".fenroclient";
  options.credentials = std::make_shared<MemoryCredentialStore>();
  options.ids = testing::counting_ids();
  // The options are passed as a copy and stay usable, so the second set-up below runs with the
  // same folder and the same store.
  auto state = setup_application(options);
  EXPECT_TRUE(std::filesystem::is_directory(options.data_dir));
  // Nothing but the folder's lock.
  EXPECT_EQ(names_starting(options.data_dir, ""), std::vector<std::string>{"launcher.lock"});
  EXPECT_TRUE(state->accounts.copy().empty());
  // The default profile exists in memory only; the folder listing above shows that no
  // profiles.json was written for it.
  ASSERT_EQ(state->profiles.copy().size(), 1u);
  EXPECT_EQ(state->settings.copy(), default_settings());

  // Malformed files are left as they are; the only thing written is a copy of each beside it.
  write_text(options.data_dir / "profiles.json", "{broken");
  write_text(options.data_dir / "settings.json", "[1]");
  write_text(options.data_dir / "accounts.json", "nope");
  // The state holds the folder's lock, so it has to go before the second set-up, which would
  // otherwise find the folder taken.
  state.reset();
  auto again = setup_application(options);
  EXPECT_EQ(read_text(options.data_dir / "profiles.json"), "{broken");
  EXPECT_EQ(read_text(options.data_dir / "settings.json"), "[1]");
  EXPECT_EQ(read_text(options.data_dir / "accounts.json"), "nope");
  // Seven entries: the lock file, the three malformed files and one kept copy of each.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(options.data_dir), {}), 7);
}

// The tests write into the folder "data" before they call start(), which loads from it. The store
// outlives each start, so tokens written to it in one run are there in the next.
class StoredFilesTest : public testing::CoreFixture {};

// For each file, start-up must first keep the unreadable content aside, because the next save
// replaces the file with what was loaded instead. Each case names a command that causes such a
// save.
TEST_F(StoredFilesTest, UnreadableFileIsKeptAsideBeforeASaveReplacesIt) {
  struct Case {
    std::string file;
    std::string content;
    std::string warning;  // what the one warning says after the file's name
    std::string save_command;
    std::string save_args;
  };
  const std::string settings =
      R"({"default_memory_mb":2048,"download_threads":4,"close_on_launch":false,"show_console":false,"java_paths":[]})";
  // The last case gives its length, 5, because a string built from the literal alone would stop at
  // the zero byte and lose it. The commands for accounts and for profile "x" name records that
  // were not loaded, and still succeed and write the file.
  const Case cases[] = {
      // One field of the wrong type used to cost every profile at the next save.
      {"profiles.json", "[" + testing::profile_json("p1", "Survival") + ",\n{\"id\": 7}]",
       "one default profile", "create_profile", R"({"profile":)" + testing::profile_json("", "New") + "}"},
      {"accounts.json", R"([{"uuid":"u1","username":"Alex","is_active":"yes","access_token":"sEcReT"}])",
       "no accounts", "set_active_account", R"({"uuid":"u1"})"},
      {"settings.json", "{\"default_memory_mb\": \"lots\"}\n", "the default settings", "update_settings",
       R"({"settings":)" + settings + "}"},
      {"profiles.json", std::string("\xff\xfe[]\0", 5), "one default profile", "delete_profile",
       R"({"id":"x"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + ": " + c.content);
    // The cases share one fixture and two of them use profiles.json, so a copy kept for an earlier
    // case would spoil the count.
    std::filesystem::remove_all(dir.path() / "data");
    write_text(dir.path() / "data" / c.file, c.content);
    // A new capture for each case, made before the start, so that the one warning counted below
    // belongs to this case.
    LogCapture log;
    start();

    const auto kept = names_starting(data(), c.file + ".unreadable-");
    ASSERT_EQ(kept.size(), 1u);
    // The seconds are left open because the test clock moves on while start-up uses it; the date,
    // hour and minute are fixed.
    EXPECT_THAT(kept[0], ::testing::MatchesRegex(c.file + "\\.unreadable-20240506T0708[0-9][0-9]Z"));
    EXPECT_EQ(read_text(data() / kept[0]), c.content);
    std::vector<std::string> warnings;
    for (const std::string& line : log.lines()) {
      if (line.starts_with("[warning]")) warnings.push_back(line);
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], HasSubstr("[Setup] " + c.file + " could not be read ("));
    EXPECT_THAT(warnings[0], HasSubstr("kept it as " + kept[0] + " and started with " + c.warning));
    EXPECT_THAT(warnings[0], Not(HasSubstr("sEcReT")));

    // The save replaces the file, never the kept copy; a restart keeps nothing more.
    ASSERT_TRUE(call(c.save_command, c.save_args).ok);
    // Without this check the case could pass with a command that never wrote the file.
    EXPECT_NE(read_text(data() / c.file), c.content);
    start();
    // The saved file is readable now, so the restart has nothing to keep aside and the list of
    // copies is the same as before.
    EXPECT_EQ(names_starting(data(), c.file + ".unreadable-"), kept);
    EXPECT_EQ(read_text(data() / kept[0]), c.content);
  }
}

TEST_F(StoredFilesTest, AFileKeptAsideIsNoMoreOpenThanTheOriginal) {
  struct Case {
    std::string file;
    std::string content;
    mode_t mode;
  };
  // The modes differ from each other and from the common 0644, so a copy made with one default
  // mode would not match them.
  const Case cases[] = {
      // Tokens of a file that reads as no account list: copied aside.
      {"accounts.json", R"([{"uuid":"u1","username":"Alex","is_active":"yes","access_token":"sEcReT"}])",
       0600},
      {"profiles.json", "{broken", 0640},
      {"settings.json", "[1]", 0604},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::filesystem::remove_all(dir.path() / "data");
    const auto original = dir.path() / "data" / c.file;
    write_text(original, c.content);
    // Set after writing, since the mode a new file gets depends on the process's umask, while
    // chmod sets it exactly.
    ASSERT_EQ(::chmod(original.c_str(), c.mode), 0);
    start();
    const auto kept = names_starting(data(), c.file + ".unreadable-");
    ASSERT_EQ(kept.size(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat((data() / kept[0]).c_str(), &info), 0);
    // st_mode also holds the file type; the mask leaves the permission bits, so 0100600 becomes
    // 0600.
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_EQ(read_text(data() / kept[0]), c.content);
  }
}

// Both starts reach the same time stamp, so the second copy would have the first one's name. It
// must get "-2" and not replace what was kept before.
TEST_F(StoredFilesTest, ASecondUnreadableFileGetsItsOwnName) {
  for (int round = 0; round < 2; ++round) {
    write_text(dir.path() / "data" / "settings.json", "broken " + std::to_string(round));
    start();
    // The clock of each start begins at the same second.
  }
  const auto kept = names_starting(data(), "settings.json.unreadable-");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(read_text(data() / kept[0]), "broken 0");
  EXPECT_EQ(kept[1], kept[0] + "-2");
  EXPECT_EQ(read_text(data() / kept[1]), "broken 1");
}

// The three accounts are the three possible cases: u1 has tokens only in the file and they move,
// u2 has them in both places and the store's win, u3 has none and gets no entry.
TEST_F(StoredFilesTest, InlineTokensOfAnOlderFileMoveToTheStore) {
  write_text(dir.path() / "data" / "accounts.json", R"([
    {"uuid":"u1","username":"Alex","skin_url":null,"access_token":"A1","refresh_token":"R1","xuid":"x","is_active":true},
    {"uuid":"u2","username":"Bo","access_token":"old","refresh_token":"old","is_active":false},
    {"uuid":"u3","username":"Cy","is_active":false}
  ])");
  // Bo signed in again after the tokens moved to the store: the store's entry is the newer one.
  ASSERT_TRUE(store->write_secret("fenroclient-u2", R"({"access_token":"A2","refresh_token":"R2"})"));
  LogCapture log;
  start();
  EXPECT_EQ(store->entries(), (std::map<std::string, std::string>{
                                  {"fenroclient-u1", R"({"access_token":"A1","refresh_token":"R1"})"},
                                  {"fenroclient-u2", R"({"access_token":"A2","refresh_token":"R2"})"},
                              }));
  EXPECT_THAT(log.text(), HasSubstr("[Accounts] Moved the tokens of account u1 from accounts.json to the "
                                    "credential store"));
  EXPECT_THAT(log.text(), Not(HasSubstr("A1")));
  // Start-up itself takes the tokens out of the file, now that the store holds them: a clean exit
  // leaves no plain-text token behind.
  const std::string rewritten = read_text(data() / "accounts.json");
  // Both key names contain this word, so the check fails even if the keys were written with empty
  // values.
  EXPECT_THAT(rewritten, Not(HasSubstr("token")));
  EXPECT_THAT(rewritten, Not(HasSubstr("xuid")));
  EXPECT_EQ(*json::from_text<std::vector<AccountOnDisk>>(rewritten),
            (std::vector<AccountOnDisk>{{"u1", "Alex", std::nullopt, true},
                                        {"u2", "Bo", std::nullopt, false},
                                        {"u3", "Cy", std::nullopt, false}}));
  // A file in the older form is readable, so no unreadable copy of it may be made; such a copy
  // would keep the tokens in plain text.
  EXPECT_THAT(names_starting(data(), "accounts.json"), ::testing::ElementsAre("accounts.json"));

  // After a restart, and after a save, Alex is still signed in.
  start();
  ASSERT_EQ(call("set_active_account", R"({"uuid":"u1"})"), ok("null"));
  EXPECT_THAT(read_text(data() / "accounts.json"), Not(HasSubstr("token")));
  start();
  const std::vector<Account> accounts = backend->state().accounts.copy();
  ASSERT_EQ(accounts.size(), 3u);
  // The file holds no tokens any more, so A1 and R1 can only have come from the credential store.
  EXPECT_EQ(accounts[0], account("u1", "Alex", "A1", "R1", true));
  EXPECT_EQ(accounts[1], account("u2", "Bo", "A2", "R2", false));
  EXPECT_EQ(accounts[2], account("u3", "Cy", "", "", false));
}

// The inline tokens of each account of accounts.json, "" where it holds none.
std::map<std::string, std::string> inline_tokens(const std::filesystem::path& file) {
  std::map<std::string, std::string> out;
  auto list = json::parse(read_text(file));
  // A failed expectation does not end the function, and the ASSERT forms cannot be used in one
  // that returns a value, so the next check returns by hand.
  EXPECT_TRUE(list.ok() && list->is_array());
  if (!list.ok() || !list->is_array()) return out;
  for (const json::Value& entry : list->as_array()) {
    // A missing key gives a null pointer. Both tokens must be there, or the account counts as
    // holding none. The uuid is used unchecked, so every entry must have one.
    const json::Value* access = entry.find("access_token");
    const json::Value* refresh = entry.find("refresh_token");
    out[entry.find("uuid")->as_string()] =
        access && refresh ? access->as_string() + "/" + refresh->as_string() : "";
  }
  return out;
}

TEST_F(StoredFilesTest, InlineTokensStayInMemoryWhenTheStoreRefusesThem) {
  write_text(
      dir.path() / "data" / "accounts.json",
      R"([{"uuid":"u1","username":"Alex","access_token":"A1","refresh_token":"R1","is_active":true}])");
  // Reading still works: start-up learns that there is no entry for u1, tries to write one and is
  // refused.
  store->fail_writes = true;
  LogCapture log;
  start();
  EXPECT_TRUE(store->entries().empty());
  EXPECT_EQ(backend->state().accounts.copy(),
            (std::vector<Account>{account("u1", "Alex", "A1", "R1", true)}));
  EXPECT_THAT(log.text(), HasSubstr("Could not move the tokens of account u1 to the credential store"));
  // A save while the store still refuses them keeps them in the file: the only copy outside memory.
  ASSERT_EQ(call("set_active_account", R"({"uuid":"u1"})"), ok("null"));
  EXPECT_EQ(inline_tokens(data() / "accounts.json"), (std::map<std::string, std::string>{{"u1", "A1/R1"}}));
  // The next save tries the store again; once they are there, the file lets go of them.
  store->fail_writes = false;
  // The account is active already, but the command saves all the same, and it is this save that
  // moves the tokens.
  ASSERT_EQ(call("set_active_account", R"({"uuid":"u1"})"), ok("null"));
  EXPECT_EQ(store->entries().at("fenroclient-u1"), R"({"access_token":"A1","refresh_token":"R1"})");
  EXPECT_THAT(read_text(data() / "accounts.json"), Not(HasSubstr("token")));
}

// While the store cannot be read, nobody can tell whether it has an entry, perhaps a newer one. So
// nothing is written to it, and the tokens in the file stay in use and in the file until a start
// that can read it.
TEST_F(StoredFilesTest, AStoreThatCannotBeReadAtStartUpLosesNoInlineToken) {
  const std::string file =
      R"([{"uuid":"u1","username":"Alex","access_token":"A1","refresh_token":"R1","is_active":true},)"
      R"({"uuid":"u2","username":"Bo","access_token":"old","refresh_token":"old","is_active":false},)"
      R"({"uuid":"u3","username":"Cy","is_active":false}])";
  write_text(dir.path() / "data" / "accounts.json", file);
  // Bo signed in again since: the store's entry is newer than the file's copy.
  const std::string newer = R"({"access_token":"A2","refresh_token":"R2"})";
  ASSERT_TRUE(store->write_secret("fenroclient-u2", newer));
  store->fail_reads = true;  // a locked keyring, say
  LogCapture log;
  start();
  // Bo gets the old tokens for now, because the newer ones are out of reach. Cy has none anywhere.
  EXPECT_EQ(backend->state().accounts.copy(), (std::vector<Account>{account("u1", "Alex", "A1", "R1", true),
                                                                    account("u2", "Bo", "old", "old", false),
                                                                    account("u3", "Cy", "", "", false)}));
  // No token is known to be in the store, so start-up has no reason to write the file again.
  EXPECT_EQ(read_text(data() / "accounts.json"), file);  // as it was
  EXPECT_THAT(log.text(),
              HasSubstr("The tokens of account u1 stay in accounts.json: the credential store could "
                        "not be read (Platform secure storage failure: unavailable)"));
  EXPECT_THAT(log.text(), Not(HasSubstr("A1")));

  // Saves meanwhile keep them in the file and write nothing over what the store may hold.
  ASSERT_EQ(call("set_active_account", R"({"uuid":"u2"})"), ok("null"));
  EXPECT_EQ(inline_tokens(data() / "accounts.json"),
            (std::map<std::string, std::string>{{"u1", "A1/R1"}, {"u2", "old/old"}, {"u3", ""}}));
  // Writing would have worked here, as only reads fail. That u1 still has no entry shows that the
  // save held back by itself.
  EXPECT_EQ(store->entries(), (std::map<std::string, std::string>{{"fenroclient-u2", newer}}));

  // Another start while the store still cannot be read: nobody is signed out.
  start();
  EXPECT_EQ(backend->state().accounts.copy()[0], account("u1", "Alex", "A1", "R1", false));

  // A later start that can read the store moves what is not there yet, keeps the newer entry, and
  // writes the file without tokens.
  store->fail_reads = false;
  start();
  // Bo is the active account because of the command above, and now has the store's tokens in place
  // of the old ones.
  EXPECT_EQ(backend->state().accounts.copy(), (std::vector<Account>{account("u1", "Alex", "A1", "R1", false),
                                                                    account("u2", "Bo", "A2", "R2", true),
                                                                    account("u3", "Cy", "", "", false)}));
  EXPECT_EQ(store->entries(), (std::map<std::string, std::string>{
                                  {"fenroclient-u1", R"({"access_token":"A1","refresh_token":"R1"})"},
                                  {"fenroclient-u2", newer},
                              }));
  EXPECT_THAT(read_text(data() / "accounts.json"), Not(HasSubstr("token")));
}

TEST_F(StoredFilesTest, AnEntryWithoutTokensIsNeitherTrustedNorOverwritten) {
  write_text(
      dir.path() / "data" / "accounts.json",
      R"([{"uuid":"u1","username":"Alex","access_token":"A1","refresh_token":"R1","is_active":true}])");
  // The entry exists but yields no tokens. Its existence alone rules out a move, so the file's
  // tokens are used and stay in the file, and the entry is left as it is.
  ASSERT_TRUE(store->write_secret("fenroclient-u1", "{broken"));
  start();
  EXPECT_EQ(backend->state().accounts.copy(),
            (std::vector<Account>{account("u1", "Alex", "A1", "R1", true)}));
  ASSERT_EQ(call("set_active_account", R"({"uuid":"u1"})"), ok("null"));
  EXPECT_EQ(inline_tokens(data() / "accounts.json"), (std::map<std::string, std::string>{{"u1", "A1/R1"}}));
  EXPECT_EQ(store->entries().at("fenroclient-u1"), "{broken");
}

TEST_F(StoredFilesTest, TemporariesOfKilledSavesAreSweptAtStartUp) {
  const std::filesystem::path folder = dir.path() / "data";
  // The swept names are a dot, the file's name, ".tmp-" and eight hex digits. Those of
  // resources.json lie in the folder of an instance, the others directly in the data folder.
  const std::vector<std::string> leftovers = {".profiles.json.tmp-0a1b2c3d", ".accounts.json.tmp-deadbeef",
                                              ".settings.json.tmp-12345678",
                                              "instances/p1/.resources.json.tmp-abcdef01"};
  for (const std::string& name : leftovers) write_text(folder / name, "half");
  // Not temporaries of a store: left alone.
  write_text(folder / "instances" / "p1" / "config" / ".profiles.json.tmp-0a1b2c3d", "a user's file");
  // Here the place fits, but "short" is not eight hex digits.
  write_text(folder / ".profiles.json.tmp-short", "x");
  // A valid empty list, so the empty profile list at the end shows that the real file was read;
  // without it there would be one default profile.
  write_text(folder / "profiles.json", "[]");
  LogCapture log;
  start();
  for (const std::string& name : leftovers) {
    EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    EXPECT_THAT(log.text(), HasSubstr("[Setup] Removed " + (folder / name).string())) << name;
  }
  EXPECT_TRUE(
      std::filesystem::exists(folder / "instances" / "p1" / "config" / ".profiles.json.tmp-0a1b2c3d"));
  EXPECT_TRUE(std::filesystem::exists(folder / ".profiles.json.tmp-short"));
  EXPECT_TRUE(backend->state().profiles.copy().empty());
}

TEST_F(StoredFilesTest, FolderOfAnImportThatDidNotFinishIsSweptAtStartUp) {
  const std::filesystem::path instances = dir.path() / "data" / "instances";
  // The staging folder has content, so the sweep has to remove a whole tree and not just an empty
  // folder.
  write_text(instances / ".import-id-7" / "config" / "a.txt", "half an import");
  write_text(instances / "p1" / "config" / "kept.txt", "a profile's own file");
  LogCapture log;
  start();
  EXPECT_FALSE(std::filesystem::exists(instances / ".import-id-7"));
  EXPECT_THAT(log.text(), HasSubstr("[Setup] Removed " + (instances / ".import-id-7").string() +
                                    ", left by an import that did not finish"));
  EXPECT_EQ(read_text(instances / "p1" / "config" / "kept.txt"), "a profile's own file");
}

// The same leftovers are met twice: first while another holder has the lock, when they may still
// be in use, then after it is gone, when nobody can be writing them.
TEST_F(StoredFilesTest, OnlyTheLauncherHoldingTheFolderSweepsIt) {
  const std::filesystem::path folder = dir.path() / "data";
  // Another launcher's import and save, under way.
  write_text(folder / "instances" / ".import-running" / "config" / "a.txt", "half an import");
  write_text(folder / ".profiles.json.tmp-0a1b2c3d", "a save");
  {
    auto other = lock_folder(folder);
    // Two levels: ok() says that locking did not fail, has_value() that the lock was obtained. A
    // folder held elsewhere gives a result that is ok but empty.
    ASSERT_TRUE(other.ok() && other->has_value());
    LogCapture log;
    start();
    EXPECT_EQ(read_text(folder / "instances" / ".import-running" / "config" / "a.txt"), "half an import");
    EXPECT_EQ(read_text(folder / ".profiles.json.tmp-0a1b2c3d"), "a save");
    EXPECT_THAT(log.text(), HasSubstr("[Setup] Another launcher holds the data folder " + folder.string() +
                                      "; its temporaries are not swept"));
    // The launcher runs without the lock; being second costs it the sweep, not the start.
    EXPECT_EQ(backend->state().folder_lock, nullptr);
    backend.reset();
  }
  // Once that launcher has ended, what it left is swept, and this one holds the folder.
  start();
  EXPECT_FALSE(std::filesystem::exists(folder / "instances" / ".import-running"));
  EXPECT_FALSE(std::filesystem::exists(folder / ".profiles.json.tmp-0a1b2c3d"));
  EXPECT_NE(backend->state().folder_lock, nullptr);
  // The running state holds the lock now, so another attempt succeeds as a call but gets no lock,
  // even within the same process.
  EXPECT_FALSE(lock_folder(folder)->has_value());
}

TEST(SetupApplication, ADataFolderThatCannotBeMadeStillStarts) {
  ScratchDir dir;
  // A regular file as the parent makes creating the folder fail for every user, while missing
  // permissions would not stop root.
  write_text(dir.path() / "file", "x");
  SetupOptions options;
  options.data_dir = dir.path() / "file" / ".fenroclient";
  options.credentials = std::make_shared<MemoryCredentialStore>();
  auto state = setup_application(options);
  EXPECT_EQ(state->profiles.copy().size(), 1u);
  EXPECT_EQ(state->settings.copy(), default_settings());
}

TEST(SetupApplication, DefaultFolderIsUnderTheUsersDataFolder) {
  ScratchDir dir;
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied at once, because setenv may make the pointer from getenv invalid. Afterwards `old` is
  // only tested for null, which tells an unset variable from one set to an empty text.
  std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  SetupOptions options;
  options.credentials = std::make_shared<MemoryCredentialStore>();
  auto state = setup_application(options);
  // The variable belongs to the whole process, so it is put back for the tests that follow.
  if (old) {
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  // The option was left empty, so the state must carry the folder that was worked out, not the
  // empty path.
  EXPECT_EQ(state->data_dir, dir.path() / ".fenroclient");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / ".fenroclient"));
}

}  // namespace
}  // namespace fenro
