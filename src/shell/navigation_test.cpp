/*
 * Checks the address rules as tables of address and expected answer, one table for each function.
 * The rows lean on near misses: addresses that differ from an accepted one by a character or by
 * one missing part. Since the checks are pure functions, no window or web view is needed.
 */
#include "src/shell/navigation.h"

#include <gtest/gtest.h>

#include <string>

namespace fenro {
namespace {

// One row of a table. The loops use EXPECT rather than ASSERT, so a wrong row does not hide the
// ones after it, and they print the address because the line number alone would not tell the rows
// apart.
struct Case {
  std::string uri;
  bool expected;
};

// The refused rows that begin like the app's origin each continue the host part: ".evil.example"
// makes a longer host name, "@evil.example" turns "localhost" into user information, and ":8080"
// names a port. The "blob:" row holds the origin, but not at its start.
TEST(Navigation, OnlyTheAppsOwnOriginAndBlankFramesMayLoad) {
  const Case cases[] = {
      {"app://localhost/", true},
      {"app://localhost", true},
      {"app://localhost/accounts", true},
      {"app://localhost/?x=1", true},
      {"app://localhost#top", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"app://localhost.evil.example/", false},
      {"app://localhost@evil.example/", false},
      {"app://localhost:8080/", false},
      {"app://other/", false},
      {"https://example.com/", false},
      {"http://127.0.0.1:8080/", false},
      {"file:///home/user/skin.png", false},  // a dropped file
      {"data:text/html,<script>x</script>", false},
      {"blob:app://localhost/1234", false},
      {"javascript:alert(1)", false},
      {"about:config", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(navigation_allowed(c.uri), c.expected) << c.uri;
}

TEST(OpenPattern, FollowsTheShellPluginsAddressPattern) {
  const Case cases[] = {
      {"https://example.com", true},
      {"http://example.com/x?y", true},
      {"https://login.microsoftonline.com/device", true},
      {"mailto:someone@example.com", true},
      {"tel:12345", true},
      {"https://ab", true},
      {"https://a", false},  // a word character and at least one more character
      {"https://", false},
      {"https://-x.com", false},
      {"https://.example", false},
      {"https://a\nb", false},  // "." does not match a line end
      {"ftp://example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"HTTPS://example.com", false},
      {" https://example.com", false},
      {"mailto:", false},
      {"app://localhost/", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(address_matches_open_pattern(c.uri), c.expected) << c.uri;
}

TEST(NewWindow, OnlyCheckedWebAddressesGoToTheBrowser) {
  const Case cases[] = {
      {"https://updates.example.com/FenroClient-0.2.0.exe", true},
      {"http://example.com/", true},
      {"https://user@evil.example/", false},  // credentials in the address are refused
      {"mailto:a@b.c", false},
      {"tel:123", false},
      {"ftp://example.com/file", false},
      {"app://localhost/", false},
      {"about:blank", false},
      {"file:///tmp/x", false},
      {"https://a", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(new_window_goes_to_browser(c.uri), c.expected) << c.uri;
}

// The path and query are cut off, while a port and a bracketed IPv6 host stay as written. An empty
// result stands for a refusal, whether the cause is the scheme, an empty host, a forbidden
// character, user information or a missing "://".
TEST(HttpOrigin, IsSchemeHostAndPortOfPlainWebAddresses) {
  struct OriginCase {
    std::string url;
    std::string origin;
  } cases[] = {
      {"https://api.modrinth.com", "https://api.modrinth.com"},
      {"https://api.modrinth.com/v2/search?q=x", "https://api.modrinth.com"},
      {"http://127.0.0.1:41234/modrinth", "http://127.0.0.1:41234"},
      {"http://[::1]:80/", "http://[::1]:80"},
      {"ftp://example.com", ""},
      {"https://", ""},
      {"https://a b.com", ""},
      {"https://a;b.com", ""},
      {"https://x'y.com", ""},
      {"https://u@host", ""},
      {"example.com", ""},
  };
  for (const OriginCase& c : cases) EXPECT_EQ(http_origin_of(c.url), c.origin) << c.url;
}

}  // namespace
}  // namespace fenro
