/*
 * Drives the sign-in commands through a real dispatcher against fake services and compares what
 * comes out: the answer, the progress events, the account list, accounts.json, the credential
 * store and the log. The fixture builds the state in SetUp, and its call method creates the
 * dispatcher on first use and waits for each answer. Tests change the canned replies of the fakes
 * before a call to steer the chain into success, failure or an echoed secret. The last test uses
 * two back ends in turn over one folder to show what survives a restart. A program-wide
 * environment searches the whole log for secrets after the last test.
 */
#include "src/auth/sign_in.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "model/json.h"
#include "src/auth/auth_commands.h"
#include "src/core/account_store.h"
#include "src/core/backend.h"
#include "src/core/dispatch.h"
#include "src/platform/credential_store.h"
#include "src/platform/log.h"
#include "tests/fakes/fake_sign_in_services.h"
#include "tests/testing/model/scratch_dir_testing.h"

namespace fenro {
namespace {

using testing::Canned;
using testing::FakeSignInServices;
using ::testing::HasSubstr;
using ::testing::Not;

const char* const kClientId = "99999999-8888-7777-6666-555555555555";

// Every line logged by every test in this program, checked once at the end
// for any secret the fakes ever issued.
class SecretFreeLogCheck : public ::testing::Environment {
 public:
  // GoogleTest runs an environment's SetUp before the first test, so the capture covers the whole
  // run and not just one fixture.
  void SetUp() override { capture_ = std::make_unique<LogCapture>(); }
  void TearDown() override {
    std::string log = capture_->text();
    // A freshly made IssuedSecrets stands in for the secrets member of each fixture's fakes. The
    // check therefore depends on a default-made instance holding the same values every time;
    // values drawn at random would make it search for texts that were never issued.
    for (const std::string& secret : testing::IssuedSecrets{}.all()) {
      EXPECT_THAT(log, Not(HasSubstr(secret))) << "a secret reached the log";
    }
    capture_.reset();
  }

 private:
  std::unique_ptr<LogCapture> capture_;
};
// The variable exists only so that its initialiser registers the environment during static
// initialisation, before the tests are run. GoogleTest takes ownership of the pointer, so nothing
// here may delete it.
const auto* const kLogCheck = ::testing::AddGlobalTestEnvironment(new SecretFreeLogCheck);

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tokens are derived from the uuid, so a mix-up between accounts shows in a comparison: "aaaa"
// gets "old-access-aaaa" and "old-refresh-aaaa". Skin and user hash stay empty.
Account stored_account(std::string uuid, std::string name, bool active) {
  return Account{uuid, name, std::nullopt, "old-access-" + uuid, "old-refresh-" + uuid, "", active};
}

// Each test gets its own folder, credential store, state and fakes. The credential store is shared
// between the fixture and the state, so a test can look into it after a command or make its writes
// fail.
class SignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = scratch.path();
    credentials = std::make_shared<MemoryCredentialStore>();
    state = std::make_unique<AppState>(dir, std::vector<Account>{}, std::vector<Profile>{}, Settings{},
                                       credentials, IdSource{}, fakes.endpoints());
  }
  // The dispatcher goes first because it refers to *state and its event callback uses events_mutex
  // and events. Those two are declared after it, so left to member destruction they would be gone
  // before the dispatcher is.
  void TearDown() override { dispatcher.reset(); }

  // Three accounts already signed in, the second one with the uuid the fakes sign in as.
  void store_earlier_accounts() {
    // Alex starts as the active account so that a test can see the flag move to the new one.
    // Saving straight away gives accounts.json and the credential store a known content to compare
    // with later.
    state->accounts.with([](std::vector<Account>& accounts) {
      accounts = {stored_account("aaaa", "Alex", true), stored_account(testing::kProfileId, "OldName", false),
                  stored_account("cccc", "Cleo", false)};
    });
    // An ASSERT in a helper ends only the helper, so a failed save here marks the test as failed
    // but its body goes on.
    ASSERT_TRUE(save_accounts(*state).ok());
  }

