/*
 * Checks the scan for a document's own paths, then the hand-over from the worker thread, using a
 * small brotli-compressed asset table built in memory. The expected responses come from calling
 * page_response directly with the same table, so prepared and direct answers are compared field by
 * field. No test sleeps or synchronises by hand, because take itself waits for the worker.
 */
#include "src/shell/prepared_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/testing/config/asset_table_testing.h"

namespace fenro {
namespace {

TEST(StartPageFiles, ThePathsOnThePagesOwnOriginInDocumentOrder) {
  struct Case {
    const char* name;
    std::string html;
    std::vector<std::string> files;
  };
  // In the fourth case the first src= and href= have no quote after them and so never match, while
  // the last value has no closing quote, which ends the scan with nothing added. In the fifth, src
  // follows a hyphen and not a space.
  const Case cases[] = {
      {"script, preload, style sheet and icon",
       "<link rel=\"icon\" href=\"/favicon.svg\" /><script type=\"module\" crossorigin "
       "src=\"/assets/index-A1.js\"></script><link rel=\"modulepreload\" crossorigin "
       "href=\"/assets/core-B2.js\"><link rel=\"stylesheet\" crossorigin href=\"/assets/index-C3.css\">",
       {"/favicon.svg", "/assets/index-A1.js", "/assets/core-B2.js", "/assets/index-C3.css"}},
      {"outside addresses and relative names are not the page's files",
       "<link rel=\"preconnect\" href=\"https://fonts.googleapis.com\" /><link "
       "href=\"https://fonts.googleapis.com/css2?family=Inter\" rel=\"stylesheet\" /><script "
       "src=\"//cdn.example/x.js\"></script><img src=\"logo.png\"><script src=\"/assets/a.js\"></script>",
       {"/assets/a.js"}},
      {"a file named twice is prepared once",
       "<script src=\"/a.js\"></script><link href=\"/a.js\">",
       {"/a.js"}},
      {"no attributes, and an unclosed value at the end", "<p>src= href=</p><script src=\"/a.js", {}},
      {"data-src is another attribute", "<img data-src=\"/lazy.png\">", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(start_page_files(c.html), c.files) << c.name;
}

// Member order matters here: compressed is built from page and entries from compressed, and
// members are initialised in the order they are declared.
struct Table {
  std::string page =
      "<!doctype html><script type=\"module\" src=\"/assets/index-A1.js\"></script>"
      "<link rel=\"stylesheet\" href=\"/assets/index-C3.css\"><link href=\"/assets/missing.css\">";
  std::vector<std::string> compressed = {
      testing::brotli_compress(page), testing::brotli_compress("console.log(1)"),
      testing::brotli_compress("body{}"), testing::brotli_compress("unused()")};
  std::vector<AssetEntry> entries = {{"/index.html", compressed[0]},
                                     {"/assets/index-A1.js", compressed[1]},
                                     {"/assets/index-C3.css", compressed[2]},
                                     {"/assets/other.js", compressed[3]}};
  std::vector<std::string_view> hashes = {"'sha256-1'", "'sha256-2'", "'sha256-3'", "'sha256-4'",
                                          "'sha256-5'"};
  AssetTable table() const { return AssetTable{entries, hashes}; }
};

TEST(PreparedPages, HandsOutWhatTheServerWouldAnswerOncePerPath) {
  // Declared before prepared and so destroyed after it: the destructor of PreparedPages joins the
  // worker while the table's bytes still exist.
  Table t;
  Endpoints endpoints;
  PreparedPages prepared(t.table(), endpoints);
  // The style sheet is asked for first although the worker makes it after the document and the
  // script, so take has to cope with a path it may not know of yet.
  for (std::string_view path : {"/assets/index-C3.css", "/", "/assets/index-A1.js"}) {
    auto taken = prepared.take(path);
    ASSERT_TRUE(taken.has_value()) << path;
    auto direct = page_response(t.table(), path, endpoints);
    ASSERT_TRUE(taken->has_value() && direct.has_value()) << path;
    EXPECT_EQ((*taken)->bytes, direct->bytes) << path;
    EXPECT_EQ((*taken)->content_type, direct->content_type) << path;
    EXPECT_EQ((*taken)->content_security_policy, direct->content_security_policy) << path;
    EXPECT_EQ((*taken)->key, direct->key) << path;
    EXPECT_FALSE(prepared.take(path).has_value()) << path << ": handed out twice";
  }
  // Named by the document but not in the table: answered as the server answers an unknown
  // path (with the document).
  auto missing = prepared.take("/assets/missing.css");
  ASSERT_TRUE(missing.has_value() && missing->has_value());
  EXPECT_EQ((*missing)->key, "/index.html");
  // Not named by the document: left to the caller.
  EXPECT_FALSE(prepared.take("/assets/other.js").has_value());
  EXPECT_FALSE(prepared.take("/index.html").has_value());
}

TEST(PreparedPages, ADocumentThatCannotBeServedPreparesNothingElse) {
  std::string corrupt = "not brotli";
  std::vector<AssetEntry> entries = {{"/index.html", corrupt}};
  // The document yields no response, so no bytes are scanned and "/" stays the only planned path.
  // take("/") gives a filled outer optional with an empty inner one; the script's path gives an
  // empty outer one.
  PreparedPages prepared(AssetTable{entries, {}}, Endpoints{});
  auto document = prepared.take("/");
  ASSERT_TRUE(document.has_value());
  EXPECT_FALSE(document->has_value());
  EXPECT_FALSE(prepared.take("/assets/index-A1.js").has_value());
}

}  // namespace
}  // namespace fenro
