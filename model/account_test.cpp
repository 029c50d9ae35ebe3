/*
 * Tests how the account records are read from and written to JSON, and how one shape is converted
 * into another. The texts at the top hold the same two accounts in full and in on-disk form, each
 * compact and pretty, so a test can read one text and expect another. The later tests feed in
 * missing, null, repeated and mistyped values. They also use the positional form, where a record
 * is an array of its values in the order of its field table.
 */
#include "model/account.h"

#include <gtest/gtest.h>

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

// The first account is active and has all its values; the second has a null skin and empty strings
// for tokens and xuid. The adjacent literals are joined into one text without line breaks.
constexpr std::string_view kAccountsCompact =
    R"([{"uuid":"069a79f444e94726a5befca90e38aaf5","username":"Notch",)"
    R"("skin_url":"http://textures.minecraft.net/texture/292009a4925b58f0","access_token":"eyJhbGciOi.mc",)"
    R"("refresh_token":"M.C507_BAY.0.U.-Cd","xuid":"2535405290","is_active":true},)"
    R"({"uuid":"853c80ef3c3749fdaa49938b674adae6","username":"jeb_","skin_url":null,"access_token":"",)"
    R"("refresh_token":"","xuid":"","is_active":false}])";

// Line breaks and indentation inside the raw string belong to its value, so reformatting these
// lines changes the text under test.
constexpr std::string_view kAccountsPretty = R"([
  {
    "uuid": "069a79f444e94726a5befca90e38aaf5",
    "username": "Notch",
    "skin_url": "http://textures.minecraft.net/texture/292009a4925b58f0",
    "access_token": "eyJhbGciOi.mc",
    "refresh_token": "M.C507_BAY.0.U.-Cd",
    "xuid": "2535405290",
    "is_active": true
  },
  {
    "uuid": "853c80ef3c3749fdaa49938b674adae6",
    "username": "jeb_",
    "skin_url": null,
    "access_token": "",
    "refresh_token": "",
    "xuid": "",
    "is_active": false
  }
])";

// The accounts of kAccountsCompact without their tokens and xuid. Tests below read that text and
// expect this one, so the two have to be changed together.
constexpr std::string_view kOnDiskCompact =
    R"([{"uuid":"069a79f444e94726a5befca90e38aaf5","username":"Notch",)"
    R"("skin_url":"http://textures.minecraft.net/texture/292009a4925b58f0","is_active":true},)"
    R"({"uuid":"853c80ef3c3749fdaa49938b674adae6","username":"jeb_","skin_url":null,"is_active":false}])";

constexpr std::string_view kOnDiskPretty = R"([
  {
    "uuid": "069a79f444e94726a5befca90e38aaf5",
    "username": "Notch",
    "skin_url": "http://textures.minecraft.net/texture/292009a4925b58f0",
    "is_active": true
  },
  {
    "uuid": "853c80ef3c3749fdaa49938b674adae6",
    "username": "jeb_",
    "skin_url": null,
    "is_active": false
  }
])";

// The sign-in answer has no is_active key. AuthResultCarriesTheSixValuesOfTheAccount builds an
// account with these same values and expects this text.
constexpr std::string_view kAuthResultCompact =
    R"({"uuid":"069a79f444e94726a5befca90e38aaf5","username":"Notch","skin_url":null,)"
    R"("access_token":"eyJhbGciOi.mc","refresh_token":"M.C507_BAY.0.U.-Cd","xuid":"2535405290"})";

constexpr std::string_view kAuthResultPretty = R"({
  "uuid": "069a79f444e94726a5befca90e38aaf5",
  "username": "Notch",
  "skin_url": null,
  "access_token": "eyJhbGciOi.mc",
  "refresh_token": "M.C507_BAY.0.U.-Cd",
  "xuid": "2535405290"
})";

// Each record type is checked in both layouts; the single values after that show that the texts
// end up in the right members.
TEST(Account, RecordsRoundTripInBothForms) {
  expect_round_trip<std::vector<Account>>(kAccountsCompact, kAccountsPretty);
  expect_round_trip<std::vector<AccountOnDisk>>(kOnDiskCompact, kOnDiskPretty);
  expect_round_trip<AuthResult>(kAuthResultCompact, kAuthResultPretty);

  std::vector<Account> accounts = read_ok<std::vector<Account>>(kAccountsCompact);
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts[0].refresh_token, "M.C507_BAY.0.U.-Cd");
  EXPECT_EQ(accounts[0].xuid, "2535405290");
  EXPECT_TRUE(accounts[0].is_active);
  // A JSON null becomes an absent value, not an empty string.
  EXPECT_FALSE(accounts[1].skin_url.has_value());
}

