/*
 * Checks the texts between page and shell in both directions: parse_page_call turning a text into
 * a PageCall, and the reply and event builders turning values back into text. The functions share
 * no state, so each case is a plain input and its expected result. Refusals are mostly compared as
 * exact text, including the JSON reader's own message and column, so a reworded reader error fails
 * here too.
 */
#include "src/shell/bridge_message.h"

#include <gtest/gtest.h>

#include <string>

namespace fenro {
namespace {

TEST(PageCallText, ReadsIdNameAndArguments) {
  PageCall call = parse_page_call(R"({"id":7,"cmd":"get_settings","args":{"a":[1,2]}})");
  EXPECT_EQ(call.error, "");
  EXPECT_EQ(call.id, json::Value(7));
  EXPECT_EQ(call.cmd, "get_settings");
  EXPECT_EQ(call.args, json::Value(json::Object{{"a", json::Array{1, 2}}}));

  // Without "args" the field keeps the empty object that PageCall starts with, and a null takes
  // the same path on the line below.
  PageCall bare = parse_page_call(R"({"id":-3,"cmd":"x"})");
  EXPECT_EQ(bare.error, "");
  EXPECT_EQ(bare.id, json::Value(-3));
  EXPECT_EQ(bare.args, json::Value(json::Object{})) << "missing arguments are an empty object";
  EXPECT_EQ(parse_page_call(R"({"id":1,"cmd":"x","args":null})").args, json::Value(json::Object{}));
}

// One refused text with the exact error and the id it should carry; a null `id` means the refusal
// cannot be tied to a numbered call.
struct BadCase {
  std::string text;
  std::string error;
  json::Value id;
};

TEST(PageCallText, RefusesMalformedCallsWithAClearTextAndTheIdWhenKnown) {
  const BadCase cases[] = {
      {"not json", "call refused: not JSON: expected ident at line 1 column 2", nullptr},
      {"", "call refused: not JSON: EOF while parsing a value at line 1 column 0", nullptr},
      {"[1,2]", "call refused: not a JSON object", nullptr},
      {R"({"id":4})", "call refused: \"cmd\" is not a text", 4},
      {R"({"id":4,"cmd":12})", "call refused: \"cmd\" is not a text", 4},
      {R"({"id":"x","cmd":"a","args":[1]})",
       "invalid args for command a: the arguments must be a JSON object", nullptr},
      {R"({"id":5,"cmd":"get_settings","args":"text"})",
       "invalid args for command get_settings: the arguments must be a JSON object", 5},
      // Text the reader refuses still answers the id it begins with, as the page writes it (a lone
      // surrogate is valid to the page's JSON, not to ours).
      {R"({"id":9,"cmd":"save_instance_resources","args":{"title":"\ud83d"}})",
       "call refused: not JSON: unexpected end of hex escape at line 1 column 64", 9},
      {R"({"id":10,"cmd":"x","args":{)",
       "call refused: not JSON: EOF while parsing an object at line 1 column 27", 10},
      {R"({"cmd":"x","id":11,"args":{)",
       "call refused: not JSON: EOF while parsing an object at line 1 column 27", nullptr},
  };
  // The text is streamed into both checks, since a failure inside a loop would otherwise not tell
  // which case it was.
  for (const BadCase& c : cases) {
    PageCall call = parse_page_call(c.text);
    EXPECT_EQ(call.error, c.error) << c.text;
    EXPECT_EQ(call.id, c.id) << c.text;
  }
}

TEST(PageCallText, RefusesATenMegabyteCallUnread) {
  std::string big =
      R"({"id":1,"cmd":"get_settings","args":{"x":")" + std::string(10 * 1024 * 1024, 'a') + "\"}}";
  // The filler alone is 10485760 bytes against a limit of 8388608, so the size check returns
  // before the JSON reader runs.
  PageCall call = parse_page_call(big);
  EXPECT_EQ(call.error,
            "call refused: " + std::to_string(big.size()) + " bytes is more than the limit of 8388608");
  EXPECT_EQ(call.id, json::Value(1)) << "the leading id is read so the refusal reaches the caller";
  // This text begins with "cmd", so the prefix {"id": does not match and the id 2 further in is
  // left alone.
  EXPECT_TRUE(
      parse_page_call(R"({"cmd":"x","id":2,"args":")" + std::string(kMaxCallBytes, 'a') + "\"}").id.is_null())
      << "an id that does not lead the text is not looked for";
  EXPECT_EQ(parse_page_call(R"({"id":-12,"cmd":"x","args":")" + std::string(kMaxCallBytes, 'a') + "\"}").id,
            json::Value(-12));
  // Just below the limit is read.
  std::string fits = R"({"id":1,"cmd":"x","args":{"x":")" + std::string(kMaxCallBytes - 40, 'a') + "\"}}";
  // The wrapper around the filler is 34 bytes, so the text is 8388608 - 40 + 34 = 8388602 bytes,
  // six under the limit.
  ASSERT_LE(fits.size(), kMaxCallBytes);
  EXPECT_EQ(parse_page_call(fits).error, "");
}

TEST(ReplyText, IsTheTransportsJson) {
  EXPECT_EQ(reply_ok_detail(json::Value(3), R"({"a":1})"), R"({"id":3,"ok":true,"value":{"a":1}})");
  // An empty value text has to become null, or the reply would end in "value":} and not be JSON.
  EXPECT_EQ(reply_ok_detail(json::Value(3), ""), R"({"id":3,"ok":true,"value":null})");
  EXPECT_EQ(reply_error_detail(nullptr, "Command \"x\" not found\n"),
            R"({"id":null,"ok":false,"error":"Command \"x\" not found\n"})");
  EXPECT_EQ(event_detail("launch:progress", 9, R"({"stage":"auth"})"),
            R"({"event":"launch:progress","id":9,"payload":{"stage":"auth"}})");
  // Only the round trip is checked here: whichever way the writer escapes these characters,
  // reading the reply must give the same text back.
  auto parsed = json::parse(reply_error_detail(json::Value(-1), "</script>\u2028"));
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->find("error")->as_string(), "</script>\u2028");
}

}  // namespace
}  // namespace fenro
