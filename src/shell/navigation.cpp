#include "src/shell/navigation.h"

namespace fenro {

namespace {

bool is_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "." of the pattern: anything but a line terminator (\n, \r, U+2028, U+2029).
bool starts_with_non_line_end(std::string_view rest) {
  if (rest.empty() || rest[0] == '\n' || rest[0] == '\r') return false;
  // In UTF-8 these two separators take three bytes each, so the whole sequence is compared, not
  // one char.
  return !(rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9"));
}

}  // namespace

bool is_app_address(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  std::string_view rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

bool navigation_allowed(std::string_view uri) {
  return is_app_address(uri) || uri == "about:blank" || uri == "about:srcdoc";
}

bool address_matches_open_pattern(std::string_view address) {
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (!address.starts_with(prefix)) continue;
    std::string_view rest = address.substr(prefix.size());
    return !rest.empty() && is_word(rest[0]) && starts_with_non_line_end(rest.substr(1));
  }
  return false;
}

bool new_window_goes_to_browser(std::string_view uri) {
  return (uri.starts_with("http://") || uri.starts_with("https://")) && address_matches_open_pattern(uri) &&
         !http_origin_of(uri).empty();
}

std::string http_origin_of(std::string_view url) {
  std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return "";
  std::string_view scheme = url.substr(0, scheme_end);
  if (scheme != "http" && scheme != "https") return "";
  std::size_t host_start = scheme_end + 3;
  std::size_t host_end = url.find_first_of("/?#", host_start);
  std::string_view authority =
      url.substr(host_start, host_end == std::string_view::npos ? url.npos : host_end - host_start);
  // An "@" would put user information before the real host, so such an address has no origin here.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return "";
  for (char c : authority) {
    // Where char is signed, bytes from 0x80 up are negative; the cast lets the range test refuse
    // them.
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f || c == ';' || c == ',' || c == '\'' || c == '"' || c == '\\') return "";
  }
  return std::string(url.substr(0, host_start)) + std::string(authority);
}

}  // namespace fenro
