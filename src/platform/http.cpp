/*
 * Sends one HTTP request per call through libcurl's easy interface and turns the outcome into a
 * response or an error text. http_send sets up a fresh handle with the shared options, points the
 * callbacks at objects on its own stack, blocks in curl_easy_perform, and then either reads the
 * status or picks the most telling cause of the failure. The callbacks run inside that blocking
 * call, so the sink, the error buffer and the header list must outlive it. The rest prepares
 * requests: URL and form encoding share one encoder and differ only in the marks they keep and in
 * how they write a space.
 */
#include "src/platform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>

#include "src/platform/curl_handle.h"
#include "src/platform/transfer_watch.h"

namespace fenro {

void ensure_curl_ready() {
  // curl_global_init must run once before any thread touches curl; a
  // function-local static gives exactly that.  It is never cleaned up: a
  // detached task may still be inside curl while the process exits.
  static const bool ready = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)ready;
}

CurlEasy make_curl_easy() {
  ensure_curl_ready();
  return CurlEasy(curl_easy_init());
}

std::string transport_error_text(std::string_view url, std::string_view cause) {
  std::string text = "error sending request for url (";
  text += url;
  text += ')';
  if (!cause.empty()) {
    text += ": ";
    text += cause;
  }
  return text;
}

namespace {

bool iequals(std::string_view a, std::string_view b) {
  // The sizes must match first, since std::equal reads b as far as a reaches. The casts matter
  // because tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // curl passes each header line with its line ending, so CR and LF are cut from the back as well.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

struct BodySink {
  std::string* body;
  std::uint64_t limit;
  // Remembers why collect_body stopped, because curl itself reports only a failed write.
  bool too_large = false;
};

// The limit counts decoded bytes: curl hands the body over in small pieces
// after decompression, so a compressed bomb stops at the limit.
size_t collect_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t length = size * count;
  // Checked before appending, so the body never grows past the limit: with a limit of 10 and 8
  // bytes held, a piece of 2 fits and a piece of 3 is refused whole.
  if (sink->body->size() + length > sink->limit) {
    sink->too_large = true;
    return 0;  // makes curl abort the transfer
  }
  sink->body->append(data, length);
  return length;
}

size_t collect_header(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<HttpHeaders*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response begins (after a redirect or an interim answer): only the
    // final response's headers are kept.
    headers->clear();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    headers->emplace_back(std::string(trim(line.substr(0, colon))),
                          std::string(trim(line.substr(colon + 1))));
  }
  return size * count;
}

bool has_header(const HttpHeaders& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, name); });
}

}  // namespace

std::string curl_failure_cause(CURLcode code, const char* error_buffer) {
  // A time-out gets one fixed wording; otherwise curl's detailed message is preferred to the
  // generic text for the code.
  if (code == CURLE_OPERATION_TIMEDOUT) return "operation timed out";
  if (error_buffer != nullptr && error_buffer[0] != '\0') return error_buffer;
  return curl_easy_strerror(code);
}

void apply_common_options(CURL* curl) {
  // Keeps curl from using signals, which are process-wide and unsuitable when several threads run
  // transfers.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // With this option set curl decodes the body before collect_body sees it, which is what makes
  // the limit count decoded bytes.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
}

Result<HttpResponse> http_send(const HttpRequest& request) {
  CurlEasy curl = make_curl_easy();
  if (!curl) return err(transport_error_text(request.url, "failed to create a transfer handle"));

  HttpResponse response;
  char error_buffer[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  apply_common_options(h);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  BodySink sink{&response.body, request.limits.max_document_bytes};
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  // A document has its deadline besides the stall and rate limits; a request's own shorter
  // time-out stands instead.
  std::optional<std::chrono::milliseconds> deadline = request.limits.document_deadline;
  // A 200 ms time-out under a 1500 ms deadline drops the deadline and leaves the cut to curl; a 30
  // s time-out keeps both, and the deadline strikes first.
  if (request.timeout && *request.timeout <= *deadline) deadline.reset();
  TransferWatch watch(request.limits, deadline);
  watch.attach(h);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &response.headers);
  if (request.timeout) {
    // Zero or a negative value becomes 1 ms, because curl takes 0 to mean no time-out at all.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<std::int64_t>(1, request.timeout->count())));
  }

  // POST, PUT and PATCH count as having a body even when it is empty, so they announce a length of
  // 0.
  const bool has_body = !request.body.empty() || request.method == "POST" || request.method == "PUT" ||
                        request.method == "PATCH";
  if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET") {
    if (has_body) {
      // The explicit size lets a body contain zero bytes. curl does not copy the data, so
      // request.body must stay unchanged until the transfer ends.
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    }
    // POSTFIELDS alone would make the request a POST; this puts the asked method in the request
    // line instead.
    if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  CurlHeaderList header_list;
  for (const auto& [name, value] : request.headers) header_list.append(name + ": " + value);
  if (has_body) {
    // curl would otherwise announce a form body on its own and wait for
    // "100 Continue" before large bodies.
    if (!has_header(request.headers, "Content-Type")) header_list.append("Content-Type:");
    // A name with nothing after its colon tells curl to leave that header out.
    header_list.append("Expect:");
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());

  CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    std::string cause;
    // Cuts made by the callbacks reach this point only as a general curl code, so the recorded
    // reasons are asked before curl's own text.
    if (sink.too_large) {
      cause = "response body exceeds the limit of " + std::to_string(sink.limit) + " bytes";
    } else if (!watch.reason().empty()) {
      cause = watch.reason();
    } else {
      cause = curl_failure_cause(code, error_buffer);
    }
    return err(transport_error_text(request.url, cause));
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

std::optional<std::string> find_header(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void append_escaped(std::string& out, unsigned char c) {
  out += '%';
  // The high half of the byte comes first: 0x2F gives 2 and 15, hence "%2F". An unsigned byte
  // keeps both indexes within 0 to 15.
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

bool is_alnum(unsigned char c) {
  // Plain ASCII ranges do not depend on the locale, and bytes of 0x80 and above fall through to be
  // escaped.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Keeps letters, digits and the `kept` marks, writes a space as '+' when `plus_for_space`, and
// escapes every other byte as %XX.
std::string percent_encode(std::string_view text, std::string_view kept, bool plus_for_space) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (is_alnum(c) || kept.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else if (c == ' ' && plus_for_space) {
      out += '+';
    } else {
      append_escaped(out, c);
    }
  }
  return out;
}

// The form encoding of application/x-www-form-urlencoded bodies.
std::string form_encode(std::string_view text) { return percent_encode(text, "*-._", true); }

}  // namespace

std::string url_encode(std::string_view text) { return percent_encode(text, "-._~", false); }

std::string form_body(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    // Each field writes at least its '=', so out is empty only before the first one.
    if (!out.empty()) out += '&';
    out += form_encode(name);
    out += '=';
    out += form_encode(value);
  }
  return out;
}

HttpRequest form_post(std::string url, const std::vector<std::pair<std::string, std::string>>& fields) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  request.body = form_body(fields);
  return request;
}

HttpRequest json_post(std::string url, std::string json_body) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers.emplace_back("Content-Type", "application/json");
  request.headers.emplace_back("Accept", "application/json");
  request.body = std::move(json_body);
  return request;
}

}  // namespace fenro
