/*
 * Drives the Xbox sign-in requests against local fake services and checks both what goes out and
 * what comes back. The fixture owns the fakes and the endpoints that point at them; a test may
 * replace one canned answer, runs the chain or a single request, then reads the result, the
 * recorded requests or the captured log. Failures are table-driven: each row stages one bad reply
 * at one step, and a single parameterised body checks the error text, that later services saw
 * nothing, and where the log stops. The last tests go without the fakes, for an address with no
 * listener and for the code-to-message lookup.
 */
#include "src/auth/xbox_requests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/json.h"
#include "src/platform/log.h"
#include "tests/fakes/fake_sign_in_services.h"

namespace fenro {
namespace {

using testing::Canned;
using testing::FakeSignInServices;
using ::testing::HasSubstr;
using testing::kDash;
using ::testing::StartsWith;

// The "[Auth]" lines of a capture, without the level and target frame.
std::vector<std::string> auth_lines(const LogCapture& capture) {
  // Lines without the tag are dropped and the rest are cut to start at it, so expected values can
  // be written without the level and target. A test that cares about those must read the capture
  // itself.
  std::vector<std::string> out;
  for (const std::string& line : capture.lines()) {
    auto at = line.find("[Auth]");
    if (at != std::string::npos) out.push_back(line.substr(at));
  }
  return out;
}

// A port on which nothing listens: bound once, then released.
std::string closed_address() {
  std::string url;
  {
    // The inner block ends the fake server's life before the address is returned; the address is
    // copied out first because the server is gone afterwards.
    fakes::FakeServer gone;
    url = gone.base_url();
  }
  return url;
}

// GoogleTest builds a new fixture for each test, so request counts start from nothing and an
// answer replaced in one test does not reach the next.
class XboxRequestsTest : public ::testing::Test {
 protected:
  FakeSignInServices fakes;
  // Must stay declared after `fakes`: members are initialised in declaration order, and this
  // initialiser calls into it.
  Endpoints endpoints = fakes.endpoints();
};

// Pins the wire format. Bodies are compared as whole strings, so a changed field order or added
// whitespace fails here even if the JSON means the same.
TEST_F(XboxRequestsTest, ChainSendsTheFourRequestsExactlyAndBuildsTheResult) {
  Result<AuthResult> result = run_xbox_chain(endpoints, fakes.secrets.ms_access_token, "keep-this-refresh");
  // An assertion rather than an expectation, because the next statement dereferences the result.
  ASSERT_TRUE(result.ok()) << result.error();
  // The refresh token is a made-up literal that no service ever returns, so finding it in the
  // result shows it was carried through from the argument.
  EXPECT_EQ(*result, (AuthResult{testing::kProfileId, testing::kProfileName, std::string(testing::kSkinUrl),
                                 fakes.secrets.mc_access_token, "keep-this-refresh", testing::kUserHash}));

  auto xbl = fakes.xbox_live.requests();
  // The count is asserted before indexing, and also shows that the step was sent once, with no
  // repeat.
  ASSERT_EQ(xbl.size(), 1u);
  EXPECT_EQ(xbl[0].method, "POST");
  EXPECT_EQ(xbl[0].path, "/user/authenticate");
  EXPECT_EQ(xbl[0].body,
            R"({"Properties":{"AuthMethod":"RPS","RpsTicket":"d=)" + fakes.secrets.ms_access_token +
                R"(","SiteName":"user.auth.example.test"},"RelyingParty":"http://auth.example.test",)"
                R"("TokenType":"JWT"})");
  EXPECT_EQ(xbl[0].header("Content-Type"), "application/json");
  EXPECT_EQ(xbl[0].header("Accept"), "application/json");

  auto xsts = fakes.xsts.requests();
  ASSERT_EQ(xsts.size(), 1u);
  EXPECT_EQ(xsts[0].method, "POST");
  EXPECT_EQ(xsts[0].path, "/xsts/authorize");
  EXPECT_EQ(xsts[0].body, R"({"Properties":{"SandboxId":"RETAIL","UserTokens":[")" + fakes.secrets.xbl_token +
                              R"("]},"RelyingParty":"rp://games.example.test/","TokenType":"JWT"})");
  EXPECT_EQ(xsts[0].header("Content-Type"), "application/json");
  EXPECT_EQ(xsts[0].header("Accept"), "application/json");

  auto game = fakes.game_services.requests();
  // Login and profile share one fake server, so its list holds both in the order sent: index 0 is
  // the login, index 1 the profile.
  ASSERT_EQ(game.size(), 2u);
  EXPECT_EQ(game[0].method, "POST");
  EXPECT_EQ(game[0].path, "/authentication/login_with_xbox");
  // The user hash of the Xbox Live step, not the XSTS answer's own claim ("99999").
  EXPECT_EQ(game[0].body, std::string(R"({"identityToken":"XBL3.0 x=)") + testing::kUserHash + ";" +
                              fakes.secrets.xsts_token + R"("})");
  EXPECT_EQ(game[0].header("Content-Type"), "application/json");
  // Unlike the two requests before it, the login is expected not to ask for JSON through this
  // header.
  EXPECT_NE(game[0].header("Accept"), "application/json");
  EXPECT_EQ(game[1].method, "GET");
  EXPECT_EQ(game[1].path, "/minecraft/profile");
  EXPECT_EQ(game[1].header("Authorization"), "Bearer " + fakes.secrets.mc_access_token);
  // The profile request is a plain GET: the game token travels in the header alone.
  EXPECT_EQ(game[1].body, "");
}

