/*
 * Runs serve_asset against small tables whose contents are compressed on the spot, and compares
 * the answering key, the bytes and the content type. Fixture supplies a table shared by the lookup
 * and content-type tests, while the failure, missing-page and large-file tests build their own.
 * The tables hold only views, so the strings behind them must stay alive and unmoved while a table
 * is in use.
 */
#include "config/asset_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/testing/config/asset_table_testing.h"

namespace fenro {
namespace {

using namespace std::string_literals;

const std::string page = "<!doctype html><div id=\"root\"></div>";
const std::string bundle = "import{t}from\"./core-AbC_12-x.js\";t();";
// The s suffix keeps the NUL bytes, where a plain C string would end at the first one. The first
// eight bytes are the signature the content sniffing looks for.
const std::string png = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;

// A table like the build's, plus entries that exercise the content-type rules.
struct Fixture {
  // Several entries pair a name with content that disagrees, to show which of the two decides the
  // type.
  std::vector<std::pair<std::string, std::string>> files = {
      {"/index.html", page},
      {"/assets/index-AbC_12-x.js", bundle},
      {"/assets/index-AbC_12-x.js.map", "{\"version\":3}"},
      {"/assets/index-Zz9_-Yy0.css", "body{}"},
      {"/favicon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"/docs/index.html", "docs page"},
      {"/about.html", "about page"},
      {"/manifest.json", "{}"},
      {"/LICENSE", "plain text"},
      {"/logo.png", png},
      {"/logo-as.svg", png},  // never sniffed
      {"/picture.js", png},   // sniffed before the extension
      {"/notes.txt", "text"},
  };
  std::vector<std::string> compressed;
  // These views point into files and compressed of the same object, so a copied Fixture would
  // still refer to the original's strings.
  std::vector<AssetEntry> entries;

  Fixture() {
    for (const auto& file : files) compressed.push_back(testing::brotli_compress(file.second));
    // A separate loop, run once compressed is complete: growing the vector moves its strings, and
    // views of short strings, which may be stored inside the string object, would then dangle.
    for (std::size_t i = 0; i < files.size(); ++i) entries.push_back({files[i].first, compressed[i]});
  }
  // The table refers to this fixture's entries and must not outlive it. The hash list is empty
  // because serve_asset does not read it.
  AssetTable table() const { return AssetTable{entries, {}}; }
};

// The request and the key differ whenever a suffix, decoding or the fallback comes into play.
struct LookupCase {
  std::string request;
  std::string key;  // expected answering key
};

TEST(ServeAsset, FindsTheFileByTheLookupOrderAndFallsBackToThePage) {
  Fixture fixture;
  const LookupCase cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index.html/", "/index.html"},
      {"index.html", "/index.html"},
      {"/accounts", "/index.html"},  // a client-side route
      {"/accounts/", "/index.html"},
      {"/assets/index-AbC_12-x.js", "/assets/index-AbC_12-x.js"},
      {"/assets/index-AbC_12-x.js/", "/assets/index-AbC_12-x.js"},  // one trailing "/" dropped
      {"/assets/index-AbC_12-x.js//", "/index.html"},               // only one
      {"/assets/missing-00000000.js", "/index.html"},               // a script that is not in the table
      {"/%2e%2e/%2e%2e/etc/passwd", "/index.html"},  // climbs nowhere: the table is all there is
      {"/../index.html", "/index.html"},
      {"/assets/index%2DAbC_12-x.js", "/assets/index-AbC_12-x.js"},  // percent-decoded
      {"/assets%2Findex-AbC_12-x.js", "/assets/index-AbC_12-x.js"},
      {"/%zz", "/index.html"},  // not an escape: kept as it is
      {"/index.html%", "/index.html"},
      {"/about", "/about.html"},      // + ".html"
      {"/docs", "/docs/index.html"},  // + "/index.html"
      {"/docs/", "/docs/index.html"},
      {"/about.html", "/about.html"},
  };
  for (const auto& c : cases) {
    auto served = serve_asset(fixture.table(), c.request);
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->key, c.key) << c.request;
    // Finds the original text for the expected key. Each key in the cases must be listed in the
    // fixture, since the search result is dereferenced unchecked.
    const auto& file = *std::find_if(fixture.files.begin(), fixture.files.end(),
                                     [&](const auto& f) { return f.first == c.key; });
    // Comparing the bytes as well shows that the key and the content come from the same entry.
    EXPECT_EQ(served->bytes, file.second) << c.request;
  }
}

TEST(ServeAsset, ContentTypeFromBinaryContentElseFromTheExtension) {
  Fixture fixture;
  const std::pair<std::string, std::string> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-AbC_12-x.js", "text/javascript"},
      {"/assets/index-AbC_12-x.js.map", "text/html"},
      {"/assets/index-Zz9_-Yy0.css", "text/css"},
      {"/favicon.svg", "image/svg+xml"},
      {"/manifest.json", "application/json"},
      {"/LICENSE", "application/octet-stream"},
      {"/logo.png", "image/png"},
      {"/logo-as.svg", "image/svg+xml"},
      {"/picture.js", "image/png"},
      {"/notes.txt", "text/html"},
      {"/accounts", "text/html"},  // the page answers with the page's type
  };
  for (const auto& [request, type] : cases) {
    auto served = serve_asset(fixture.table(), request);
    ASSERT_TRUE(served) << request;
    EXPECT_EQ(served->content_type, type) << request;
  }
}