  // Runs one command and returns its answer as a plain value, so a test reads as a sequence of
  // calls.
  CommandAnswer call(const std::string& name, json::Object args) {
    // Built on the first call and kept for the later ones, so all commands of a test go through
    // the same dispatcher and state. The table has to be filled before it is moved in.
    if (!dispatcher) {
      CommandTable table;
      register_auth_commands(table, kClientId);
      dispatcher = std::make_unique<Dispatcher>(
          std::move(table), *state, [this](std::string_view event, std::string_view payload) {
            // Takes the same lock as sent_events, so an event being appended never overlaps with a
            // test copying the list.
            std::lock_guard lock(events_mutex);
            events.emplace_back(std::string(event), std::string(payload));
          });
    }
    // The promise and its future turn the answer callback into a return value. The lambda holds
    // the promise by reference, which works because get below blocks this frame until a value has
    // been set.
    std::promise<CommandAnswer> answered;
    auto answer = answered.get_future();
    CommandCall command;
    command.name = name;
    command.payload.emplace<json::Value>(std::move(args));
    command.answer = [&answered](CommandAnswer a) { answered.set_value(a); };
    EXPECT_TRUE(dispatcher->dispatch_command(std::move(command)));
    return answer.get();
  }

  // Returns a copy made under the lock, so the comparison in a test works on a list that no later
  // event can change.
  std::vector<std::pair<std::string, std::string>> sent_events() {
    std::lock_guard lock(events_mutex);
    return events;
  }

  std::vector<std::pair<std::string, std::string>> progress(std::initializer_list<const char*> steps) {
    std::vector<std::pair<std::string, std::string>> out;
    // Event payloads are JSON strings, so the expected text gets quotes around it: the step Done!
    // becomes "Done!" with the quotes as part of the payload.
    for (const char* step : steps) out.emplace_back("auth-progress", std::string("\"") + step + "\"");
    return out;
  }

  testing::ScratchDir scratch{"fenro-auth"};  // first: removed after everything that uses it
  // Members are destroyed in reverse order of declaration, so the fake services outlive the state
  // that was given their endpoints.
  FakeSignInServices fakes;
  std::filesystem::path dir;
  std::shared_ptr<MemoryCredentialStore> credentials;
  std::unique_ptr<AppState> state;
  std::unique_ptr<Dispatcher> dispatcher;
  std::mutex events_mutex;
  std::vector<std::pair<std::string, std::string>> events;
};

