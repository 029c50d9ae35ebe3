/*
 * Joins service addresses and lets a response body pass as text only after a UTF-8 check.
 */
#include "src/platform/http_document.h"

#include "model/utf8.h"

namespace fenro {

std::string join_url(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return fmt::format("{}{}", base, path);
}

Result<std::string> body_as_text(std::string body) {
  const std::size_t bad = first_invalid_utf8(body);
  // npos means no bad byte was found, and the body is returned unchanged.
  if (bad != std::string_view::npos) {
    return err(fmt::format("response body is not valid UTF-8 (invalid byte at offset {})", bad));
  }
  return body;
}

}  // namespace fenro
