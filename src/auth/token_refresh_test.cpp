// The token refresh before a launch, against the fake sign-in services: the
// grant's exact request, what is kept and what is replaced, and every failure
// that only costs a warning.

#include "src/auth/token_refresh.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/platform/log.h"
#include "tests/fakes/fake_sign_in_services.h"
#include "tests/testing/core/core_testing.h"

namespace fenro {
namespace {

using testing::Canned;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kRefreshClientId = "11111111-2222-3333-4444-555555555555";
// Spelled out apart from kTokenPath, so a changed constant in the header makes the grant checks
// fail instead of moving along with them.
constexpr const char* kTokenPathText = "/consumers/oauth2/v2.0/token";

// Holds two accounts, the fake services and an AppState wired to both. Members are built in the
// order they are declared, and state's initializer reads dir, other, stored, store and fakes, so
// state has to stay below them.
class TokenRefreshTest : public ::testing::Test {
 protected:
  // The account to refresh is second in the list, at index 1. Code that updated the first entry
  // instead of matching the uuid would change Alex and fail the tests.
  TokenRefreshTest()
      : state(dir.path(), {other, stored}, {}, Settings{}, store, testing::counting_ids(),
              fakes.endpoints()) {}

  // Passes the fixture's own stored account, so a test can compare the result with stored and,
  // separately, look at the list inside state.
  Result<Account> refresh() { return refresh_launch_account(state, stored, kRefreshClientId); }

  testing::ScratchDir dir;
  testing::FakeSignInServices fakes;
  std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
  // The bystander: inactive, without a skin, and with tokens of its own, so a wrongly updated
  // entry shows up in the comparisons.
  Account other{"other-uuid", "Alex", std::nullopt, "ALEX-ACCESS", "ALEX-REFRESH", "", false};
  Account stored{
      testing::kProfileId, "OldName", std::string("http://skins.example/old"), "OLD-ACCESS", "OLD-REFRESH",
      "old-xuid",          true};
  AppState state;
  LogCapture log;
};

// Covers the whole successful path: the returned account, the list in memory, the credential
// store, accounts.json, the requests sent and the log.
TEST_F(TokenRefreshTest, SuccessReplacesTokensAndUserHashAndSaves) {
  auto account = refresh();
  ASSERT_TRUE(account.ok()) << account.error();

  // The launch plays with the game profile's values.
  EXPECT_EQ(*account, (Account{testing::kProfileId, testing::kProfileName, std::string(testing::kSkinUrl),
                               fakes.secrets.mc_access_token, fakes.secrets.ms_refresh_token,
                               testing::kUserHash, true}));
  // The stored account keeps its name and skin; the other account is untouched.
  EXPECT_EQ(state.accounts.copy(),
            (std::vector<Account>{
                other, Account{testing::kProfileId, "OldName", std::string("http://skins.example/old"),
                               fakes.secrets.mc_access_token, fakes.secrets.ms_refresh_token,
                               testing::kUserHash, true}}));
  // Each account's tokens are kept as one compact JSON text under "fenroclient-" followed by its
  // uuid.
  EXPECT_EQ(store->entries().at(std::string("fenroclient-") + testing::kProfileId),
            R"({"access_token":")" + fakes.secrets.mc_access_token + R"(","refresh_token":")" +
                fakes.secrets.ms_refresh_token + R"("})");
  // The save writes the whole list, so the account that was not refreshed gets its entry too, with
  // its old tokens.
  EXPECT_EQ(store->entries().at("fenroclient-other-uuid"),
            R"({"access_token":"ALEX-ACCESS","refresh_token":"ALEX-REFRESH"})");
  // The comparison is exact, so it also proves that no token is written to this file: an
  // additional member would break it.
  EXPECT_EQ(testing::read_text(dir.path() / "accounts.json"),
            "[\n  {\n    \"uuid\": \"other-uuid\",\n    \"username\": \"Alex\",\n    \"skin_url\": null,\n"
            "    \"is_active\": false\n  },\n  {\n    \"uuid\": \"" +
                std::string(testing::kProfileId) +
                "\",\n    \"username\": \"OldName\",\n    \"skin_url\": \"http://skins.example/old\",\n"
                "    \"is_active\": true\n  }\n]");

