#pragma once
// The HTTP client: one request on a fresh libcurl handle, answered with the
// status, the body and the response headers.  Only http and https are spoken;
// redirects are followed; the usual proxy variables apply.  Every request runs
// under its TransferLimits (connect, stall and minimum-rate limits, the stop
// flag, the decoded body size, the deadline of a whole document).  Transport
// failures come back as texts, never as exceptions.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/json.h"
#include "model/result.h"
#include "src/platform/transfer_limits.h"

namespace fenro {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;  // http:// or https:// only
  HttpHeaders headers;
  std::string body;
  // Whole request; none = the limits below, whose document deadline also bounds a longer one.
  std::optional<std::chrono::milliseconds> timeout;
  TransferLimits limits;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  HttpHeaders headers;  // of the final response after redirects, in arrival order
};

// Makes sure libcurl's process-wide set-up has run; every entry point of the
// client calls it, so callers only need it before using curl themselves.
void ensure_curl_ready();

// Sends the request and waits for the whole answer.  Any status is a response;
// only transport failures are errors: "error sending request for url (<url>): <cause>",
// where a time-out reads "operation timed out", a cut by the limits (the
// document deadline included) reads as TransferWatch::reason() says, and a
// body past limits.max_document_bytes reads
// "response body exceeds the limit of {n} bytes".
Result<HttpResponse> http_send(const HttpRequest& request);

// The text of a transport failure for `url`, as http_send words it.
std::string transport_error_text(std::string_view url, std::string_view cause);

// True for the statuses 200 to 299.
inline bool is_success(long status) { return status >= 200 && status <= 299; }

// First value of the header `name` (compared without regard to case), if any.
std::optional<std::string> find_header(const HttpHeaders& headers, std::string_view name);

// Percent-encoding for a URL component: RFC 3986 unreserved characters stay, every other byte
// becomes %XX (upper-case hex).
std::string url_encode(std::string_view text);

// application/x-www-form-urlencoded: fields joined with '&', names and values encoded with
// space as '+' and only alphanumerics and "*-._" kept.
std::string form_body(const std::vector<std::pair<std::string, std::string>>& fields);

// A POST carrying a form body, with its Content-Type set.
HttpRequest form_post(std::string url, const std::vector<std::pair<std::string, std::string>>& fields);

// A POST carrying a JSON body, with Content-Type and Accept set to JSON.
HttpRequest json_post(std::string url, std::string json_body);

// The text every failed JSON decoding of a response body reports.
inline constexpr std::string_view kDecodeErrorText = "error decoding response body";

// Reads the body as a T.  The reader's own message is not passed on: whatever
// is wrong with the body, the error is "error decoding response body".
template <class T>
Result<T> decode_json(const HttpResponse& response) {
  Result<T> decoded = json::from_text<T>(response.body);
  if (!decoded.ok()) return err(std::string(kDecodeErrorText));
  return decoded;
}

}  // namespace fenro