// On success each step gives two lines, so the full list has eight. Comparing the whole vector
// also fixes their order and rules out extra tagged lines.
TEST_F(XboxRequestsTest, ChainLogsEachStepAndPreviewsTheUserHash) {
  LogCapture capture;
  ASSERT_TRUE(run_xbox_chain(endpoints, fakes.secrets.ms_access_token, "r").ok());
  EXPECT_EQ(auth_lines(capture),
            (std::vector<std::string>{
                "[Auth] Step 1/4: Xbox Live authentication...",
                "[Auth] Step 1/4: Xbox Live OK (uhs=1234...)",
                "[Auth] Step 2/4: XSTS authorization...",
                "[Auth] Step 2/4: XSTS OK",
                "[Auth] Step 3/4: Minecraft login...",
                "[Auth] Step 3/4: Minecraft login OK",
                "[Auth] Step 4/4: Fetching Minecraft profile...",
                "[Auth] Step 4/4: Profile OK " + kDash + " Steve_Fenro (" + testing::kProfileId + ")",
            }));
  // Goes over the whole capture, not just the tagged lines, so a line logged during the chain at
  // another level or target fails too.
  for (const std::string& line : capture.lines()) EXPECT_THAT(line, HasSubstr("[info] [auth]"));
}

// The preview shows the first four characters of the hash, as 1234 in the test above. A
// two-character hash must not be read past its end: it appears whole, still followed by the dots.
TEST_F(XboxRequestsTest, ShortUserHashIsLoggedWhole) {
  fakes.xbox_live.answer("POST", "/user/authenticate", Canned{200, FakeSignInServices::xbox_body("t", "12")});
  LogCapture capture;
  ASSERT_TRUE(run_xbox_chain(endpoints, "ms", "r").ok());
  EXPECT_THAT(capture.text(), HasSubstr("[Auth] Step 1/4: Xbox Live OK (uhs=12...)"));
}

// An absent list, a null one and an empty one must all give no skin, without failing the chain.
// With two entries the first wins, whatever its variant says.
TEST_F(XboxRequestsTest, SkinIsTheFirstEntryOrNone) {
  struct Case {
    std::string profile;
    std::optional<std::string> skin;
  };
  const Case cases[] = {
      {R"({"id":"u","name":"n"})", std::nullopt},
      {R"({"id":"u","name":"n","skins":null})", std::nullopt},
      {R"({"id":"u","name":"n","skins":[]})", std::nullopt},
      {R"({"id":"u","name":"n","skins":[{"url":"first","variant":"SLIM"},{"url":"second","variant":"x"}]})",
       "first"},
  };
  for (const Case& c : cases) {
    // Each round stages its own profile on the same route; the earlier three steps keep the
    // fixture's default answers.
    fakes.game_services.answer("GET", "/minecraft/profile", Canned{200, c.profile});
    Result<AuthResult> result = run_xbox_chain(endpoints, "ms", "");
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->skin_url, c.skin) << c.profile;
    // An empty refresh token is valid input and comes back empty, not as an error.
    EXPECT_EQ(result->refresh_token, "");
  }
}

// Which service a failure is staged at; the later ones must see no request.
enum class Stage { xbox_live, xsts, login, profile };

// One row of the failure table. A row fills either `expected` or `expected_prefix`; a non-empty
// prefix decides that only the start of the error is compared, and `expected` is then ignored.
struct FailureCase {
  std::string name;
  Stage stage;
  Canned reply;
  std::string expected;           // whole text, or
  std::string expected_prefix{};  // its start when the rest is the reader's or client's own text

