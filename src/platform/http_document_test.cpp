/*
 * Covers join_url with a table of bases and paths, and body_as_text with one valid and one broken
 * string.
 */
#include "src/platform/http_document.h"

#include <gtest/gtest.h>

#include <string>

namespace fenro {
namespace {

TEST(JoinUrl, OneSlashBetweenBaseAndPath) {
  struct Case {
    std::string base, path, url;
  };
  const Case cases[] = {
      {"https://host", "/path", "https://host/path"},
      {"https://host/", "/path", "https://host/path"},
      {"https://host///", "/a/b", "https://host/a/b"},
      {"http://127.0.0.1:8080/prefix/", "/v2/x", "http://127.0.0.1:8080/prefix/v2/x"},
      {"", "/path", "/path"},
  };
  for (const Case& c : cases) EXPECT_EQ(join_url(c.base, c.path), c.url) << c.base << " + " << c.path;
}

TEST(BodyAsText, KeepsTextAndNamesTheFirstBadByte) {
  // The literal is split before "e" because a hex escape would take that letter as a further
  // digit.
  auto text = body_as_text(
      "{\"name\":\"Gr\xc3\xbc\xc3\x9f"
      "e\"}");
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text,
            "{\"name\":\"Gr\xc3\xbc\xc3\x9f"
            "e\"}");

  // 0xC3 opens a two-byte sequence that "(" cannot continue, so the reported offset is that of
  // 0xC3, 2.
  auto bad = body_as_text(std::string("ok\xc3(", 4));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "response body is not valid UTF-8 (invalid byte at offset 2)");
}

}  // namespace
}  // namespace fenro
