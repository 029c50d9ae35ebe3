#include "src/auth/redact.h"

#include <gtest/gtest.h>

#include <string>

namespace fenro {
namespace {

struct PrefixCase {
  std::string text;
  std::size_t n;
  std::string expected;
};

TEST(PreviewBodyPrefix, CutsInBytesAndNeverSplitsACharacter) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  const PrefixCase cases[] = {
      {"abcdef", 4, "abcd"},
      {"abc", 4, "abc"},    // shorter than n: whole
      {"abcd", 4, "abcd"},  // exactly n: whole
      {"", 8, ""},
      {"abcdef", 0, ""},
      {"a" + euro + "b", 4, "a" + euro},  // cut right after the character
      {"a" + euro + "b", 3, "a"},         // cut inside it moves back
      {"a" + euro + "b", 2, "a"},
      {euro + euro, 5, euro},
      {"\xF0\x9F\x98\x80z", 1, ""},  // four-byte character at the start
      {"\xF0\x9F\x98\x80z", 3, ""},
      {std::string(6, '\x80'), 4, std::string(4, '\x80')},  // no UTF-8 at all: cut where it is
  };
  for (const auto& c : cases) {
    EXPECT_EQ(preview_body_prefix(c.text, c.n), c.expected) << c.text << " n=" << c.n;
  }
}

TEST(PreviewBodyPrefix, LongBodyKeepsExactlyNBytes) {
  std::string body(5000, 'x');
  EXPECT_EQ(preview_body_prefix(body, 500).size(), 500u);
  EXPECT_EQ(preview_body_prefix(body, 200).size(), 200u);
}

struct MaskCase {
  std::string body;
  std::string expected;
};

TEST(MaskSecrets, ReplacesTheValuesOfEverySecretMember) {
  const MaskCase cases[] = {
      {R"({"access_token":"eyJ.abc","token_type":"bearer","refresh_token":"M.R3_x","expires_in":3600})",
       R"({"access_token":"***","token_type":"bearer","refresh_token":"***","expires_in":3600})"},
      {R"({"id_token" : "idt", "device_code":  "DC-1"})", R"({"id_token" : "***", "device_code":  "***"})"},
      // Nested, as in an Xbox answer.
      {R"({"IssueInstant":"x","Token":"XBL.tok","DisplayClaims":{"xui":[{"uhs":"123"}]}})",
       R"({"IssueInstant":"x","Token":"***","DisplayClaims":{"xui":[{"uhs":"123"}]}})"},
      {R"({"a":{"b":[{"access_token":"deep"}]}})", R"({"a":{"b":[{"access_token":"***"}]}})"},
      // Escaped quotes inside a secret do not end it early.
      {R"({"Token":"ab\"cd\\","x":1})", R"({"Token":"***","x":1})"},
      // Pretty-printed with line breaks.
      {"{\n  \"access_token\":\n    \"secret\"\n}", "{\n  \"access_token\":\n    \"***\"\n}"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_secrets(c.body), c.expected) << c.body;
}

TEST(MaskSecrets, LeavesEverythingElseAlone) {
  const std::string untouched[] = {
      R"({"error":"authorization_pending","error_description":"access_token pending"})",
      R"({"user_code":"ABCD-1234","verification_uri":"https://x"})",
      R"(["access_token","Token"])",              // names as values, not members
      R"({"token":"lowercase is another key"})",  // keys are case-sensitive
      R"({"Token":123})",                         // not a text
      R"({"note":"say \"Token\": \"x\" here"})",  // inside another string
      "<html>Bad gateway</html>",
      "",
  };
  for (const auto& body : untouched) EXPECT_EQ(mask_secrets(body), body) << body;
}

TEST(MaskSecrets, MasksAnUnterminatedValueToTheEnd) {
  EXPECT_EQ(mask_secrets(R"({"access_token":"eyJhbGciOi)"), R"({"access_token":"***)");
  EXPECT_EQ(mask_secrets(R"({"refresh_token":"ab\")"), R"({"refresh_token":"***)");
  EXPECT_EQ(mask_secrets(R"({"access_token":)"), R"({"access_token":)");
}

TEST(MaskValues, MasksEverySpellingOfTheSecretsARequestCarried) {
  const std::string code = "DC-a1b2/c3d4\"e5";  // a slash and a quote: JSON writes them escaped
  const MaskCase cases[] = {
      {"code DC-a1b2/c3d4\"e5 refused", "code *** refused"},
      {R"({"error_description":"code DC-a1b2/c3d4\"e5 refused"})",
       R"({"error_description":"code *** refused"})"},
      {R"({"error_description":"code DC-a1b2\/c3d4\"e5 refused"})",
       R"({"error_description":"code *** refused"})"},
      {"twice: DC-a1b2/c3d4\"e5DC-a1b2/c3d4\"e5.", "twice: ******."},
      {"a part is no echo: DC-a1b2/c3", "a part is no echo: DC-a1b2/c3"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_values(c.body, {code}), c.expected) << c.body;
  // Several secrets, one inside another: the longer is masked whole.
  EXPECT_EQ(
      mask_values("refresh REFRESH-1234567890 access ACCESS-1234", {"ACCESS-1234", "REFRESH-1234567890"}),
      "refresh *** access ***");
  // Too short to be a secret: the text stays as it is.
  EXPECT_EQ(mask_values("dc and r stay", {"dc", "r", ""}), "dc and r stay");
}

TEST(MaskAnswer, MasksSecretMembersAndEchoedSecrets) {
  EXPECT_EQ(mask_answer(R"({"access_token":"eyJ.abc","error_description":"for DEVICECODE-42 only"})",
                        {"DEVICECODE-42"}),
            R"({"access_token":"***","error_description":"for *** only"})");
}

}  // namespace
}  // namespace fenro
