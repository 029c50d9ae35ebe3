/*
 * Turns a request path into the bytes, content type and policy to send. page_response asks
 * serve_asset for the file; for the page document it first swaps in the configured font hosts,
 * then takes the inline style out of the result and builds the policy around its hash. That order
 * matters, since the hash has to match the document as served. endpoints_script stands apart and
 * gives the page the same configured addresses as script.
 */
#include "src/shell/page_server.h"

#include <openssl/evp.h>

#include <array>
#include <utility>
#include <vector>

#include "model/json.h"
#include "src/shell/navigation.h"

namespace fenro {

namespace {

// The search resumes after the inserted text, so a replacement that contains `from` is not matched
// again: "a" to "aa" turns "a" into "aa" and stops. An empty `from` would match at every position,
// hence the early return.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty() || from == to) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The configured address's origin, or nothing when it is no plain http(s) address.
void add_origin(std::string& sources, std::string_view url) {
  std::string origin = http_origin_of(url);
  if (origin.empty() || sources.find(" " + origin) != std::string::npos) return;
  sources += ' ';
  sources += origin;
}

}  // namespace

// The single quotes are part of the policy syntax. A SHA-256 digest of 32 bytes encodes to 44
// characters; `written` leaves out the terminating zero that EVP_EncodeBlock adds, for which the
// buffer has one extra byte.
std::string sha256_source(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> base64{};
  int written = EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), written) + "'";
}

// The result is a view into `html`, which must outlive it. The match is literal, so a style tag
// with attributes is not found.
std::string_view inline_style_of(std::string_view html) {
  constexpr std::string_view open = "<style>", close = "</style>";
  std::size_t start = html.find(open);
  if (start == std::string_view::npos) return {};
  start += open.size();
  std::size_t end = html.find(close, start);
  if (end == std::string_view::npos) return {};
  return html.substr(start, end - start);
}

std::string with_font_hosts(std::string html, const Endpoints& endpoints) {
  // Only plain origins replace the hosts: the page names them in attributes.
  std::string fonts = http_origin_of(endpoints.fonts);
  std::string font_files = http_origin_of(endpoints.font_files);
  if (!fonts.empty()) replace_all(html, kDefaultFontsHost, fonts);
  if (!font_files.empty()) replace_all(html, kDefaultFontFilesHost, font_files);
  return html;
}

std::string content_security_policy(const AssetTable& table, std::string_view inline_style,
                                    const Endpoints& endpoints) {
  std::string scripts = "'self'";
  for (std::string_view hash : table.script_hashes) {
    scripts += ' ';
    scripts += hash;
  }
  std::string styles = "'self'";
  // The hash covers the exact text between the tags; a single changed space would make the browser
  // refuse the style.
  if (!inline_style.empty()) styles += " " + sha256_source(inline_style);
  add_origin(styles, endpoints.fonts);
  std::string fonts = "'self' data:";
  add_origin(fonts, endpoints.font_files);
  std::string connect = "'self'";
  add_origin(connect, endpoints.modrinth_api);
  add_origin(connect, endpoints.avatar);
  add_origin(connect, endpoints.fonts);
  add_origin(connect, endpoints.font_files);
  return "default-src 'self'; script-src " + scripts + "; style-src " + styles + "; font-src " + fonts +
         "; img-src 'self' data: http: https:; connect-src " + connect +
         "; object-src 'none'; base-uri 'self'; form-action 'none'";
}

std::optional<PageResponse> page_response(const AssetTable& table, std::string_view request_path,
                                          const Endpoints& endpoints) {
  std::optional<ServedAsset> asset = serve_asset(table, request_path);
  if (!asset) return std::nullopt;
  PageResponse response;
  response.key = asset->key;
  response.content_type = std::move(asset->content_type);
  // The test is on the key that answered, not on the requested path, so a route such as
  // "/accounts" that falls back to the page gets the policy too.
  if (response.key == "/index.html") {
    response.bytes = with_font_hosts(std::move(asset->bytes), endpoints);
    response.content_security_policy =
        content_security_policy(table, inline_style_of(response.bytes), endpoints);
  } else {
    response.bytes = std::move(asset->bytes);
  }
  return response;
}

// JSON text serves directly as a script expression here. Freezing the object and making the
// property neither writable nor configurable keeps later scripts from changing the addresses.
std::string endpoints_script(const Endpoints& endpoints) {
  json::Object values{{"modrinth_api", endpoints.modrinth_api},
                      {"avatar", endpoints.avatar},
                      {"fonts", endpoints.fonts},
                      {"font_files", endpoints.font_files}};
  return "Object.defineProperty(window, \"__FENRO_ENDPOINTS__\", {value: Object.freeze(" +
         json::to_compact(json::Value(std::move(values))) + "), writable: false, configurable: false});";
}

}  // namespace fenro
