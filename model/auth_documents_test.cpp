/*
 * Pins the JSON form of the sign-in answers: exact output, required and optional keys, and the
 * message for each kind of bad answer. Good texts go through expect_round_trip or read_ok, and
 * repeated keys through expect_text_error. Several good texts carry keys the records do not list,
 * which shows that these are skipped. Expected messages name the struct, the key and the number of
 * fields, so a change to a json_record shows up here. The constants hold the compact and the
 * pretty text of one value, and the two must be changed together.
 */
#include "model/auth_documents.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/testing/model/record_testing.h"

namespace fenro {
namespace {

using testing::expect_error;
using testing::expect_round_trip;
using testing::expect_text_error;
using testing::read_ok;

// Adjacent raw strings are joined by the compiler into one text, so the comma that ends the first
// piece belongs to the JSON.
constexpr std::string_view kDeviceCodeCompact =
    R"({"user_code":"ABCD-EFGH","device_code":"GAAAAQABAAEAAAD","verification_uri":"https://www.microsoft.com/link",)"
    R"("expires_in":900,"interval":5,"message":"To sign in, use a web browser to open the page https://www.microsoft.com/link and enter the code ABCD-EFGH to authenticate."})";

constexpr std::string_view kDeviceCodePretty = R"({
  "user_code": "ABCD-EFGH",
  "device_code": "GAAAAQABAAEAAAD",
  "verification_uri": "https://www.microsoft.com/link",
  "expires_in": 900,
  "interval": 5,
  "message": "To sign in, use a web browser to open the page https://www.microsoft.com/link and enter the code ABCD-EFGH to authenticate."
})";

TEST(DeviceCodeResponse, RoundTripsInBothForms) {
  expect_round_trip<DeviceCodeResponse>(kDeviceCodeCompact, kDeviceCodePretty);
}

// The input gives the page under the alias and has device_code before user_code. The output uses
// the main key and the record's own order, so neither the alias nor the order of the input
// survives a read and a write.
TEST(DeviceCodeResponse, PageUnderEitherKeyIsWrittenAsVerificationUri) {
  DeviceCodeResponse response = read_ok<DeviceCodeResponse>(
      R"({"device_code":"d","user_code":"u","verification_url":"https://microsoft.com/devicelogin","expires_in":0,"interval":18446744073709551615})");
  EXPECT_EQ(response.verification_uri, "https://microsoft.com/devicelogin");
  // This is 2^64 - 1, the largest std::uint64_t. A reader that went through double would round it
  // to 2^64, which no longer fits, so the value shows that integers are kept exact.
  EXPECT_EQ(response.interval, 18446744073709551615u);
  // Ends with the absent message as null.
  EXPECT_EQ(json::to_compact(response),
            R"({"user_code":"u","device_code":"d","verification_uri":"https://microsoft.com/devicelogin",)"
            R"("expires_in":0,"interval":18446744073709551615,"message":null})");
}

// The alias counts as the same field, so giving both keys is a duplicate even when the values
// agree, as in the first text. The second text puts the alias first, and the error still names the
// main key.
TEST(DeviceCodeResponse, KeyAndAliasFillOneField) {
  expect_text_error<DeviceCodeResponse>(
      R"({"user_code":"u","device_code":"d","verification_uri":"v","verification_url":"v","expires_in":1,"interval":1})",
      "duplicate field `verification_uri`");
  expect_text_error<DeviceCodeResponse>(
      R"({"user_code":"u","device_code":"d","verification_url":"v","verification_uri":"w","expires_in":1,"interval":1})",
      "duplicate field `verification_uri`");
  // With neither key present, the error names the main key and does not mention the alias.
  expect_error<DeviceCodeResponse>(R"({"user_code":"u","device_code":"d","expires_in":1,"interval":1})",
                                   "missing field `verification_uri`");
}

TEST(DeviceCodeResponse, RequiredKeysAndNumbers) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Two kinds of bad number are told apart: -1 is an integer out of range and gives "invalid
  // value", while 900.5 and the string "5" are of the wrong type and give "invalid type". The
  // array case holds everything but message. An optional may be missing from an object, but in the
  // array form it still needs its place, so five values for six fields fail on length.
  const std::vector<Case> cases = {
      {R"({"device_code":"d","verification_uri":"v","expires_in":1,"interval":1})",
       "missing field `user_code`"},
      {R"({"user_code":"u","verification_uri":"v","expires_in":1,"interval":1})",
       "missing field `device_code`"},
      {R"({"user_code":"u","device_code":"d","verification_uri":"v","interval":1})",
       "missing field `expires_in`"},
      {R"({"user_code":"u","device_code":"d","verification_uri":"v","expires_in":1})",
       "missing field `interval`"},
      {R"({"user_code":"u","device_code":"d","verification_uri":"v","expires_in":-1,"interval":1})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"user_code":"u","device_code":"d","verification_uri":"v","expires_in":900.5,"interval":1})",
       "invalid type: floating point `900.5`, expected u64"},
      {R"({"user_code":"u","device_code":"d","verification_uri":"v","expires_in":1,"interval":"5"})",
       R"(invalid type: string "5", expected u64)"},
      {R"(["u","d","v",1,1])", "invalid length 5, expected struct DeviceCodeResponse with 6 elements"},
  };
  for (const Case& c : cases) expect_error<DeviceCodeResponse>(c.text, c.error);
  // The first message is null and leaves the optional empty, yet the second one is refused. A
  // reader must therefore note which keys it has seen; testing whether the optional holds a value
  // would let this text through.
  expect_text_error<DeviceCodeResponse>(
      R"({"user_code":"u","device_code":"d","verification_uri":"v","expires_in":1,"interval":1,"message":null,"message":"m"})",
      "duplicate field `message`");
}

