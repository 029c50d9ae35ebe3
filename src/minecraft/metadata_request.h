#pragma once
// One GET of a service document and its decoding, with the two error texts of
// the caller: `fetch_error` when no answer comes, `parse_error` when the body
// is not the expected record (a body past the limits' document size fails as
// a transport error).  The status is deliberately not looked at: an error page
// simply fails to decode.

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "model/result.h"
#include "src/platform/http.h"

namespace fenro {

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
