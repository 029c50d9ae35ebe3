/*
 * Runs the device-code request and the token poll against a local fake of the identity platform. A
 * test may can a reply, then makes the call and compares the result or error text, the request the
 * server saw and the captured log. Where nothing is canned, the fake's own successful reply is
 * used, with the values held in fakes.secrets. A LogCapture has to exist before the call whose
 * lines it checks.
 */
#include "src/auth/device_code.h"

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
using ::testing::Not;
using ::testing::StartsWith;

// These must match the paths the code under test posts to, or a canned reply would not reach the
// call.
const char* const kDeviceCodePath = "/consumers/oauth2/v2.0/devicecode";
const char* const kTokenPath = "/consumers/oauth2/v2.0/token";

// Each test gets a new fixture and so new servers, which is why a request count of exactly one can
// be expected.
class DeviceCodeTest : public ::testing::Test {
 protected:
  FakeSignInServices fakes;
  // Must be declared after the fakes, whose addresses it is built from. The fixed client id lets
  // the expected form bodies be written out in full, whatever id the build was given.
  AuthSettings settings{fakes.endpoints(), "11111111-2222-3333-4444-555555555555"};

  void device_code_answers(int status, std::string body) {
    fakes.identity.answer("POST", kDeviceCodePath, Canned{status, std::move(body)});
  }
  void token_answers(std::vector<Canned> replies) {
    fakes.identity.answer("POST", kTokenPath, std::move(replies));
  }
};

TEST_F(DeviceCodeTest, StartPostsTheFormAndAnswersTheRecord) {
  LogCapture capture;
  Result<DeviceCodeResponse> started = ms_auth_start(settings);
  ASSERT_TRUE(started.ok()) << started.error();
  // Comparing the compact JSON checks all fields at once, together with their names and order as
  // the page receives them.
  EXPECT_EQ(json::to_compact(*started),
            R"({"user_code":"FENRO123","device_code":")" + fakes.secrets.device_code +
                R"(","verification_uri":"https://microsoft.com/link","expires_in":900,"interval":5,)"
                R"("message":"To sign in, enter the code FENRO123"})");

  auto requests = fakes.identity.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, kDeviceCodePath);
  // Form encoding turns the space between the two scopes into "+".
  EXPECT_EQ(requests[0].body,
            "client_id=11111111-2222-3333-4444-555555555555&scope=XboxLive.signin+XboxLive.offline_access");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");

  // Logged for every status, with the device code masked.
  EXPECT_THAT(
      capture.text(),
      HasSubstr(R"([Auth] Device code response (HTTP 200): {"user_code":"FENRO123","device_code":"***",)"));
  EXPECT_THAT(capture.text(), Not(HasSubstr(fakes.secrets.device_code)));
}

TEST_F(DeviceCodeTest, StartAcceptsTheUrlSpellingAndAMissingMessage) {
  // The reply uses "verification_url", which is read into the same field and written back as
  // "verification_uri". The interval is 2^64 - 1, the largest unsigned 64-bit value, so a signed
  // or floating-point field would not return it intact. The absent message comes back as null.
  device_code_answers(200,
                      R"({"user_code":"U","device_code":"D","verification_url":"https://v","expires_in":0,)"
                      R"("interval":18446744073709551615})");
  Result<DeviceCodeResponse> started = ms_auth_start(settings);
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ(json::to_compact(*started),
            R"({"user_code":"U","device_code":"D","verification_uri":"https://v","expires_in":0,)"
            R"("interval":18446744073709551615,"message":null})");
}

TEST_F(DeviceCodeTest, StartStatusFailureQuotesTheWholeBody) {
  // At over 1200 bytes this is longer than the 500-byte log preview, so a cut in the error text
  // would show.
  std::string body = R"({"error":"invalid_client","error_description":")" + std::string(1200, 'd') + R"("})";
  device_code_answers(400, body);
  Result<DeviceCodeResponse> started = ms_auth_start(settings);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "Microsoft returned HTTP 400: " + body);
}