  // GoogleTest finds this by argument-dependent lookup when it prints a parameter, so a failing
  // row shows its name instead of a dump of its bytes.
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

// Builds the table: hand-written rows for each step first, then one generated row for each XErr
// code.
std::vector<FailureCase> failure_cases() {
  // Long enough to show that a quoted body is not cut short.
  const std::string long_body(3000, 'z');
  // For each step the rows separate three failures: a bad status quotes the body, a body that is
  // not valid UTF-8 says "Failed to read", and readable text that does not fit the record says
  // "Failed to parse". An XErr given as text, as a negative number or as a fraction does not count
  // as a code, so those rows expect the plain status text. A profile 404 has a fixed text and
  // ignores its body.
  std::vector<FailureCase> cases = {
      {"XboxLiveStatus",
       Stage::xbox_live,
       {500, "upstream broke"},
       "Xbox Live auth failed (HTTP 500): upstream broke"},
      {"XboxLiveStatusWholeBody",
       Stage::xbox_live,
       {400, long_body},
       "Xbox Live auth failed (HTTP 400): " + long_body},
      {"XboxLiveNotJson",
       Stage::xbox_live,
       {200, "<html>hi</html>"},
       "",
       "Failed to parse Xbox Live response: "},
      {"XboxLiveMissingToken",
       Stage::xbox_live,
       {200, R"({"DisplayClaims":{"xui":[{"uhs":"1"}]}})"},
       "",
       "Failed to parse Xbox Live response: missing field `Token`"},
      {"XboxLiveNoUserHash",
       Stage::xbox_live,
       {200, R"({"Token":"t","DisplayClaims":{"xui":[]}})"},
       "No Xbox user hash found"},
      {"XboxLiveUnreadable",
       Stage::xbox_live,
       {200, "{\"Token\":\"\xff\xfe\"}"},
       "",
       "Failed to read Xbox Live response: "},
      {"XstsStatusNotJson",
       Stage::xsts,
       {503, "Service Unavailable"},
       "XSTS auth failed (HTTP 503): Service Unavailable"},
      {"XstsXErrAsText",
       Stage::xsts,
       {401, R"({"XErr":"2148916238"})"},
       R"(XSTS auth failed (HTTP 401): {"XErr":"2148916238"})"},
      {"XstsXErrNegative",
       Stage::xsts,
       {401, R"({"XErr":-5})"},
       R"(XSTS auth failed (HTTP 401): {"XErr":-5})"},
      {"XstsXErrFraction",
       Stage::xsts,
       {401, R"({"XErr":2148916238.5})"},
       R"(XSTS auth failed (HTTP 401): {"XErr":2148916238.5})"},
      {"XstsNoXErr",
       Stage::xsts,
       {403, R"({"Message":"nope"})"},
       R"(XSTS auth failed (HTTP 403): {"Message":"nope"})"},
      {"XstsNotRecord",
       Stage::xsts,
       {200, R"({"Token":"t"})"},
       "",
       "Failed to parse XSTS response: missing field `DisplayClaims`"},
      {"XstsUnreadable", Stage::xsts, {200, "\xc0\xaf"}, "", "Failed to read XSTS response: "},
      {"LoginStatus",
       Stage::login,
       {429, R"({"error":"TOO_MANY_REQUESTS"})"},
       R"(Minecraft login failed (HTTP 429): {"error":"TOO_MANY_REQUESTS"})"},
      {"LoginNotRecord",
       Stage::login,
       {200, R"({"access_token":"a"})"},
       "",
       "Failed to parse MC login response: missing field `token_type`"},
      {"LoginUnreadable", Stage::login, {200, "\xed\xa0\x80"}, "", "Failed to read MC login response: "},
      {"Profile404",
       Stage::profile,
       {404, R"({"error":"NOT_FOUND","errorMessage":"something else"})"},
       "This Microsoft account does not own Minecraft. Please purchase the game first."},
      {"ProfileStatus", Stage::profile, {500, "boom"}, "Failed to get MC profile (HTTP 500): boom"},
      {"ProfileNotRecord",
       Stage::profile,
       {200, R"({"id":"u","name":"n","skins":[{"url":"x"}]})"},
       "",
       "Failed to parse MC profile: missing field `variant`"},
      {"ProfileUnreadable", Stage::profile, {200, "\xf5"}, "", "Failed to read MC profile response: "},
  };
  // The code is kept as text because it is spliced unchanged into the row name, the JSON body and
  // the expected error.
  struct XErrRow {
    const char* code;
    std::string message;
  };
  // Covers the known codes, the unlisted 2148916234 between them, and the neighbours on both
  // sides. Two codes, 2148916236 and 2148916237, share one message.
  const XErrRow rows[] = {
      {"2148916233",
       "This Microsoft account has no Xbox account. Please create one at xbox.example.test first."},
      {"2148916234", "Unknown Xbox error."},
      {"2148916235", "Xbox Live is not available in your country/region."},
      {"2148916236", "Adult verification needed. Please sign in at xbox.example.test."},
      {"2148916237", "Adult verification needed. Please sign in at xbox.example.test."},
      {"2148916238", "This is a child account. A parent must add this account to a Microsoft family."},
      {"2148916239", "Unknown Xbox error."},  // the one after the last row
      {"2148916232", "Unknown Xbox error."},  // below the first
      {"0", "Unknown Xbox error."},
  };
  for (const XErrRow& row : rows) {
    // For code "0" this gives the name XErr0, a body holding "XErr":0 and the expected text "XSTS
    // error (0): Unknown Xbox error." The prefix is left at its empty default, so the whole text
    // is compared.
    cases.push_back({std::string("XErr") + row.code,
                     Stage::xsts,
                     {401, std::string(R"({"Identity":"0","XErr":)") + row.code + R"(,"Message":""})"},
                     std::string("XSTS error (") + row.code + "): " + row.message});
  }
  return cases;
}

// Joins the fixture with a parameter, so each row gets its own fakes and runs as a separate test.
class XboxChainFailureTest : public XboxRequestsTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(XboxChainFailureTest, EndsTheChainWithTheStepsText) {
  const FailureCase& c = GetParam();
  // Only the route of the failing step is replaced; the steps before it still succeed, which is
  // how the chain reaches the stage under test.
  switch (c.stage) {
    case Stage::xbox_live:
      fakes.xbox_live.answer("POST", "/user/authenticate", c.reply);
      break;
    case Stage::xsts:
      fakes.xsts.answer("POST", "/xsts/authorize", c.reply);
      break;
    case Stage::login:
      fakes.game_services.answer("POST", "/authentication/login_with_xbox", c.reply);
      break;
    case Stage::profile:
      fakes.game_services.answer("GET", "/minecraft/profile", c.reply);
      break;
  }
  LogCapture capture;
  Result<AuthResult> result = run_xbox_chain(endpoints, "ms", "r");
  ASSERT_FALSE(result.ok());
  // Rows with a prefix end in text from the JSON reader or the client, whose wording is not fixed
  // here.
  if (c.expected_prefix.empty()) {
    EXPECT_EQ(result.error(), c.expected);
  } else {
    EXPECT_THAT(result.error(), StartsWith(c.expected_prefix));
  }

