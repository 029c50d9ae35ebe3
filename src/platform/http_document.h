#pragma once
// What the callers of the HTTP client share above a single request: the address of a service
// path, reading an answer's body as text, and fetching one service document and decoding it.

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "model/result.h"
#include "src/platform/http.h"

namespace fenro {

// "https://host/" + "/path" without a doubled slash.
std::string join_url(std::string_view base, std::string_view path);

// The body as UTF-8 text, or the reason it is not (the "read" failure of a request):
// "response body is not valid UTF-8 (invalid byte at offset {})".
Result<std::string> body_as_text(std::string body);

// One GET of a service document and its decoding, with the two error texts of the caller:
// `fetch_error` when no answer comes ("{fetch_error}: {transport error}"), `parse_error` when the
// body is not the expected record ("{parse_error}: {reader's text}"; a body past the limits'
// document size fails as a transport error).  The status is deliberately not looked at: an
// error page simply fails to decode.
template <class T>
Result<T> fetch_document(std::string url, const TransferLimits& limits, std::string_view fetch_error,
                         std::string_view parse_error) {
  HttpRequest request;
  request.url = std::move(url);
  request.limits = limits;
  auto response = http_send(request);
  if (!response) return err(fmt::format("{}: {}", fetch_error, response.error()));
  auto decoded = decode_json<T>(*response);
  if (!decoded) return err(fmt::format("{}: {}", parse_error, decoded.error()));
  return decoded;
}

}  // namespace fenro