TEST_F(DeviceCodeTest, StartParseFailureQuotesA500BytePreviewWithoutTheDeviceCode) {
  // No "interval"; long enough that the preview is cut.
  std::string body = R"({"user_code":"U","device_code":")" + fakes.secrets.device_code +
                     R"(","verification_uri":"https://v","expires_in":900,"message":")" +
                     std::string(800, 'm') + R"("})";
  device_code_answers(200, body);
  LogCapture capture;
  Result<DeviceCodeResponse> started = ms_auth_start(settings);
  ASSERT_FALSE(started.ok());
  // Masking comes before the cut, so the 500 bytes are counted on the masked text: 96 bytes up to
  // the start of the message value, then 404 of the 800 letters.
  std::string masked =
      R"({"user_code":"U","device_code":"***","verification_uri":"https://v","expires_in":900,)"
      R"("message":")" +
      std::string(800, 'm') + R"("})";
  // Reading the same body directly yields the reader's exact error, so this test fixes only its
  // start and does not repeat the rest.
  Result<DeviceCodeResponse> reader = json::from_text<DeviceCodeResponse>(body);
  ASSERT_FALSE(reader.ok());
  EXPECT_THAT(reader.error(), StartsWith("missing field `interval`"));
  EXPECT_EQ(started.error(), "Failed to parse device code response: " + reader.error() + " " + kDash +
                                 " Body: " + masked.substr(0, 500));
  EXPECT_THAT(capture.text(), Not(HasSubstr(fakes.secrets.device_code)));
}

TEST_F(DeviceCodeTest, StartShortBodyIsQuotedWhole) {
  // Status 201 counts as success, so the body goes to the decoder and the failure is a parse
  // error, not a status error.
  device_code_answers(201, "not json");
  Result<DeviceCodeResponse> started = ms_auth_start(settings);
  ASSERT_FALSE(started.ok());
  EXPECT_THAT(started.error(), StartsWith("Failed to parse device code response: "));
  EXPECT_THAT(started.error(), ::testing::EndsWith(" " + kDash + " Body: not json"));
}

TEST_F(DeviceCodeTest, StartUnreadableBody) {
  // The byte 0xff cannot occur in UTF-8, so reading the reply as text fails before its status or
  // JSON is looked at.
  device_code_answers(200, "\xff");
  Result<DeviceCodeResponse> started = ms_auth_start(settings);
  ASSERT_FALSE(started.ok());
  EXPECT_THAT(started.error(), StartsWith("Failed to read device code response: "));
}

TEST_F(DeviceCodeTest, PollPostsTheFormAndLogsNoPartOfTheCode) {
  LogCapture capture;
  ASSERT_TRUE(ms_auth_poll(settings, fakes.secrets.device_code).ok());
  auto requests = fakes.identity.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, kTokenPath);
  EXPECT_EQ(requests[0].body,
            "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code"
            "&client_id=11111111-2222-3333-4444-555555555555&device_code=" +
                fakes.secrets.device_code);
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_THAT(capture.text(), HasSubstr("[Auth] Polling for token (device_code=***)"));
  // Searching for the first eight characters also catches a log line that shows a shortened code.
  EXPECT_THAT(capture.text(), Not(HasSubstr(fakes.secrets.device_code.substr(0, 8))));

  // A code of three characters must be hidden in the same way. The pending reply still makes the
  // poll succeed, since waiting is not an error.
  LogCapture short_capture;
  token_answers({{400, R"({"error":"authorization_pending"})"}});
  ASSERT_TRUE(ms_auth_poll(settings, "abc").ok());
  EXPECT_THAT(short_capture.text(), HasSubstr("[Auth] Polling for token (device_code=***)"));
  EXPECT_THAT(short_capture.text(), Not(HasSubstr("abc")));
}

TEST_F(DeviceCodeTest, PollAnswersTheTokensWithTheirValuesMaskedInTheLog) {
  LogCapture capture;
  Result<std::optional<MsTokenResponse>> polled = ms_auth_poll(settings, "dc");
  ASSERT_TRUE(polled.ok()) << polled.error();
  ASSERT_TRUE(polled->has_value());
  EXPECT_EQ(json::to_compact(**polled), R"({"access_token":")" + fakes.secrets.ms_access_token +
                                            R"(","refresh_token":")" + fakes.secrets.ms_refresh_token +
                                            R"(","token_type":"bearer","expires_in":3600})");
  std::string log = capture.text();
  // Goes through all the secrets the fakes hold, not just the tokens in this reply.
  for (const std::string& secret : fakes.secrets.all()) EXPECT_THAT(log, Not(HasSubstr(secret)));
  std::string masked_preview =
      R"({"token_type":"bearer","scope":"XboxLive.signin XboxLive.offline_access","expires_in":3600,)"
      R"("ext_expires_in":3600,"access_token":"***","refresh_token":"***","id_token":"***"})";
  // The masked reply is 173 bytes, below the 200-byte preview, so it is logged whole. The newline
  // in the expected text shows that nothing follows it.
  EXPECT_THAT(log, HasSubstr("[Auth] Poll response HTTP 200: " + masked_preview.substr(0, 200) + "\n"));
  EXPECT_THAT(log, HasSubstr("[Auth] Token received! Starting full auth chain..."));
}