// Follows one sign-in from the device code through polling to the stored account, checking the
// result in each place it lands.
TEST_F(SignInTest, WholeSignInStoresTheNewAccountAsTheOnlyActiveOne) {
  store_earlier_accounts();
  LogCapture capture;

  CommandAnswer started = call("ms_auth_start", {});
  ASSERT_TRUE(started.ok) << started.text;
  auto start_value = json::parse(started.text);
  ASSERT_TRUE(start_value.ok());
  ASSERT_NE(start_value->find("device_code"), nullptr);
  std::string device_code = start_value->find("device_code")->as_string();
  EXPECT_EQ(device_code, fakes.secrets.device_code);
  // The body is form-encoded, so the space between the two scopes arrives as a plus sign. The
  // comparison is exact: a further field or another order of fields fails it.
  EXPECT_EQ(fakes.identity.requests()[0].body,
            std::string("client_id=") + kClientId + "&scope=XboxLive.signin+XboxLive.offline_access");

  // The fake gives these replies in order, one for each poll: two pending, one slow_down, then the
  // tokens. The first three have status 400 and yet must not be reported as errors.
  fakes.identity.answer("POST", "/consumers/oauth2/v2.0/token",
                        std::vector<Canned>{{400, R"({"error":"authorization_pending"})"},
                                            {400, R"({"error":"authorization_pending"})"},
                                            {400, R"({"error":"slow_down"})"},
                                            {200, fakes.token_body()}});
  for (int i = 0; i < 3; ++i) {
    // A login that is still waiting is a successful answer with JSON null, which tells the page to
    // go on polling. slow_down is treated the same way.
    CommandAnswer pending = call("ms_auth_poll", {{"deviceCode", device_code}});
    ASSERT_TRUE(pending.ok) << pending.text;
    EXPECT_EQ(pending.text, "null");
  }
  CommandAnswer tokens = call("ms_auth_poll", {{"deviceCode", device_code}});
  ASSERT_TRUE(tokens.ok) << tokens.text;
  EXPECT_EQ(tokens.text, R"({"access_token":")" + fakes.secrets.ms_access_token + R"(","refresh_token":")" +
                             fakes.secrets.ms_refresh_token +
                             R"(","token_type":"bearer","expires_in":3600})");
  // Counts token requests only, because the list also holds the device code request. Three pending
  // polls and the successful one make four, which shows that a poll command sends exactly one
  // request and does not retry by itself.
  std::size_t polls = 0;
  for (const auto& request : fakes.identity.requests()) {
    if (request.path != "/consumers/oauth2/v2.0/token") continue;
    ++polls;
    EXPECT_THAT(request.body, HasSubstr("&device_code=" + device_code));
  }
  EXPECT_EQ(polls, 4u);
  // Starting and polling send no progress; the events begin with ms_auth_complete.
  EXPECT_TRUE(sent_events().empty());

  CommandAnswer completed = call("ms_auth_complete", {{"accessToken", fakes.secrets.ms_access_token},
                                                      {"refreshToken", fakes.secrets.ms_refresh_token}});
  ASSERT_TRUE(completed.ok) << completed.text;
  // The comparison is on text, so the order of the members counts too. The access token in the
  // answer is the one from the game login, while the refresh token is the Microsoft one that was
  // passed in.
  EXPECT_EQ(completed.text, std::string(R"({"uuid":")") + testing::kProfileId +
                                R"(","username":"Steve_Fenro",)" + R"("skin_url":")" + testing::kSkinUrl +
                                R"(","access_token":")" + fakes.secrets.mc_access_token +
                                R"(","refresh_token":")" + fakes.secrets.ms_refresh_token + R"(","xuid":")" +
                                testing::kUserHash + R"("})");
  EXPECT_EQ(sent_events(), progress({"Xbox Live...", "XSTS Authorization...", "Minecraft Login...",
                                     "Loading Profile...", "Done!"}));

  // In memory: the earlier entry for the same uuid is gone, the new one is last and the only active one.
  Account fresh{testing::kProfileId,
                "Steve_Fenro",
                std::string(testing::kSkinUrl),
                fakes.secrets.mc_access_token,
                fakes.secrets.ms_refresh_token,
                testing::kUserHash,
                true};
  // The list began as Alex, OldName, Cleo. OldName has the uuid that signs in and is removed, Alex
  // loses the active flag, and the new account goes to the end, which leaves Alex, Cleo,
  // Steve_Fenro.
  Account alex = stored_account("aaaa", "Alex", false);
  Account cleo = stored_account("cccc", "Cleo", false);
  EXPECT_EQ(state->accounts.copy(), (std::vector<Account>{alex, cleo, fresh}));

  // On disk: no tokens, no user hash.
  std::string on_disk = read_text(dir / "accounts.json");
  // Pins the file byte for byte: two-space indentation, the order of the members, null for a
  // missing skin and no line break at the end.
  EXPECT_EQ(on_disk, std::string("[\n"
                                 "  {\n"
                                 "    \"uuid\": \"aaaa\",\n"
                                 "    \"username\": \"Alex\",\n"
                                 "    \"skin_url\": null,\n"
                                 "    \"is_active\": false\n"
                                 "  },\n"
                                 "  {\n"
                                 "    \"uuid\": \"cccc\",\n"
                                 "    \"username\": \"Cleo\",\n"
                                 "    \"skin_url\": null,\n"
                                 "    \"is_active\": false\n"
                                 "  },\n"
                                 "  {\n"
                                 "    \"uuid\": \"") +
                         testing::kProfileId +
                         "\",\n"
                         "    \"username\": \"Steve_Fenro\",\n"
                         "    \"skin_url\": \"" +
                         testing::kSkinUrl +
                         "\",\n"
                         "    \"is_active\": true\n"
                         "  }\n"
                         "]");
  for (const std::string& secret : fakes.secrets.all()) EXPECT_THAT(on_disk, Not(HasSubstr(secret)));
  EXPECT_THAT(on_disk, Not(HasSubstr(testing::kUserHash)));

  // The tokens live in the credential store.
  auto entries = credentials->entries();
  // One entry per account, named by the prefix and the uuid, with both tokens in a compact JSON
  // object.
  EXPECT_EQ(entries[std::string("fenroclient-") + testing::kProfileId],
            R"({"access_token":")" + fakes.secrets.mc_access_token + R"(","refresh_token":")" +
                fakes.secrets.ms_refresh_token + R"("})");

  // The completion's own log lines, without a user-hash preview.
  std::vector<std::string> auth_lines;
  for (const std::string& line : capture.lines()) {
    // Only the part from "[Auth]" on is compared, so whatever the logger puts in front does not
    // matter. A line with "Step " must also contain "[Auth]", since substr throws when find
    // returns npos.
    if (line.find("Step ") != std::string::npos) auth_lines.push_back(line.substr(line.find("[Auth]")));
  }
  EXPECT_EQ(
      auth_lines,
      (std::vector<std::string>{
          "[Auth] Step 1/4: Xbox Live...", "[Auth] Step 1/4: Xbox Live OK", "[Auth] Step 2/4: XSTS...",
          "[Auth] Step 2/4: XSTS OK", "[Auth] Step 3/4: MC Login...", "[Auth] Step 3/4: MC Login OK",
          "[Auth] Step 4/4: MC Profile...",
          std::string("[Auth] Step 4/4: Profile OK \u2014 Steve_Fenro (") + testing::kProfileId + ")"}));
  for (const std::string& secret : fakes.secrets.all()) EXPECT_THAT(capture.text(), Not(HasSubstr(secret)));
}