  // No later step ran, and no line follows the failing step's first line.
  std::size_t xsts_requests = c.stage > Stage::xbox_live ? 1 : 0;
  // The shared server sees two requests when the profile fails (login, then profile), one when the
  // login fails, and none for an earlier failure.
  std::size_t game_requests = c.stage == Stage::profile ? 2 : (c.stage == Stage::login ? 1 : 0);
  EXPECT_EQ(fakes.xsts.requests().size(), xsts_requests);
  EXPECT_EQ(fakes.game_services.requests().size(), game_requests);
  std::vector<std::string> lines = auth_lines(capture);
  ASSERT_FALSE(lines.empty());
  // Relies on the enumerators being in step order from zero. Each finished step logged two lines
  // and the failing one only its first: a login failure is stage 2, so 2 * 2 + 1 = 5 lines.
  EXPECT_EQ(lines.size(), 2 * static_cast<std::size_t>(c.stage) + 1);
  const char* const step_starts[] = {
      "[Auth] Step 1/4: Xbox Live authentication...", "[Auth] Step 2/4: XSTS authorization...",
      "[Auth] Step 3/4: Minecraft login...", "[Auth] Step 4/4: Fetching Minecraft profile..."};
  // The same numbering picks the starting line of the failing step, which must be the last one
  // logged.
  EXPECT_EQ(lines.back(), step_starts[static_cast<int>(c.stage)]);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// a new row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Rows, XboxChainFailureTest, ::testing::ValuesIn(failure_cases()),
                         [](const auto& info) { return info.param.name; });

// The number in "DisplayClaims" breaks the record after a genuine token is already in the body, so
// the quoted text has something to mask.
TEST_F(XboxRequestsTest, ParseFailureQuotesTheWholeBodyWithTokensMasked) {
  std::string padding(2000, 'p');
  std::string body =
      R"({"Token":")" + fakes.secrets.xbl_token + R"(","pad":")" + padding + R"(","DisplayClaims":7})";
  fakes.xbox_live.answer("POST", "/user/authenticate", Canned{200, body});
  Result<XboxLiveAuth> result = authenticate_xbox_live(endpoints, "ms");
  ASSERT_FALSE(result.ok());
  // The same body is given to the JSON reader directly to obtain its message, so this test does
  // not repeat the reader's wording and checks only how the request wraps it.
  Result<XboxLiveResponse> reader = json::from_text<XboxLiveResponse>(body);
  ASSERT_FALSE(reader.ok());
  EXPECT_EQ(result.error(), "Failed to parse Xbox Live response: " + reader.error() + " " + kDash +
                                R"( Body: {"Token":"***","pad":")" + padding + R"(","DisplayClaims":7})");

  // This answer lacks `token_type`, so parsing fails while the access token is present. The second
  // check searches the entire error, not just the quoted body.
  fakes.game_services.answer("POST", "/authentication/login_with_xbox",
                             Canned{200, R"({"access_token":")" + fakes.secrets.mc_access_token + R"("})"});
  Result<McAuthResponse> login = login_with_xbox(endpoints, "uhs", "xsts");
  ASSERT_FALSE(login.ok());
  EXPECT_THAT(login.error(), HasSubstr(kDash + R"( Body: {"access_token":"***"})"));
  EXPECT_THAT(login.error(), ::testing::Not(HasSubstr(fakes.secrets.mc_access_token)));
}

// A JSON body without an XErr takes the status path, which must mask as the parse path does.
TEST_F(XboxRequestsTest, StatusFailureMasksTokensInTheQuotedBody) {
  fakes.xsts.answer("POST", "/xsts/authorize",
                    Canned{400, R"({"Token":")" + fakes.secrets.xsts_token + R"("})"});
  Result<XboxLiveResponse> result = authorize_xsts(endpoints, "xbl");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), R"(XSTS auth failed (HTTP 400): {"Token":"***"})");
}