// The null is the refresh_token field, not the whole answer: the poll still returns a record,
// unlike a pending one.
TEST_F(DeviceCodeTest, PollWithoutRefreshTokenAnswersNull) {
  token_answers({{200, R"({"access_token":"a","token_type":"bearer","expires_in":1})"}});
  auto polled = ms_auth_poll(settings, "dc");
  ASSERT_TRUE(polled.ok()) << polled.error();
  ASSERT_TRUE(polled->has_value());
  EXPECT_EQ(json::to_compact(**polled),
            R"({"access_token":"a","refresh_token":null,"token_type":"bearer","expires_in":1})");
}

// A row is judged in a fixed order: a pending row must succeed with no tokens, a row with a prefix
// is compared by its start alone, and the others must equal the expected text.
struct PollCase {
  std::string name;
  Canned reply;
  bool pending;          // answered null
  std::string expected;  // the failure text otherwise
  std::string prefix{};  // when only the start is fixed
  bool readable = true;  // an unreadable body fails before the response line

  friend void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }
};

class PollOutcomeTest : public DeviceCodeTest, public ::testing::WithParamInterface<PollCase> {};

TEST_P(PollOutcomeTest, DecidesByTheErrorCode) {
  const PollCase& c = GetParam();
  token_answers({c.reply});
  LogCapture capture;
  auto polled = ms_auth_poll(settings, "dc");
  // The response line is written before the outcome is decided, whatever it is.
  EXPECT_EQ(capture.text().find("[Auth] Poll response HTTP " + std::to_string(c.reply.status) + ": ") !=
                std::string::npos,
            c.readable);
  if (c.pending) {
    ASSERT_TRUE(polled.ok()) << polled.error();
    EXPECT_FALSE(polled->has_value());
    return;
  }
  ASSERT_FALSE(polled.ok());
  if (c.prefix.empty()) {
    EXPECT_EQ(polled.error(), c.expected);
  } else {
    EXPECT_THAT(polled.error(), StartsWith(c.prefix));
  }
}

// "NotJson" and "NoErrorMember" both fail to parse as an error record, so the code falls back to
// "unknown" and even the description "x" is dropped. In "OtherCodeWithDescription" the JSON
// escapes are decoded and then written again in debug form, so the text looks the same on both
// sides. "TokenNotARecord" is a success status whose body lacks a required field, which makes it a
// parse failure and not a poll error.
INSTANTIATE_TEST_SUITE_P(
    Rows, PollOutcomeTest,
    ::testing::Values(
        PollCase{
            "Pending", {400, R"({"error":"authorization_pending","error_description":"wait"})"}, true, ""},
        PollCase{"SlowDown", {400, R"({"error":"slow_down"})"}, true, ""},
        PollCase{"Expired",
                 {400, R"({"error":"expired_token","error_description":"gone"})"},
                 false,
                 "Login expired. Please try again."},
        PollCase{"OtherCodeWithoutDescription",
                 {400, R"({"error":"invalid_grant"})"},
                 false,
                 "Auth error: invalid_grant - None"},
        PollCase{
            "OtherCodeWithDescription",
            {400,
             R"({"error":"bad_verification_code","error_description":"AADSTS70019: code has \"already been used\"\\\n"})"},
            false,
            R"(Auth error: bad_verification_code - Some("AADSTS70019: code has \"already been used\"\\\n"))"},
        PollCase{"NotJson", {502, "<html>Bad Gateway</html>"}, false, "Auth error: unknown - None"},
        PollCase{"NoErrorMember", {400, R"({"error_description":"x"})"}, false, "Auth error: unknown - None"},
        PollCase{"TokenNotARecord",
                 {200, R"({"access_token":"a","token_type":"t"})"},
                 false,
                 "",
                 "Failed to parse token: missing field `expires_in`"},
        PollCase{"Unreadable", {400, "\xfe"}, false, "", "Failed to read response: ", false}),
    [](const auto& info) { return info.param.name; });