TEST(PollError, ReadsWithOrWithoutDescription) {
  expect_round_trip<PollError>(
      R"({"error":"authorization_pending","error_description":"AADSTS70016: OAuth 2.0 device flow error."})",
      R"({
  "error": "authorization_pending",
  "error_description": "AADSTS70016: OAuth 2.0 device flow error."
})");
  // The keys error_codes and timestamp are not in the record and are skipped, and the missing
  // description becomes an empty optional.
  PollError bare =
      read_ok<PollError>(R"({"error":"expired_token","error_codes":[70020],"timestamp":"2025-01-01"})");
  EXPECT_EQ(bare, (PollError{"expired_token", std::nullopt}));
  expect_error<PollError>(R"({"error_description":"no code"})", "missing field `error`");
  expect_error<PollError>("[]", "invalid length 0, expected struct PollError with 2 elements");
  // Null comes first here too, so the duplicate has to be found although error_description is
  // still empty.
  expect_text_error<PollError>(R"({"error":"a","error_description":null,"error_description":"b"})",
                               "duplicate field `error_description`");
}

TEST(MsTokenResponse, RoundTripsAndWritesAbsentRefreshTokenAsNull) {
  expect_round_trip<MsTokenResponse>(
      R"({"access_token":"EwB4A8l6","refresh_token":"M.C507_BAY","token_type":"Bearer","expires_in":3600})",
      R"({
  "access_token": "EwB4A8l6",
  "refresh_token": "M.C507_BAY",
  "token_type": "Bearer",
  "expires_in": 3600
})");
  // The expected output for both inputs of the loop. It also serves as the second input, so the
  // null form must come back unchanged.
  const std::string without =
      R"({"access_token":"a","refresh_token":null,"token_type":"Bearer","expires_in":3600})";
  // The first text leaves refresh_token out and the second gives it as null; both must end as the
  // same output. Both elements are written as std::string_view because a braced list in a
  // range-for needs one common type. The view of the local string stays valid because that string
  // outlives the loop.
  for (
      std::string_view text :
      {std::string_view(
           R"({"token_type":"Bearer","scope":"XboxLive.signin offline_access","expires_in":3600,"ext_expires_in":3600,"access_token":"a"})"),
       std::string_view(without)}) {
    MsTokenResponse response = read_ok<MsTokenResponse>(text);
    EXPECT_FALSE(response.refresh_token.has_value());
    EXPECT_EQ(json::to_compact(response), without);
  }
  // The pending poll answers the bare null.
  EXPECT_EQ(json::to_compact(std::optional<MsTokenResponse>()), "null");
}

TEST(MsTokenResponse, RequiredKeys) {
  expect_error<MsTokenResponse>(R"({"token_type":"Bearer","expires_in":1})", "missing field `access_token`");
  expect_error<MsTokenResponse>(R"({"access_token":"a","expires_in":1})", "missing field `token_type`");
  expect_error<MsTokenResponse>(R"({"access_token":"a","token_type":"Bearer"})",
                                "missing field `expires_in`");
  // The refresh token has its place in the array as null, so what is lacking is expires_in, and
  // the length is reported rather than the name of the missing field.
  expect_error<MsTokenResponse>(R"(["a",null,"Bearer"])",
                                "invalid length 3, expected struct MsTokenResponse with 4 elements");
}

// Holds two claims, so that the order of the list is checked along with its content.
constexpr std::string_view kXboxCompact =
    R"({"Token":"eyJlbmMiOiJBMTI4Q0JDK0hTMjU2","DisplayClaims":{"xui":[{"uhs":"2535405290"},{"uhs":"other"}]}})";