TEST_F(SignInTest, FirstSignInWithAnEmptyRefreshTokenAndNoSkin) {
  // The profile has no skins member, which must give a null skin_url and not an error. The refresh
  // token is given but empty, which is accepted and kept as an empty string in the answer, the
  // list and the credential store.
  fakes.game_services.answer("GET", "/minecraft/profile", Canned{200, R"({"id":"u-1","name":"Noskin"})"});
  CommandAnswer completed = call("ms_auth_complete", {{"accessToken", "ms"}, {"refreshToken", ""}});
  ASSERT_TRUE(completed.ok) << completed.text;
  EXPECT_EQ(completed.text, R"({"uuid":"u-1","username":"Noskin","skin_url":null,"access_token":")" +
                                fakes.secrets.mc_access_token + R"(","refresh_token":"","xuid":")" +
                                testing::kUserHash + R"("})");
  EXPECT_EQ(state->accounts.copy(),
            (std::vector<Account>{{"u-1", "Noskin", std::nullopt, fakes.secrets.mc_access_token, "",
                                   testing::kUserHash, true}}));
  EXPECT_EQ(credentials->entries()["fenroclient-u-1"],
            R"({"access_token":")" + fakes.secrets.mc_access_token + R"(","refresh_token":""})");
}

// One way for ms_auth_complete to fail: the request whose reply is replaced, that reply, the exact
// error text, and how many progress events are out by then.
struct CompleteFailure {
  std::string name;
  std::string method;
  std::string path;
  Canned reply;
  std::string expected;
  std::size_t events_sent;

  // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of a dump
  // of the object's bytes.
  friend void PrintTo(const CompleteFailure& c, std::ostream* os) { *os << c.name; }
};

class SignInFailureTest : public SignInTest, public ::testing::WithParamInterface<CompleteFailure> {};

TEST_P(SignInFailureTest, LeavesAccountsAndFilesUnchanged) {
  const CompleteFailure& c = GetParam();
  store_earlier_accounts();
  // Memory, credential store and file are each recorded before the call, because a sign-in writes
  // to all three and a failed one may touch none of them.
  const auto accounts_before = state->accounts.copy();
  const auto entries_before = credentials->entries();
  const std::string file_before = read_text(dir / "accounts.json");

  // The service follows from the path. The game login and the profile are both answered by
  // game_services, so they share the last branch.
  testing::FakeService* service = c.path == "/user/authenticate" ? &fakes.xbox_live
                                  : c.path == "/xsts/authorize"  ? &fakes.xsts
                                                                 : &fakes.game_services;
  service->answer(c.method, c.path, c.reply);
  CommandAnswer completed = call("ms_auth_complete", {{"accessToken", fakes.secrets.ms_access_token},
                                                      {"refreshToken", fakes.secrets.ms_refresh_token}});
  ASSERT_FALSE(completed.ok);
  EXPECT_EQ(completed.text, c.expected);

  auto all_steps =
      progress({"Xbox Live...", "XSTS Authorization...", "Minecraft Login...", "Loading Profile..."});
  // A step is announced before its request is sent, so the failing step is included: a failure at
  // XSTS, the second step, leaves the first two events. events_sent may be at most 4, the length
  // of all_steps, and "Done!" must not appear.
  EXPECT_EQ(sent_events(), decltype(all_steps)(all_steps.begin(), all_steps.begin() + c.events_sent));
  EXPECT_EQ(state->accounts.copy(), accounts_before);
  EXPECT_EQ(credentials->entries(), entries_before);
  EXPECT_EQ(read_text(dir / "accounts.json"), file_before);
}

