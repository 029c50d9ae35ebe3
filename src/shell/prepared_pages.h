#pragma once
// The start page's responses made ahead, on a thread of their own, while WebKit is still
// starting its web process: the document ("/") first, then the page's own files the document
// names (its script, module preloads and style sheet).  Decompressing them otherwise falls on
// the main thread between the page's first requests.  Each prepared response is handed out
// once; a path that was not prepared (or was handed out already) is the caller's to answer.

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/asset_table.h"
#include "src/platform/endpoints.h"
#include "src/shell/page_server.h"

namespace fenro {

// The paths on the page's own origin that a document names in src="..." and href="..."
// attributes ("/assets/index-x.js"), in document order, without repeats; outside addresses
// ("https://...", "//host/...") and relative names are left out.
std::vector<std::string> start_page_files(std::string_view html);

class PreparedPages {
 public:
  // Starts preparing at once.  The table's bytes must outlive this object.
  PreparedPages(AssetTable table, Endpoints endpoints);
  ~PreparedPages();  // waits for the preparing thread
  PreparedPages(const PreparedPages&) = delete;
  PreparedPages& operator=(const PreparedPages&) = delete;

  // The response for a request path when it is (being) prepared, waiting for it if need be:
  // the outer optional is empty when the path is not prepared here, the inner one as
  // page_response answers (empty when the table has nothing for the path).
  std::optional<std::optional<PageResponse>> take(std::string_view request_path);

 private:
  void prepare();

  AssetTable table_;
  Endpoints endpoints_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::string> planned_;                         // guarded by mutex_
  std::map<std::string, std::optional<PageResponse>> done_;  // guarded by mutex_
  bool document_made_ = false;                               // guarded by mutex_
  bool finished_ = false;                                    // guarded by mutex_
  std::thread worker_;
};

}  // namespace fenro