  // One grant, its fields in order, then the chain with the new Microsoft token.
  const auto grants = fakes.identity.requests();
  // Must be an ASSERT, because grants[0] below would be read out of range if no request had
  // arrived.
  ASSERT_EQ(grants.size(), 1u);
  EXPECT_EQ(grants[0].path, kTokenPathText);
  // Form encoding turns the space between the two scopes into a plus sign.
  EXPECT_EQ(grants[0].body, std::string("grant_type=refresh_token&client_id=") + kRefreshClientId +
                                "&refresh_token=OLD-REFRESH&scope=XboxLive.signin+XboxLive.offline_access");
  EXPECT_EQ(grants[0].header("Content-Type"), "application/x-www-form-urlencoded");
  // The ticket has to carry the token from the grant's answer, not the OLD-ACCESS token the
  // account came with.
  ASSERT_EQ(fakes.xbox_live.requests().size(), 1u);
  EXPECT_THAT(fakes.xbox_live.requests()[0].body, HasSubstr("d=" + fakes.secrets.ms_access_token));
  for (const std::string& secret : fakes.secrets.all()) EXPECT_THAT(log.text(), Not(HasSubstr(secret)));
}

TEST_F(TokenRefreshTest, GrantWithoutRefreshTokenKeepsTheOldOne) {
  // A valid answer with only the optional refresh_token left out; token_type has to be there, or
  // parsing fails and the old token would be kept for another reason.
  fakes.identity.answer("POST", kTokenPathText,
                        Canned{200, R"({"access_token":")" + fakes.secrets.ms_access_token +
                                        R"(","token_type":"bearer","expires_in":3600})"});
  auto account = refresh();
  ASSERT_TRUE(account.ok()) << account.error();
  EXPECT_EQ(account->refresh_token, "OLD-REFRESH");
  // Index 1 is the refreshed account, as the constructor lists other first.
  EXPECT_EQ(state.accounts.copy()[1].refresh_token, "OLD-REFRESH");
  EXPECT_THAT(store->entries().at(std::string("fenroclient-") + testing::kProfileId),
              HasSubstr(R"("refresh_token":"OLD-REFRESH")"));
}

// Without a refresh token the account comes back before any request or save, which the empty
// request list and empty credential store show.
TEST_F(TokenRefreshTest, EmptyRefreshTokenAsksNothing) {
  stored.refresh_token.clear();
  auto account = refresh();
  ASSERT_TRUE(account.ok());
  EXPECT_EQ(*account, stored);
  EXPECT_TRUE(fakes.identity.requests().empty());
  EXPECT_TRUE(store->entries().empty());
}

// A failure anywhere: the copied account is used, nothing stored changes, one warning.
struct RefreshFailure {
  std::string name;
  // Runs before the refresh and replaces the answer of one service. The others go on giving the
  // good answers that the success test relies on.
  std::function<void(testing::FakeSignInServices&)> arrange;
  std::string warning;  // the start of the warning's text
  // Pieces looked for anywhere in the warning, for text that follows a part the case does not pin
  // down.
  std::vector<std::string> also_in_warning;
};

// The case's name in ctest's list and in failure messages (instead of a byte dump).
void PrintTo(const RefreshFailure& c, std::ostream* os) { *os << c.name; }

// GoogleTest builds a new fixture for each case, so an answer arranged by one case does not reach
// the next.
class TokenRefreshFailureTest : public TokenRefreshTest,
                                public ::testing::WithParamInterface<RefreshFailure> {};

// A failed grant or chain still gives an ok result holding the old account. The missing
// accounts.json and the empty store show that the save was not reached.
TEST_P(TokenRefreshFailureTest, KeepsTheStoredTokensAndWarns) {
  const RefreshFailure& c = GetParam();
  c.arrange(fakes);
  auto account = refresh();
  ASSERT_TRUE(account.ok()) << account.error();
  EXPECT_EQ(*account, stored);
  EXPECT_EQ(state.accounts.copy(), (std::vector<Account>{other, stored}));
  EXPECT_TRUE(store->entries().empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "accounts.json"));

  std::vector<std::string> warnings;
  for (const std::string& line : log.lines()) {
    // The prefix "[warning] [launch] " is 19 characters long (9 + 1 + 8 + 1), so substr(19) leaves
    // just the message.
    if (line.starts_with("[warning] [launch] ")) warnings.push_back(line.substr(19));
  }
  ASSERT_EQ(warnings.size(), 1u) << log.text();
  EXPECT_THAT(warnings[0], StartsWith(c.warning));
  for (const std::string& part : c.also_in_warning) EXPECT_THAT(warnings[0], HasSubstr(part));
  // LEAKED-secret is planted in some answers. The whole log is searched for it, not just the
  // warning, so other loggers such as the chain's are covered as well.
  EXPECT_THAT(log.text(), Not(HasSubstr("LEAKED-secret")));
  EXPECT_THAT(log.text(), Not(HasSubstr(stored.refresh_token)));
  for (const std::string& secret : fakes.secrets.all()) EXPECT_THAT(log.text(), Not(HasSubstr(secret)));
}