// The rows go through the chain in order, so events_sent rises from 1 for Xbox Live to 4 for the
// profile. Known XErr codes have their own text and 2148916240 stands for the fallback. A 404 from
// the profile means that the game is not owned, while a 401 there is reported with status and
// body. The row name becomes part of the test name, so it must be unique and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, SignInFailureTest,
    ::testing::Values(
        CompleteFailure{"XboxLiveStatus",
                        "POST",
                        "/user/authenticate",
                        {401, ""},
                        "Xbox Live auth failed (HTTP 401): ",
                        1},
        CompleteFailure{"NoUserHash",
                        "POST",
                        "/user/authenticate",
                        {200, R"({"Token":"t","DisplayClaims":{"xui":[]}})"},
                        "No Xbox user hash found",
                        1},
        CompleteFailure{
            "XstsNoXboxAccount",
            "POST",
            "/xsts/authorize",
            {401, R"({"XErr":2148916233})"},
            "XSTS error (2148916233): This Microsoft account has no Xbox account. Please create one at "
            "xbox.example.test first.",
            2},
        CompleteFailure{"XstsCountry",
                        "POST",
                        "/xsts/authorize",
                        {401, R"({"XErr":2148916235})"},
                        "XSTS error (2148916235): Xbox Live is not available in your country/region.",
                        2},
        CompleteFailure{
            "XstsChild",
            "POST",
            "/xsts/authorize",
            {401, R"({"XErr":2148916238})"},
            "XSTS error (2148916238): This is a child account. A parent must add this account to a "
            "Microsoft family.",
            2},
        CompleteFailure{"XstsUnknownCode",
                        "POST",
                        "/xsts/authorize",
                        {401, R"({"XErr":2148916240})"},
                        "XSTS error (2148916240): Unknown Xbox error.",
                        2},
        CompleteFailure{"LoginStatus",
                        "POST",
                        "/authentication/login_with_xbox",
                        {500, "down"},
                        "Minecraft login failed (HTTP 500): down",
                        3},
        CompleteFailure{"NoGame",
                        "GET",
                        "/minecraft/profile",
                        {404, R"({"path":"/minecraft/profile"})"},
                        "This Microsoft account does not own Minecraft. Please purchase the game first.",
                        4},
        CompleteFailure{"ProfileStatus",
                        "GET",
                        "/minecraft/profile",
                        {401, "unauthorized"},
                        "Failed to get MC profile (HTTP 401): unauthorized",
                        4}),
    [](const auto& info) { return info.param.name; });