TEST(Account, OnDiskFormDropsTokensAndXuid) {
  std::vector<Account> accounts = read_ok<std::vector<Account>>(kAccountsCompact);
  std::vector<AccountOnDisk> on_disk = to_accounts_on_disk(accounts);
  EXPECT_EQ(json::to_pretty(on_disk), kOnDiskPretty);
  // An empty list stays "[]" in the pretty form too, with no line break between the brackets.
  EXPECT_EQ(json::to_pretty(to_accounts_on_disk({})), "[]");
}

TEST(Account, StoredAccountGetsItsTokensAndAnEmptyXuid) {
  // The values fill the AccountIdentity base first and then the record's own member, so the order
  // is uuid, username, skin_url, is_active. Reordering members or bases would change what these
  // lists mean.
  AccountOnDisk stored{"069a79f444e94726a5befca90e38aaf5", "Notch", std::nullopt, true};
  Account account = account_with_tokens(stored, "access", "refresh");
  EXPECT_EQ(account, (Account{"069a79f444e94726a5befca90e38aaf5", "Notch", std::nullopt, "access", "refresh",
                              "", true}));
  // Going back to the on-disk form gives the stored record again, so adding tokens alters nothing
  // that is stored.
  EXPECT_EQ(to_account_on_disk(account), stored);
}

TEST(Account, AuthResultCarriesTheSixValuesOfTheAccount) {
  Account account{"069a79f444e94726a5befca90e38aaf5",
                  "Notch",
                  std::nullopt,
                  "eyJhbGciOi.mc",
                  "M.C507_BAY.0.U.-Cd",
                  "2535405290",
                  true};
  // The account is active, yet the text has no is_active: to_auth_result copies just the
  // AuthResult base of the account.
  EXPECT_EQ(json::to_compact(to_auth_result(account)), kAuthResultCompact);
}

TEST(Account, OlderFileWithInlineTokensReadsAsOnDiskList) {
  // A whole list of complete accounts is a valid on-disk list: the token keys are skipped.
  std::vector<AccountOnDisk> on_disk = read_ok<std::vector<AccountOnDisk>>(kAccountsCompact);
  EXPECT_EQ(json::to_compact(on_disk), kOnDiskCompact);

  // Only the positional form tells the two apart.
  const std::string positional =
      R"([["069a79f444e94726a5befca90e38aaf5","Notch",null,"eyJhbGciOi.mc","M.C507_BAY.0.U.-Cd","2535405290",true]])";
  // The fourth element is is_active in the on-disk record but access_token in the full one. The
  // token's string therefore meets a boolean field and the read fails.
  expect_text_error<std::vector<AccountOnDisk>>(
      positional, R"(invalid type: string "eyJhbGciOi.mc", expected a boolean)");
  // The same text is valid as a list of full accounts, whose seven fields line up with the seven
  // elements.
  std::vector<Account> accounts = read_ok<std::vector<Account>>(positional);
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0].access_token, "eyJhbGciOi.mc");
  EXPECT_EQ(accounts[0].xuid, "2535405290");
  EXPECT_TRUE(accounts[0].is_active);
}

TEST(Account, XuidDefaultsOnlyWhenMissing) {
  Account account = read_ok<Account>(
      R"({"uuid":"u","username":"n","access_token":"a","refresh_token":"r","is_active":true})");
  // The default of the field table fills in the missing key with an empty string.
  EXPECT_EQ(account.xuid, "");
  EXPECT_FALSE(account.skin_url.has_value());
  // A null counts as a present value of the wrong type, so the default does not apply.
  expect_error<Account>(
      R"({"uuid":"u","username":"n","access_token":"a","refresh_token":"r","xuid":null,"is_active":true})",
      "invalid type: null, expected a string");
}

TEST(Account, SkinUrlMissingOrNullIsAbsent) {
  for (std::string_view text : {R"({"uuid":"u","username":"n","is_active":false})",
                                R"({"uuid":"u","username":"n","skin_url":null,"is_active":false})"}) {
    AccountOnDisk account = read_ok<AccountOnDisk>(text);
    EXPECT_FALSE(account.skin_url.has_value());
    // Both inputs are written back alike: skin_url appears as null even if the text that was read
    // left it out.
    EXPECT_EQ(json::to_compact(account), R"({"uuid":"u","username":"n","skin_url":null,"is_active":false})");
  }
}