TEST_F(DeviceCodeTest, PollParseFailureNamesNoToken) {
  // The number in token_type makes decoding fail while a real token is in the body. Neither the
  // error nor the log may quote it.
  token_answers({{200, R"({"access_token":")" + fakes.secrets.ms_access_token + R"(","token_type":5})"}});
  LogCapture capture;
  auto polled = ms_auth_poll(settings, "dc");
  ASSERT_FALSE(polled.ok());
  EXPECT_THAT(polled.error(), StartsWith("Failed to parse token: "));
  EXPECT_THAT(polled.error(), Not(HasSubstr(fakes.secrets.ms_access_token)));
  EXPECT_THAT(capture.text(), Not(HasSubstr(fakes.secrets.ms_access_token)));
}

TEST_F(DeviceCodeTest, OtherErrorCodesAreLoggedAsWarnings) {
  token_answers({{400, R"({"error":"access_denied","error_description":"user said no"})"}});
  LogCapture capture;
  ASSERT_FALSE(ms_auth_poll(settings, "dc").ok());
  // The expected text includes the level and the logger's name, so lowering the line to info would
  // fail the test.
  EXPECT_THAT(capture.text(),
              HasSubstr(R"([warning] [auth] [Auth] Poll error: access_denied - Some("user said no"))"));
}

TEST_F(DeviceCodeTest, PendingWritesNoInfoLineBeyondThePollLines) {
  token_answers({{400, R"({"error":"authorization_pending"})"}});
  LogCapture capture;
  ASSERT_TRUE(ms_auth_poll(settings, "dc").ok());
  // The "still waiting" line is debug and the logger runs at info.
  EXPECT_THAT(capture.text(), Not(HasSubstr("Still waiting")));
  // The two lines are the one written before the request and the one for the response; any further
  // line at info or above breaks the count.
  EXPECT_EQ(capture.lines().size(), 2u);
}

TEST(DeviceCodeUnreachable, TransportFailuresHaveTheirTexts) {
  std::string closed;
  {
    // The server lives only inside this block. Its address is copied out first, and once the block
    // ends nothing listens there, so the connection fails.
    fakes::FakeServer gone;
    closed = gone.base_url();
  }
  AuthSettings settings;
  settings.endpoints.identity = closed;
  auto started = ms_auth_start(settings);
  ASSERT_FALSE(started.ok());
  // Only the start is compared, because the reason after the address comes from the transport and
  // can differ between systems.
  EXPECT_THAT(started.error(), StartsWith("Failed to request device code: error sending request for url (" +
                                          closed + "/consumers/oauth2/v2.0/devicecode): "));
  auto polled = ms_auth_poll(settings, "dc");
  ASSERT_FALSE(polled.ok());
  EXPECT_THAT(polled.error(), StartsWith("Failed to poll for token: error sending request for url (" +
                                         closed + "/consumers/oauth2/v2.0/token): "));
}

TEST(DebugOptionalText, WritesNoneOrAnEscapedSome) {
  EXPECT_EQ(debug_optional_text(std::nullopt), "None");
  // An empty text stays distinct from an absent one.
  EXPECT_EQ(debug_optional_text(std::string()), R"(Some(""))");
  EXPECT_EQ(debug_optional_text(std::string("plain text")), R"(Some("plain text"))");
  EXPECT_EQ(debug_optional_text(std::string("a\"b\\c")), R"(Some("a\"b\\c"))");
  EXPECT_EQ(debug_optional_text(std::string("l1\nl2\r\t")), R"(Some("l1\nl2\r\t"))");
  EXPECT_EQ(debug_optional_text(std::string("\x01\x7f", 2)), R"(Some("\u{1}\u{7f}"))");
  // Accented letters and single quotes pass through unescaped.
  EXPECT_EQ(debug_optional_text(std::string("caf\xc3\xa9 'q'")), "Some(\"caf\xc3\xa9 'q'\")");
}

}  // namespace
}  // namespace fenro
