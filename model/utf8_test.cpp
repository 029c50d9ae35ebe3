#include "model/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace fenro {
namespace {

TEST(Utf8Sequence, LengthOfTheFirstWellFormedSequence) {
  struct Case {
    std::string text;
    std::size_t length;
  };
  const Case cases[] = {
      {"", 0},
      {"a", 1},
      {std::string(1, '\0'), 1},
      {"\xc3\xbc rest", 2},     // ü
      {"\xe2\x82\xac", 3},      // €
      {"\xf0\x9f\x8e\xae", 4},  // 🎮
      {"\xf4\x8f\xbf\xbf", 4},  // U+10FFFF
      {"\xc3", 0},              // cut short
      {"\xe2\x82", 0},          // cut short
      {"\x80", 0},              // a continuation byte alone
      {"\xc0\xaf", 0},          // overlong "/"
      {"\xe0\x80\xaf", 0},      // overlong "/"
      {"\xed\xa0\x80", 0},      // a surrogate
      {"\xf4\x90\x80\x80", 0},  // above U+10FFFF
      {"\xf5\x80\x80\x80", 0},  // no such lead byte
      {"\xe2\x28\xa1", 0},      // second byte no continuation
      {"\xf0\x9f\x8e\x28", 0},  // last byte no continuation
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_sequence_length(c.text), c.length) << ::testing::PrintToString(c.text);
  }
}

TEST(Utf8Sequence, CodePointAndTheBytesOneReplacementStandsFor) {
  struct Case {
    std::string text;
    Utf8Sequence expected;
  };
  const Case cases[] = {
      {"a", {1, U'a', 0}},
      {"\xc3\xbc", {2, U'\u00fc', 0}},
      {"\xe2\x82\xac", {3, U'\u20ac', 0}},
      {"\xf4\x8f\xbf\xbf", {4, U'\U0010ffff', 0}},
      {"\xf0\x9f\x8e", {0, 0, 3}},  // cut short after three bytes that could have been valid
      {"\xe2\x28\xa1", {0, 0, 1}},  // only the lead byte
      {"\xed\xa0\x80", {0, 0, 1}},  // a surrogate: its second byte is already out of range
      {"\xff", {0, 0, 1}},
  };
  for (const Case& c : cases) {
    const Utf8Sequence got = decode_utf8(c.text);
    EXPECT_EQ(got.length, c.expected.length) << ::testing::PrintToString(c.text);
    EXPECT_EQ(got.code_point, c.expected.code_point) << ::testing::PrintToString(c.text);
    EXPECT_EQ(got.ill_formed_length, c.expected.ill_formed_length) << ::testing::PrintToString(c.text);
  }
}

TEST(Utf8Text, FirstInvalidByteValidityAndLossyCopy) {
  struct Case {
    std::string text;
    std::size_t first_invalid;
    std::string lossy;
  };
  const std::size_t none = std::string_view::npos;
  const Case cases[] = {
      {"", none, ""},
      {"plain \xc3\xbc \xf0\x9f\x8e\xae", none, "plain \xc3\xbc \xf0\x9f\x8e\xae"},
      {"ab\x80!", 2, "ab\xef\xbf\xbd!"},
      {"ok\xf0\x9f\x8e", 2, "ok\xef\xbf\xbd"},      // one replacement for the cut-short sequence
      {"\xc0\xaf", 0, "\xef\xbf\xbd\xef\xbf\xbd"},  // overlong: two stray bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_invalid_utf8(c.text), c.first_invalid) << ::testing::PrintToString(c.text);
    EXPECT_EQ(is_valid_utf8(c.text), c.first_invalid == none) << ::testing::PrintToString(c.text);
    EXPECT_EQ(utf8_lossy(c.text), c.lossy) << ::testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace fenro
