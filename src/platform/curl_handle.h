#pragma once
// Owning wrappers of libcurl handles and the settings every transfer of the
// launcher shares, for the code that drives curl itself (the HTTP client and
// the download engine).

#include <curl/curl.h>

#include <memory>
#include <string>

namespace fenro {

struct CurlEasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlMultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;

// A fresh easy handle (after the process-wide set-up), or null when curl has no memory.
CurlEasy make_curl_easy();

class CurlHeaderList {
 public:
  CurlHeaderList() = default;
  ~CurlHeaderList() { curl_slist_free_all(list_); }
  CurlHeaderList(const CurlHeaderList&) = delete;
  CurlHeaderList& operator=(const CurlHeaderList&) = delete;

  void append(const std::string& line) {
    if (curl_slist* grown = curl_slist_append(list_, line.c_str())) list_ = grown;
  }
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// No signals, http and https only (redirects too), up to 10 redirects, any
// content encoding curl can decode.
void apply_common_options(CURL* curl);

// The cause of a failed transfer in words: "operation timed out" for a
// time-out, else curl's detailed message (from the error buffer) or its
// generic text for the code.
std::string curl_failure_cause(CURLcode code, const char* error_buffer);

}  // namespace fenro
