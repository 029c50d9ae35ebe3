#include "src/platform/utf8_sequence.h"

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

}  // namespace
}  // namespace fenro