// Uses no fixture, since no server may answer. Only the start of each error is compared because
// its tail is the transport's own text.
TEST(XboxRequestsUnreachable, EachRequestReportsTheTransportFailureWithItsText) {
  Endpoints endpoints;
  std::string closed = closed_address();
  // One dead address serves all three fields; login and profile both go through `game_services`.
  endpoints.xbox_user_auth = endpoints.xsts = endpoints.game_services = closed;

  auto xbl = authenticate_xbox_live(endpoints, "ms");
  ASSERT_FALSE(xbl.ok());
  EXPECT_THAT(xbl.error(), StartsWith("Xbox Live auth failed: error sending request for url (" + closed +
                                      "/user/authenticate): "));
  auto xsts = authorize_xsts(endpoints, "xbl");
  ASSERT_FALSE(xsts.ok());
  EXPECT_THAT(xsts.error(), StartsWith("XSTS auth failed: error sending request for url (" + closed));
  auto login = login_with_xbox(endpoints, "uhs", "xsts");
  ASSERT_FALSE(login.ok());
  EXPECT_THAT(login.error(), StartsWith("MC login failed: error sending request for url (" + closed));
  auto profile = fetch_minecraft_profile(endpoints, "mc");
  ASSERT_FALSE(profile.ok());
  EXPECT_THAT(profile.error(),
              StartsWith("Failed to get MC profile: error sending request for url (" + closed));
}

// Tests the lookup far outside its range. An unsigned distance from the first code would wrap to a
// huge number for 1, and neither that nor the largest 64-bit value may select a listed message.
// The host argument is placed into the text as given.
TEST(XstsErrorMessage, CodesBelowTheFirstRowWrapToTheLastRow) {
  EXPECT_EQ(xsts_error_message(2148916233u, "h.test"),
            "This Microsoft account has no Xbox account. Please create one at h.test first.");
  EXPECT_EQ(xsts_error_message(1, "h.test"), "Unknown Xbox error.");
  EXPECT_EQ(xsts_error_message(UINT64_MAX, "h.test"), "Unknown Xbox error.");
}

}  // namespace
}  // namespace fenro
