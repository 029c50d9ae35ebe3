#include "src/minecraft/utf8_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/utf8.h"

namespace fenro {
namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(Utf8Text, LossyReplacesEachBrokenSequenceOnce) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain ascii", "plain ascii"},
      {"gr\xC3\xBC\xC3\x9F", "gr\xC3\xBC\xC3\x9F"},  // valid two-byte characters
      {"a\xFF"
       "b",
       "a" + kReplacement + "b"},  // stray byte
      {"\xE2\x82"
       "A",
       kReplacement + "A"},                                          // truncated three-byte sequence
      {"\xE2\x82", kReplacement},                                    // truncated at the end
      {"\xC0\xAF", kReplacement + kReplacement},                     // overlong form
      {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement},  // surrogate
      {"\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},  // above U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                                         // four-byte character
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(utf8_lossy(in), out);
    EXPECT_EQ(is_valid_utf8(in), in == out);
  }
}

TEST(Utf8Text, SplitsAtRunsOfUnicodeWhiteSpace) {
  EXPECT_THAT(split_unicode_whitespace("-Xmx8G   -Dx=1"), ElementsAre("-Xmx8G", "-Dx=1"));
  EXPECT_THAT(split_unicode_whitespace(" \t\n a\r\n\v\fb "), ElementsAre("a", "b"));
  // No-break space, ideographic space and the line separator split too.
  EXPECT_THAT(split_unicode_whitespace("a\xC2\xA0"
                                       "b\xE3\x80\x80"
                                       "c\xE2\x80\xA8"
                                       "d"),
              ElementsAre("a", "b", "c", "d"));
  // Quotes mean nothing: a quoted blank still splits.
  EXPECT_THAT(split_unicode_whitespace("\"a b\""), ElementsAre("\"a", "b\""));
  // A zero-width space is not white space; a broken byte stays in its piece.
  EXPECT_THAT(split_unicode_whitespace("a\xE2\x80\x8B"
                                       "b \xFF"),
              ElementsAre("a\xE2\x80\x8B"
                          "b",
                          "\xFF"));
  EXPECT_THAT(split_unicode_whitespace(""), IsEmpty());
  EXPECT_THAT(split_unicode_whitespace(" \xE2\x80\x83 "), IsEmpty());
}

}  // namespace
}  // namespace fenro