// Services that echo what they were sent in an error description: the device code and the tokens
// of the sign-in are masked in the error the page shows and in every log line (the environment
// above checks the whole log once more at the end).
TEST_F(SignInTest, AnswersEchoingTheSignInsSecretsAreMasked) {
  const testing::IssuedSecrets& secret = fakes.secrets;
  // An error body quoting two texts, the way a service words it.
  auto echo = [](const std::string& first, const std::string& second) {
    // The same helper builds the reply and the expected error. Calling it with "***" in place of
    // the secrets gives the masked text, so a row also checks that the rest of the body is quoted
    // unchanged.
    return R"({"error":"invalid_grant","error_description":"AADSTS70000: )" + first + " was refused, " +
           second + R"( too"})";
  };
  const json::Object complete{{"accessToken", secret.ms_access_token},
                              {"refreshToken", secret.ms_refresh_token}};
  struct Case {
    const char* name;
    testing::FakeService* service;
    const char* method;
    const char* path;
    std::string body;
    const char* command;
    json::Object args;
    std::string shown;
    std::string success;  // the service's good answer, given back after the row
  };
  // From the second row on, each reply quotes a secret its own request carried and one from
  // elsewhere in the sign-in, such as the refresh token, so masking only what was just sent would
  // not be enough. The user hash in the game login row stays readable, and only the token after
  // the semicolon is masked.
  const Case cases[] = {
      {"the token poll echoing the device code",
       &fakes.identity,
       "POST",
       "/consumers/oauth2/v2.0/token",
       echo("device_code=" + secret.device_code, secret.device_code),
       "ms_auth_poll",
       {{"deviceCode", secret.device_code}},
       R"(Auth error: invalid_grant - Some("AADSTS70000: device_code=*** was refused, *** too"))",
       fakes.token_body()},
      {"Xbox Live echoing the ticket and the refresh token", &fakes.xbox_live, "POST", "/user/authenticate",
       echo("d=" + secret.ms_access_token, secret.ms_refresh_token), "ms_auth_complete", complete,
       "Xbox Live auth failed (HTTP 400): " + echo("d=***", "***"),
       FakeSignInServices::xbox_body(secret.xbl_token, testing::kUserHash)},
      {"XSTS echoing the Xbox Live token and the refresh token", &fakes.xsts, "POST", "/xsts/authorize",
       echo(secret.xbl_token, secret.ms_refresh_token), "ms_auth_complete", complete,
       "XSTS auth failed (HTTP 400): " + echo("***", "***"),
       FakeSignInServices::xbox_body(secret.xsts_token, "99999")},
      {"the game login echoing the identity token and the ticket", &fakes.game_services, "POST",
       "/authentication/login_with_xbox",
       echo(std::string("XBL3.0 x=") + testing::kUserHash + ";" + secret.xsts_token, secret.ms_access_token),
       "ms_auth_complete", complete,
       "Minecraft login failed (HTTP 400): " +
           echo(std::string("XBL3.0 x=") + testing::kUserHash + ";***", "***"),
       fakes.login_body()},
      {"the profile echoing the game token and the refresh token", &fakes.game_services, "GET",
       "/minecraft/profile", echo("Bearer " + secret.mc_access_token, secret.ms_refresh_token),
       "ms_auth_complete", complete, "Failed to get MC profile (HTTP 400): " + echo("Bearer ***", "***"),
       FakeSignInServices::profile_body()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.service->answer(c.method, c.path, Canned{400, c.body});
    // A new capture for each row ties a leaked secret to the row named by SCOPED_TRACE.
    LogCapture capture;
    CommandAnswer answer = call(c.command, c.args);
    EXPECT_EQ(answer, (CommandAnswer{false, c.shown}));
    for (const std::string& issued : secret.all()) {
      EXPECT_THAT(answer.text, Not(HasSubstr(issued)));
      EXPECT_THAT(capture.text(), Not(HasSubstr(issued)));
    }
    // The chain runs from the start in each row, so a service left failing would stop the later
    // rows before they reach their own step.
    c.service->answer(c.method, c.path, Canned{200, c.success});  // the next row fails at its own step
  }
}

TEST_F(SignInTest, AFailedSaveKeepsTheChangedListAndSendsNoDone) {
  store_earlier_accounts();
  // The data folder is gone and a file stands in its place: accounts.json cannot be written.
  std::filesystem::remove_all(dir);
  // With a plain file where the folder should be, the save cannot write below that path. The four
  // requests do not depend on the folder and still succeed.
  std::ofstream(dir) << "not a folder";
  CommandAnswer completed = call("ms_auth_complete", {{"accessToken", "ms"}, {"refreshToken", "r"}});
  ASSERT_FALSE(completed.ok);
  EXPECT_THAT(completed.text, ::testing::StartsWith("Write error: "));
  // All four steps were announced, but the save error returns before "Done!" is sent.
  EXPECT_EQ(sent_events(),
            progress({"Xbox Live...", "XSTS Authorization...", "Minecraft Login...", "Loading Profile..."}));
  auto accounts = state->accounts.copy();
  // Three before and three after: the new account took the place of the one with its uuid, and the
  // change stays in memory although the save failed.
  ASSERT_EQ(accounts.size(), 3u);
  EXPECT_EQ(accounts.back().uuid, testing::kProfileId);
  EXPECT_TRUE(accounts.back().is_active);
  EXPECT_FALSE(accounts[0].is_active);
}

TEST_F(SignInTest, ACredentialStoreFailureIsLoggedWithoutTheTokens) {
  // Unlike a failed write of accounts.json, a failed write to the credential store does not fail
  // the sign-in. It is only logged as a warning that names the account's uuid and the store's
  // error.
  credentials->fail_writes = true;
  LogCapture capture;
  CommandAnswer completed = call("ms_auth_complete", {{"accessToken", fakes.secrets.ms_access_token},
                                                      {"refreshToken", fakes.secrets.ms_refresh_token}});
  ASSERT_TRUE(completed.ok) << completed.text;
  EXPECT_THAT(capture.text(), HasSubstr("[warning]"));
  EXPECT_THAT(capture.text(),
              HasSubstr(std::string(testing::kProfileId) + ": Platform secure storage failure"));
  for (const std::string& secret : fakes.secrets.all()) EXPECT_THAT(capture.text(), Not(HasSubstr(secret)));
}