constexpr std::string_view kXboxPretty = R"({
  "Token": "eyJlbmMiOiJBMTI4Q0JDK0hTMjU2",
  "DisplayClaims": {
    "xui": [
      {
        "uhs": "2535405290"
      },
      {
        "uhs": "other"
      }
    ]
  }
})";

TEST(XboxLiveResponse, RoundTripsInBothForms) {
  expect_round_trip<XboxLiveResponse>(kXboxCompact, kXboxPretty);
  // The extra keys sit at two depths, IssueInstant and NotAfter beside the token and gtg and xid
  // inside a claim, and are skipped at both.
  XboxLiveResponse response = read_ok<XboxLiveResponse>(
      R"({"IssueInstant":"2025-01-01T00:00:00Z","NotAfter":"2025-01-02","Token":"t","DisplayClaims":{"xui":[{"gtg":"Player","uhs":"h","xid":"1"}]}})");
  EXPECT_EQ(response.token, "t");
  // Must be an ASSERT: if the list were empty, going on to xui[0] would be undefined behaviour.
  ASSERT_EQ(response.display_claims.xui.size(), 1u);
  EXPECT_EQ(response.display_claims.xui[0].uhs, "h");
}

TEST(XboxLiveResponse, ShapesOfTheClaims) {
  // An empty xui list is a valid answer, whereas a missing xui key is an error in the cases below.
  XboxLiveResponse empty = read_ok<XboxLiveResponse>(R"({"Token":"t","DisplayClaims":{"xui":[]}})");
  EXPECT_TRUE(empty.display_claims.xui.empty());

  struct Case {
    std::string text;
    std::string error;
  };
  // In the first case both keys have the wrong case and so both fields are missing; the error
  // names Token because it comes first in the record. One claim without uhs fails the whole
  // answer, even after a good one. In the [[]] case the inner array is read as the array form of a
  // claim, so the error is the claim's length and not a wrong type.
  const std::vector<Case> cases = {
      {R"({"token":"t","displayClaims":{"xui":[]}})", "missing field `Token`"},
      {R"({"Token":"t"})", "missing field `DisplayClaims`"},
      {R"({"Token":"t","DisplayClaims":{}})", "missing field `xui`"},
      {R"({"Token":"t","DisplayClaims":{"xui":[{"uhs":"a"},{}]}})", "missing field `uhs`"},
      {R"({"Token":"t","DisplayClaims":{"xui":{"uhs":"a"}}})", "invalid type: map, expected a sequence"},
      {R"({"Token":"t","DisplayClaims":[]})",
       "invalid length 0, expected struct DisplayClaims with 1 element"},
      {R"({"Token":"t","DisplayClaims":{"xui":[[]]}})",
       "invalid length 0, expected struct XuiClaim with 1 element"},
      {R"({"Token":"t","DisplayClaims":"x"})", R"(invalid type: string "x", expected struct DisplayClaims)"},
      {R"({"Token":"t","DisplayClaims":{"xui":[5]}})", "invalid type: integer `5`, expected struct XuiClaim"},
      {R"(["t"])", "invalid length 1, expected struct XboxLiveResponse with 2 elements"},
  };
  for (const Case& c : cases) expect_error<XboxLiveResponse>(c.text, c.error);
  // Repeated keys are refused at each of the three levels: inside a claim, inside the claims
  // object and in the answer itself.
  expect_text_error<XboxLiveResponse>(R"({"Token":"t","DisplayClaims":{"xui":[{"uhs":"a","uhs":"a"}]}})",
                                      "duplicate field `uhs`");
  expect_text_error<XboxLiveResponse>(R"({"Token":"t","DisplayClaims":{"xui":[],"xui":[]}})",
                                      "duplicate field `xui`");
  expect_text_error<XboxLiveResponse>(R"({"Token":"t","Token":"t","DisplayClaims":{"xui":[]}})",
                                      "duplicate field `Token`");
}

TEST(McAuthResponse, RoundTripsAndNeedsEveryKey) {
  expect_round_trip<McAuthResponse>(R"({"access_token":"eyJraWQ","token_type":"Bearer","expires_in":86400})",
                                    R"({
  "access_token": "eyJraWQ",
  "token_type": "Bearer",
  "expires_in": 86400
})");
  McAuthResponse response = read_ok<McAuthResponse>(
      R"({"username":"6c6b3a7a","roles":[],"access_token":"a","token_type":"Bearer","expires_in":86400})");
  // The braces fill the members in the order the struct declares them, so swapping access_token
  // and token_type there would compile and fail here.
  EXPECT_EQ(response, (McAuthResponse{"a", "Bearer", 86400}));
  expect_error<McAuthResponse>(R"({"token_type":"Bearer","expires_in":1})", "missing field `access_token`");
  expect_error<McAuthResponse>(R"({"access_token":"a","expires_in":1})", "missing field `token_type`");
  expect_error<McAuthResponse>(R"({"access_token":"a","token_type":"Bearer"})", "missing field `expires_in`");
  expect_error<McAuthResponse>(R"(["a"])",
                               "invalid length 1, expected struct McAuthResponse with 3 elements");
}

