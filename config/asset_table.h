#pragma once
// The web interface's build output, stored in the executable with each file
// Brotli-compressed, and the lookup that turns a request path of the page's
// origin into the file to answer.
//
// The table is static data: the program's table is generated from ui/dist when
// the program is built (cmake/FenroUi.cmake, config/embed_assets_main.cpp);
// tests build their own from literal data.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace fenro {

struct AssetEntry {
  std::string_view key;     // the file's path below the output folder: "/index.html", "/assets/core-X.js"
  std::string_view brotli;  // the file's bytes, Brotli-compressed
};

struct AssetTable {
  std::span<const AssetEntry> assets;
  // "'sha256-" + Base64(SHA-256 of the uncompressed script) + "'", for the core
  // API module, the dialog binding, the shell binding, the main bundle and the
  // window API module, in this order.
  std::span<const std::string_view> script_hashes;
};

// The program's table, defined in the source generated at build time; linked
// only into the program.
AssetTable embedded_asset_table();

struct ServedAsset {
  std::string bytes;  // uncompressed
  std::string content_type;
  std::string_view key;  // the table key that answered (differs from the request on a fallback)
};

// The file for a request path, looked up in this order, the first hit winning:
//   1. drop one trailing "/", then percent-decode ("%2e" -> "."; a "%" not
//      followed by two hex digits stays as it is);
//   2. an empty path means "index.html", otherwise the leading "/" is dropped;
//   3. "/" + path;  4. "/" + path + ".html";  5. "/" + path + "/index.html";
//   6. "/index.html".
// So every path that names no file (a client-side route, a missing script, a
// decoded "/../../etc/passwd") answers the page; nothing outside the table is
// ever read.  The content type comes from the content for a recognisable
// binary format (never tried for ".svg"), else from the key's extension:
// ".html" text/html, ".js" text/javascript, ".css" text/css, ".svg"
// image/svg+xml, ".json" application/json, none application/octet-stream,
// any other (".map" among them) text/html.
// nullopt when no step finds a key (a table without "/index.html") or the
// stored bytes do not decompress.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

}  // namespace fenro
