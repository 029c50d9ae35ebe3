/*
 * Runs the page server against a small table built in memory, with one document and one script,
 * both Brotli-compressed. The tests follow a request through to its bytes, content type and
 * policy, first with the default endpoints and then with local ones. The policy is compared in
 * full for the defaults, so any change to its wording or order shows up there; the remaining tests
 * look for single directives or for text that must be missing.
 */
#include "src/shell/page_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/csp_hash.h"
#include "tests/testing/config/asset_table_testing.h"

namespace fenro {
namespace {

// Kept apart from the page so that the expected hash is taken from the same text that the page
// embeds.
const std::string kStyle = "html, body { background: transparent; overflow: hidden; }";
// Names the stylesheet host twice and the font file host once, so a replacement that stopped at
// the first match would be noticed.
const std::string kPage =
    "<!doctype html><head>"
    "<link rel=\"preconnect\" href=\"https://fonts.googleapis.com\" />"
    "<link rel=\"preconnect\" href=\"https://fonts.gstatic.com\" crossorigin />"
    "<link href=\"https://fonts.googleapis.com/css2?family=Inter\" rel=\"stylesheet\" />"
    "<style>" +
    kStyle + "</style></head><body><div id=\"root\"></div></body>";

// Members are initialised in the order they are declared, and `entries` reads `compressed`, so
// `compressed` has to stay first.
struct Table {
  std::vector<std::string> compressed = {testing::brotli_compress(kPage),
                                         testing::brotli_compress("console.log(1)")};
  std::vector<AssetEntry> entries = {{"/index.html", compressed[0]},
                                     {"/assets/index-AbCd1234.js", compressed[1]}};
  std::vector<std::string_view> hashes = {"'sha256-one'", "'sha256-two'", "'sha256-three'", "'sha256-four'",
                                          "'sha256-five'"};
  AssetTable table() const { return AssetTable{entries, hashes}; }
};

TEST(PageServer, TheDocumentCarriesThePolicyScriptsDoNot) {
  Table t;
  Endpoints endpoints;
  auto page = page_response(t.table(), "/", endpoints);
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->key, "/index.html");
  EXPECT_EQ(page->content_type, "text/html");
  // The default endpoints equal the hosts in the page, so replace_all returns at once and the
  // document comes back byte for byte.
  EXPECT_EQ(page->bytes, kPage) << "default hosts stay as they are";
  EXPECT_EQ(
      page->content_security_policy,
      "default-src 'self'; script-src 'self' 'sha256-one' 'sha256-two' 'sha256-three' 'sha256-four' "
      "'sha256-five'; style-src 'self' " +
          csp_sha256_source(kStyle) +
          " https://fonts.googleapis.com; font-src 'self' data: https://fonts.gstatic.com; img-src 'self' "
          "data: http: https:; connect-src 'self' https://api.modrinth.com https://crafatar.com "
          "https://fonts.googleapis.com https://fonts.gstatic.com; object-src 'none'; base-uri 'self'; "
          "form-action 'none'");

  auto script = page_response(t.table(), "/assets/index-AbCd1234.js", endpoints);
  ASSERT_TRUE(script.has_value());
  EXPECT_EQ(script->content_type, "text/javascript");
  EXPECT_EQ(script->bytes, "console.log(1)");
  // Only the document needs a policy, and an empty one makes the scheme handler leave the header
  // out.
  EXPECT_EQ(script->content_security_policy, "");

  // The table has no entry for "/accounts"; the page's document answers in its place.
  auto route = page_response(t.table(), "/accounts", endpoints);
  ASSERT_TRUE(route.has_value());
  EXPECT_EQ(route->key, "/index.html");
  EXPECT_FALSE(route->content_security_policy.empty()) << "a route answers the page with its policy";
}

TEST(PageServer, ConfiguredHostsReplaceTheDefaultsInTheDocumentAndThePolicy) {
  Table t;
  Endpoints endpoints;
  endpoints.fonts = "http://127.0.0.1:4100/fonts";
  endpoints.font_files = "http://127.0.0.1:4101";
  endpoints.modrinth_api = "http://127.0.0.1:4102/modrinth";
  endpoints.avatar = "http://127.0.0.1:4103";
  auto page = page_response(t.table(), "/index.html", endpoints);
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->bytes.find("googleapis"), std::string::npos);
  EXPECT_EQ(page->bytes.find("gstatic"), std::string::npos);
  EXPECT_NE(page->bytes.find("href=\"http://127.0.0.1:4100/css2?family=Inter\""), std::string::npos);
  EXPECT_NE(page->bytes.find("href=\"http://127.0.0.1:4101\" crossorigin"), std::string::npos);
  const std::string& policy = page->content_security_policy;
  EXPECT_NE(policy.find("style-src 'self' " + csp_sha256_source(kStyle) + " http://127.0.0.1:4100;"),
            std::string::npos)
      << policy;
  EXPECT_NE(policy.find("font-src 'self' data: http://127.0.0.1:4101;"), std::string::npos) << policy;
  // The order is that of the add_origin calls: Modrinth API, avatar, fonts, font files, hence
  // 4102, 4103, 4100, 4101.
  EXPECT_NE(
      policy.find("connect-src 'self' http://127.0.0.1:4102 http://127.0.0.1:4103 http://127.0.0.1:4100 "
                  "http://127.0.0.1:4101;"),
      std::string::npos)
      << policy;
}

TEST(PageServer, AnAddressThatCouldBendTheHeaderIsLeftOut) {
  Table t;
  Endpoints endpoints;
  // A semicolon ends a directive, so copying this value as it stands would start a second
  // script-src. No plain origin can be read from it, and the whole value is dropped, not just its
  // tail.
  endpoints.modrinth_api = "https://x.example; script-src *";
  endpoints.avatar = "javascript:alert(1)";
  std::string policy = content_security_policy(t.table(), kStyle, endpoints);
  EXPECT_EQ(policy.find("x.example"), std::string::npos) << policy;
  EXPECT_EQ(policy.find("javascript"), std::string::npos) << policy;
  EXPECT_EQ(policy.find("script-src *"), std::string::npos) << policy;
}

TEST(PageServer, InlineStyleAndHash) {
  EXPECT_EQ(inline_style_of(kPage), kStyle);
  EXPECT_EQ(inline_style_of("<p>no style</p>"), "");
  // The opening tag is found but no closing one, which must give an empty result and not the rest
  // of the text.
  EXPECT_EQ(inline_style_of("<style>unterminated"), "");
}

}  // namespace
}  // namespace fenro