// Covers a missing argument, one of the wrong type and an empty argument list. The error has to
// name the argument at fault, and the empty request lists show that the check comes before any
// network traffic.
TEST_F(SignInTest, MissingArgumentsAreRefusedBeforeAnyRequest) {
  CommandAnswer no_refresh = call("ms_auth_complete", {{"accessToken", "ms"}});
  EXPECT_FALSE(no_refresh.ok);
  EXPECT_THAT(no_refresh.text, HasSubstr("refreshToken"));
  // The empty refreshToken is valid here, so the number given as accessToken is the only thing to
  // refuse.
  CommandAnswer wrong_type = call("ms_auth_complete", {{"accessToken", 5}, {"refreshToken", ""}});
  EXPECT_FALSE(wrong_type.ok);
  EXPECT_THAT(wrong_type.text, HasSubstr("accessToken"));
  CommandAnswer no_code = call("ms_auth_poll", {});
  EXPECT_FALSE(no_code.ok);
  EXPECT_THAT(no_code.text, HasSubstr("deviceCode"));
  EXPECT_TRUE(fakes.xbox_live.requests().empty());
  EXPECT_TRUE(fakes.identity.requests().empty());
  EXPECT_TRUE(sent_events().empty());
}

// The two commands word their failures differently: an error from the start quotes status and body
// as received, while expired_token in a poll is turned into a sentence for the user.
TEST_F(SignInTest, StartAndPollFailuresReachThePageUnchanged) {
  fakes.identity.answer("POST", "/consumers/oauth2/v2.0/devicecode",
                        Canned{400, R"({"error":"unauthorized_client"})"});
  CommandAnswer started = call("ms_auth_start", {});
  EXPECT_EQ(started,
            (CommandAnswer{false, R"(Microsoft returned HTTP 400: {"error":"unauthorized_client"})"}));
  fakes.identity.answer("POST", "/consumers/oauth2/v2.0/token", Canned{400, R"({"error":"expired_token"})"});
  CommandAnswer polled = call("ms_auth_poll", {{"deviceCode", "dc"}});
  EXPECT_EQ(polled, (CommandAnswer{false, "Login expired. Please try again."}));
}

// Through the headless back end: an account stored by a sign-in comes back at
// the next start with its tokens from the credential store and without the
// Xbox user hash, which is never stored.
TEST(SignInRestart, TheNewAccountIsLoadedAgainAtTheNextStart) {
  FakeSignInServices fakes;
  testing::ScratchDir scratch("fenro-auth");
  const std::filesystem::path dir = scratch.path();
  auto credentials = std::make_shared<MemoryCredentialStore>();
  std::vector<std::string> events;
  // Makes new options for each back end while both get the same folder and credential store, which
  // are what carries the account over the restart.
  auto options = [&] {
    BackendOptions o;
    o.data_dir = dir;
    o.credentials = credentials;
    o.endpoints = fakes.endpoints();
    o.events = [&events](std::string_view event, std::string_view payload) {
      events.push_back(std::string(event) + " " + std::string(payload));
    };
    o.registrars.push_back([](CommandTable& table) { register_auth_commands(table, kClientId); });
    return o;
  };
  {
    // The block ends the first back end before the second one starts, so the account can only come
    // back from the folder and the credential store.
    Backend backend(options());
    CommandAnswer completed =
        backend.call("ms_auth_complete", R"({"accessToken":"ms-token","refreshToken":")" +
                                             fakes.secrets.ms_refresh_token + R"("})");
    ASSERT_TRUE(completed.ok) << completed.text;
  }
  // Four steps and the final "Done!" make five.
  EXPECT_EQ(events.size(), 5u);
  EXPECT_EQ(events.back(), R"(auth-progress "Done!")");
  {
    Backend backend(options());
    // The profile and the active flag come from accounts.json and both tokens from the credential
    // store. Neither holds the user hash, so that field is empty after the restart.
    EXPECT_EQ(
        backend.state().accounts.copy(),
        (std::vector<Account>{{testing::kProfileId, testing::kProfileName, std::string(testing::kSkinUrl),
                               fakes.secrets.mc_access_token, fakes.secrets.ms_refresh_token, "", true}}));
  }
}

}  // namespace
}  // namespace fenro
