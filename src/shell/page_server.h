#pragma once
// What the shell answers for a request of the page's origin: the embedded file, its content
// type, and the content security policy.  The policy admits scripts only from the page's own
// origin and by the five script hashes, the page's one inline style by its hash, the web font
// service, the avatar service and the Modrinth API from the configured endpoints, and images
// from data: and http(s).  "/index.html" is served with the two font hosts replaced by the
// configured ones when they differ.  Pure: tests call it with their own tables.

#include <optional>
#include <string>
#include <string_view>

#include "config/asset_table.h"
#include "src/platform/endpoints.h"

namespace fenro {

struct PageResponse {
  std::string bytes;
  std::string content_type;
  std::string content_security_policy;
  std::string_view key;  // the table key that answered
};

// The public font hosts the page document names.
inline constexpr std::string_view kDefaultFontsHost = "https://fonts.googleapis.com";
inline constexpr std::string_view kDefaultFontFilesHost = "https://fonts.gstatic.com";

// The text between the document's first "<style>" and "</style>", or "" when none.
std::string_view inline_style_of(std::string_view html);

// The page document with the default font hosts replaced by the configured ones.
std::string with_font_hosts(std::string html, const Endpoints& endpoints);

// The policy for the table's page (style hash from the served document).
std::string content_security_policy(const AssetTable& table, std::string_view inline_style,
                                    const Endpoints& endpoints);

// The response for a request path; nullopt when the table has nothing for it.
std::optional<PageResponse> page_response(const AssetTable& table, std::string_view request_path,
                                          const Endpoints& endpoints);

// The script that gives the page its outside addresses before any page script runs:
// window.__FENRO_ENDPOINTS__ = {"modrinth_api": ..., "avatar": ..., "fonts": ..., "font_files": ...}
std::string endpoints_script(const Endpoints& endpoints);

}  // namespace fenro
