/*
 * Answers the start page's requests ahead of time on a worker thread. The worker makes the
 * response for "/" first, scans its bytes for more paths, publishes those paths as planned, then
 * stores each response under the mutex and signals. A caller in take sleeps on the same condition
 * variable until it is known whether its path is planned and, if so, until the response is there.
 */
#include "src/shell/prepared_pages.h"

#include <algorithm>
#include <utility>

namespace fenro {

std::vector<std::string> start_page_files(std::string_view html) {
  std::vector<std::string> files;
  std::size_t at = 0;
  while (at < html.size()) {
    std::size_t src = html.find(" src=\"", at);
    std::size_t href = html.find(" href=\"", at);
    std::size_t found = std::min(src, href);
    if (found == std::string_view::npos) break;
    // 6 and 7 are the lengths of the two patterns, so start is the value's first character. Their
    // leading space keeps data-src from matching.
    std::size_t start = found + (found == src ? 6 : 7);
    std::size_t end = html.find('"', start);
    if (end == std::string_view::npos) break;
    std::string_view value = html.substr(start, end - start);
    if (value.starts_with('/') && !value.starts_with("//") &&
        std::find(files.begin(), files.end(), value) == files.end()) {
      files.emplace_back(value);
    }
    at = end + 1;
  }
  return files;
}

PreparedPages::PreparedPages(AssetTable table, Endpoints endpoints)
    : table_(table), endpoints_(std::move(endpoints)), planned_{"/"} {
  worker_ = std::thread([this] { prepare(); });
}

PreparedPages::~PreparedPages() {
  if (worker_.joinable()) worker_.join();
}

void PreparedPages::prepare() {
  std::optional<PageResponse> document = page_response(table_, "/", endpoints_);
  std::vector<std::string> files;
  if (document) files = start_page_files(document->bytes);
  {
    // Flag and plan change under one lock, so a waiter that sees document_made_ also sees the full
    // list of files.
    std::lock_guard lock(mutex_);
    done_.emplace("/", std::move(document));
    document_made_ = true;
    planned_.insert(planned_.end(), files.begin(), files.end());
  }
  ready_.notify_all();
  for (const std::string& file : files) {
    std::optional<PageResponse> response = page_response(table_, file, endpoints_);
    {
      std::lock_guard lock(mutex_);
      done_.emplace(file, std::move(response));
    }
    ready_.notify_all();
  }
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  ready_.notify_all();
}

std::optional<std::optional<PageResponse>> PreparedPages::take(std::string_view request_path) {
  std::unique_lock lock(mutex_);
  auto planned = [&] { return std::find(planned_.begin(), planned_.end(), request_path) != planned_.end(); };
  // The files the document names are known once the document is made.
  ready_.wait(lock, [&] { return document_made_ || planned(); });
  if (!planned()) return std::nullopt;
  std::string key(request_path);
  ready_.wait(lock, [&] { return done_.count(key) || finished_; });
  auto found = done_.find(key);
  if (found == done_.end()) return std::nullopt;
  std::optional<PageResponse> response = std::move(found->second);
  done_.erase(found);
  // Without this a second take would still count the path as planned and wait for finished_ before
  // giving up.
  planned_.erase(std::find(planned_.begin(), planned_.end(), request_path));
  return response;
}

}  // namespace fenro