TEST(ServeAsset, StoredBytesThatDoNotDecompressAreNotServed) {
  std::string good = testing::brotli_compress(bundle);
  // Half of a valid stream: the decoder runs out of input before the end.
  std::string truncated = good.substr(0, good.size() / 2);
  // A complete stream with extra bytes, which the decoder itself accepts; it is refused because
  // input is left over.
  std::string trailing = good + "garbage";
  std::string page_compressed = testing::brotli_compress(page);
  const std::string corrupt_inputs[] = {"not brotli at all", truncated, trailing, ""};
  for (const std::string& corrupt : corrupt_inputs) {
    const AssetEntry entries[] = {{"/index.html", page_compressed}, {"/assets/a.js", corrupt}};
    AssetTable table{entries, {}};
    // The key exists, so the empty answer comes from decompression and not from the lookup. The
    // size labels the case, since the content may be binary.
    EXPECT_FALSE(serve_asset(table, "/assets/a.js")) << corrupt.size();
    EXPECT_TRUE(serve_asset(table, "/"));  // the others are still served
  }
}

TEST(ServeAsset, ATableWithoutThePageAnswersNothingForUnknownPaths) {
  std::string script = testing::brotli_compress(bundle);
  const AssetEntry entries[] = {{"/assets/a.js", script}};
  AssetTable table{entries, {}};
  // "/" turns into "index.html", and none of the lookup steps finds such a key in this table.
  EXPECT_FALSE(serve_asset(table, "/"));
  EXPECT_FALSE(serve_asset(table, "/accounts"));
  ASSERT_TRUE(serve_asset(table, "/assets/a.js"));
}

TEST(ServeAsset, LargeFilesDecompressWhole) {
  std::string big;
  // At least 3 MiB is 48 times the decoder's 64 KiB buffer, so the output has to be collected over
  // many rounds. The numbered lines make a lost or repeated chunk show up.
  for (int i = 0; big.size() < 3 * 1024 * 1024; ++i) big += "line " + std::to_string(i) + "\n";
  std::string compressed = testing::brotli_compress(big);
  const AssetEntry entries[] = {{"/index.html", compressed}};
  // The temporary table may go after the call, because the entries and the compressed bytes are
  // locals that live on.
  auto served = serve_asset(AssetTable{entries, {}}, "/");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->bytes, big);
}

}  // namespace
}  // namespace fenro
