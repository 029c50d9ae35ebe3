#include "src/auth/service_reply.h"

#include <fmt/format.h>

#include "src/platform/utf8_sequence.h"

namespace fenro {

namespace {

// Offset of the first byte that does not start or continue a well-formed UTF-8
// character (overlong forms, surrogates and values above U+10FFFF included),
// or npos.
std::size_t first_invalid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_sequence_length(text.substr(i));
    if (length == 0) return i;
    i += length;
  }
  return std::string_view::npos;
}

}  // namespace

Result<std::string> body_as_text(std::string body) {
  std::size_t bad = first_invalid_utf8(body);
  if (bad != std::string_view::npos) {
    return err(fmt::format("response body is not valid UTF-8 (invalid byte at offset {})", bad));
  }
  return body;
}

std::string join_url(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return fmt::format("{}{}", base, path);
}

}  // namespace fenro