// The first four cases fail at the grant and the last three inside the Xbox chain, which is why
// the warnings open in two different ways. The names become part of the test names, so they must
// be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenRefreshFailureTest,
    ::testing::Values(
        RefreshFailure{"Status400",
                       [](testing::FakeSignInServices& f) {
                         // The id_token value was never sent in the request, so masking only the
                         // sent refresh token would let it through.
                         f.identity.answer(
                             "POST", kTokenPathText,
                             Canned{400, R"({"error":"invalid_grant","id_token":"LEAKED-secret"})"});
                       },
                       "Token refresh failed, using existing token: Token refresh failed (HTTP 400): "
                       R"({"error":"invalid_grant","id_token":"***"})",
                       {}},
        // The identity platform quotes the refresh token it was sent back in its description.
        RefreshFailure{"EchoOfTheRefreshToken",
                       [](testing::FakeSignInServices& f) {
                         // Here the token sits in the middle of free text. Only the token itself
                         // turns into ***, and the words around it stay readable.
                         f.identity.answer(
                             "POST", kTokenPathText,
                             Canned{400, R"({"error":"invalid_grant","error_description":"AADSTS70000: )"
                                         R"(refresh_token=OLD-REFRESH was revoked"})"});
                       },
                       "Token refresh failed, using existing token: Token refresh failed (HTTP 400): "
                       R"({"error":"invalid_grant","error_description":"AADSTS70000: refresh_token=*** was )"
                       R"(revoked"})",
                       {}},
        RefreshFailure{
            "NotATokenRecord",
            [](testing::FakeSignInServices& f) {
              // The status is 200, but token_type is missing, so parsing fails. The message quotes
              // the body with the access token masked and expires_in left as it was.
              f.identity.answer("POST", kTokenPathText,
                                Canned{200, R"({"access_token":"LEAKED-secret","expires_in":1})"});
            },
            "Token refresh failed, using existing token: Failed to parse refresh response: missing "
            "field `token_type`",
            {" \u2014 Body: {\"access_token\":\"***\",\"expires_in\":1}"}},
        RefreshFailure{"BodyNotText",
                       [](testing::FakeSignInServices& f) {
                         // The bytes FF and FE never occur in UTF-8, so the answer fails while
                         // being read as text, before any JSON parsing.
                         f.identity.answer("POST", kTokenPathText, Canned{200, "\xFF\xFE"});
                       },
                       "Token refresh failed, using existing token: Failed to read refresh response: ",
                       {}},
        RefreshFailure{
            "XboxLiveRefuses",
            [](testing::FakeSignInServices& f) {
              // The grant has succeeded by now, yet its new tokens must be dropped with the failed
              // chain. The expected text ends before the body, whose Token value is covered by the
              // LEAKED-secret check.
              f.xbox_live.answer("POST", "/user/authenticate", Canned{401, R"({"Token":"LEAKED-secret"})"});
            },
            "Auth chain refresh failed, using existing token: Xbox Live auth failed (HTTP 401): ",
            {}},
        // Xbox Live quotes the ticket it was sent and the new refresh token.
        RefreshFailure{"XboxLiveEchoesTheTokens",
                       [](testing::FakeSignInServices& f) {
                         // The Xbox Live step masks with the access token it sent. The new refresh
                         // token is not part of that request, so hiding it depends on the secrets
                         // run_xbox_chain holds.
                         f.xbox_live.answer(
                             "POST", "/user/authenticate",
                             Canned{400, R"({"error_description":"d=)" + f.secrets.ms_access_token + " and " +
                                             f.secrets.ms_refresh_token + R"("})"});
                       },
                       "Auth chain refresh failed, using existing token: Xbox Live auth failed (HTTP 400): "
                       R"({"error_description":"d=*** and ***"})",
                       {}},
        RefreshFailure{
            "ProfileMissing",
            [](testing::FakeSignInServices& f) {
              // Fails at the last step, when the other tokens have already been obtained. Status
              // 500 is used because 404 has a message of its own without the status.
              f.game_services.answer("GET", "/minecraft/profile", Canned{500, R"({"error":"INTERNAL"})"});
            },
            "Auth chain refresh failed, using existing token: Failed to get MC profile (HTTP 500): ",
            {}}),
    [](const ::testing::TestParamInfo<RefreshFailure>& info) { return info.param.name; });

// Needs no fakes: with nothing listening on port 1 of the local machine, the connection fails. The
// expected text also checks how the base address and token path are joined.
TEST(TokenRefreshRequest, UnreachableIdentityPlatform) {
  Endpoints endpoints;
  endpoints.identity = "http://127.0.0.1:1";
  auto tokens = request_token_refresh(endpoints, kRefreshClientId, "R");
  ASSERT_FALSE(tokens.ok());
  EXPECT_THAT(tokens.error(), StartsWith("Failed to refresh token: error sending request for url "
                                         "(http://127.0.0.1:1/consumers/oauth2/v2.0/token): "));
}

}  // namespace
}  // namespace fenro