TEST(Account, RequiredKeysAreNamedInTableOrder) {
  struct Case {
    std::string text;
    std::string error;
  };
  // One required key is left out at a time. The last text lacks uuid, username and access_token,
  // and the error names uuid because it comes first in the table, whatever the order of the keys
  // in the text.
  const std::vector<Case> account_cases = {
      {R"({"username":"n","access_token":"a","refresh_token":"r","is_active":true})", "missing field `uuid`"},
      {R"({"uuid":"u","access_token":"a","refresh_token":"r","is_active":true})", "missing field `username`"},
      {R"({"uuid":"u","username":"n","refresh_token":"r","is_active":true})", "missing field `access_token`"},
      {R"({"uuid":"u","username":"n","access_token":"a","is_active":true})", "missing field `refresh_token`"},
      {R"({"uuid":"u","username":"n","access_token":"a","refresh_token":"r"})", "missing field `is_active`"},
      {R"({"is_active":true,"refresh_token":"r"})", "missing field `uuid`"},
  };
  for (const Case& c : account_cases) expect_error<Account>(c.text, c.error);

  // In the last text access_token is unknown to the on-disk record and is skipped, so the error is
  // about the missing is_active.
  const std::vector<Case> on_disk_cases = {
      {R"({"username":"n","is_active":true})", "missing field `uuid`"},
      {R"({"uuid":"u","is_active":true})", "missing field `username`"},
      {R"({"uuid":"u","username":"n","access_token":"a"})", "missing field `is_active`"},
  };
  for (const Case& c : on_disk_cases) expect_error<AccountOnDisk>(c.text, c.error);
}

TEST(Account, EveryKeyMayAppearOnlyOnce) {
  // Kept without its braces so that the loop can append a repeated key before closing the object.
  const std::string base =
      R"("uuid":"u","username":"n","skin_url":null,"access_token":"a","refresh_token":"r","xuid":"x","is_active":true)";
  for (std::string key :
       {"uuid", "username", "skin_url", "access_token", "refresh_token", "xuid", "is_active"}) {
    // The repeated value has a type its field accepts, which leaves the repetition as the only
    // thing wrong with the text.
    std::string repeat = key == "is_active" ? "true" : key == "skin_url" ? "null" : "\"v\"";
    expect_text_error<Account>("{" + base + ",\"" + key + "\":" + repeat + "}",
                               "duplicate field `" + key + "`");
  }
  // The first skin_url is null and the second a string: a null already counts as the key's one
  // appearance.
  expect_text_error<AccountOnDisk>(
      R"({"uuid":"u","username":"n","skin_url":null,"skin_url":"s","is_active":true})",
      "duplicate field `skin_url`");
}

TEST(Account, IsActiveMustBeABoolean) {
  expect_error<AccountOnDisk>(R"({"uuid":"u","username":"n","is_active":"true"})",
                              R"(invalid type: string "true", expected a boolean)");
  // Strings are as strict as booleans: the number 7 is not converted to text for uuid.
  expect_error<Account>(
      R"({"uuid":7,"username":"n","access_token":"a","refresh_token":"r","is_active":true})",
      "invalid type: integer `7`, expected a string");
}

TEST(Account, PositionalFormNeedsEveryElement) {
  // Five values are given, yet the message says 6. xuid, at index 5, has a default and may be
  // missing, so the first element that is really lacking is is_active at index 6. Six values
  // therefore give the same message.
  expect_error<Account>(R"(["u","n",null,"a","r"])",
                        "invalid length 6, expected struct Account with 7 elements");
  expect_error<Account>(R"(["u","n",null,"a","r","x"])",
                        "invalid length 6, expected struct Account with 7 elements");
  // No on-disk field before is_active is missing here, so the number is its index, 3.
  expect_error<AccountOnDisk>(R"(["u","n",null])",
                              "invalid length 3, expected struct AccountOnDisk with 4 elements");
  AccountOnDisk stored = read_ok<AccountOnDisk>(R"(["u","n",null,true])");
  EXPECT_EQ(stored, (AccountOnDisk{"u", "n", std::nullopt, true}));
}

TEST(Account, EmptyFileListReadsAsNoAccounts) {
  EXPECT_TRUE(read_ok<std::vector<AccountOnDisk>>("[]").empty());
  // A line break after the list is accepted and does not count as extra content.
  EXPECT_TRUE(read_ok<std::vector<Account>>("[]\n").empty());
}

}  // namespace
}  // namespace fenro