// Two skins with different variants, so that a mix-up between entries or a change of their order
// would show.
constexpr std::string_view kMcProfileCompact =
    R"({"id":"069a79f444e94726a5befca90e38aaf5","name":"Notch","skins":[)"
    R"({"url":"http://textures.minecraft.net/texture/292009a4925b58f0","variant":"CLASSIC"},)"
    R"({"url":"http://textures.minecraft.net/texture/second","variant":"SLIM"}]})";

constexpr std::string_view kMcProfilePretty = R"({
  "id": "069a79f444e94726a5befca90e38aaf5",
  "name": "Notch",
  "skins": [
    {
      "url": "http://textures.minecraft.net/texture/292009a4925b58f0",
      "variant": "CLASSIC"
    },
    {
      "url": "http://textures.minecraft.net/texture/second",
      "variant": "SLIM"
    }
  ]
})";

TEST(McProfile, RoundTripsInBothForms) {
  expect_round_trip<McProfile>(kMcProfileCompact, kMcProfilePretty);
  // Null and [] must each come back as they were: the first from an empty optional, the second
  // from a list that is present and empty. A missing key cannot round trip, since it is written as
  // null.
  expect_round_trip<McProfile>(R"({"id":"i","name":"n","skins":null})",
                               "{\n  \"id\": \"i\",\n  \"name\": \"n\",\n  \"skins\": null\n}");
  expect_round_trip<McProfile>(R"({"id":"i","name":"n","skins":[]})",
                               "{\n  \"id\": \"i\",\n  \"name\": \"n\",\n  \"skins\": []\n}");
}

TEST(McProfile, SkinsMissingNullOrEmpty) {
  McProfile missing = read_ok<McProfile>(R"({"id":"i","name":"n","capes":[{"id":"c"}]})");
  EXPECT_FALSE(missing.skins.has_value());
  McProfile null_skins = read_ok<McProfile>(R"({"id":"i","name":"n","skins":null})");
  EXPECT_FALSE(null_skins.skins.has_value());
  McProfile empty = read_ok<McProfile>(R"({"id":"i","name":"n","skins":[]})");
  // Stops the test if there is no list, because dereferencing an empty optional on the next line
  // would be undefined behaviour.
  ASSERT_TRUE(empty.skins.has_value());
  EXPECT_TRUE(empty.skins->empty());
  // Of the five keys in this skin the record keeps url and variant; id, state and textureKey are
  // dropped.
  McProfile full = read_ok<McProfile>(
      R"({"id":"i","name":"n","skins":[{"id":"s1","state":"ACTIVE","url":"u1","variant":"CLASSIC","textureKey":"k"}]})");
  ASSERT_TRUE(full.skins.has_value());
  EXPECT_EQ(*full.skins, (std::vector<McSkin>{{"u1", "CLASSIC"}}));
}

TEST(McProfile, BadAnswers) {
  struct Case {
    std::string text;
    std::string error;
  };
  // A fault in the second skin fails the whole profile, so no partial list is returned. The last
  // case is an error answer in place of a profile: its keys are unknown and skipped, and reading
  // fails on id, the first required field, so such an answer cannot pass for a profile.
  const std::vector<Case> cases = {
      {R"({"name":"n"})", "missing field `id`"},
      {R"({"id":"i"})", "missing field `name`"},
      {R"({"id":"i","name":"n","skins":[{"url":"u1","variant":"CLASSIC"},{"url":"u2"}]})",
       "missing field `variant`"},
      {R"({"id":"i","name":"n","skins":[{"variant":"SLIM"}]})", "missing field `url`"},
      {R"({"id":"i","name":"n","skins":{}})", "invalid type: map, expected a sequence"},
      {R"({"id":"i","name":"n","skins":[["u"]]})",
       "invalid length 1, expected struct McSkin with 2 elements"},
      {R"(["i","n"])", "invalid length 2, expected struct McProfile with 3 elements"},
      {R"({"error":"NOT_FOUND","errorMessage":"The server has not found anything matching the request URI"})",
       "missing field `id`"},
  };
  for (const Case& c : cases) expect_error<McProfile>(c.text, c.error);
  expect_text_error<McProfile>(R"({"id":"i","name":"n","name":"n"})", "duplicate field `name`");
  // The null leaves skins empty, and the [] after it is still a duplicate.
  expect_text_error<McProfile>(R"({"id":"i","name":"n","skins":null,"skins":[]})", "duplicate field `skins`");
}

}  // namespace
}  // namespace fenro
