#pragma once
// Holds one libcurl transfer to its TransferLimits: the connect limit, the
// stall limit, the minimum average rate, the stop flag and, for a document,
// the deadline of the whole request.  Both the HTTP client and the download
// engine attach one to each transfer they run.

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "src/platform/transfer_limits.h"

namespace fenro {

class TransferWatch {
 public:
  // With a `deadline`, the whole transfer must have ended that long after the watch was made.
  explicit TransferWatch(TransferLimits limits,
                         std::optional<std::chrono::milliseconds> deadline = std::nullopt);
  TransferWatch(const TransferWatch&) = delete;
  TransferWatch& operator=(const TransferWatch&) = delete;

  // Sets the connect limit and installs the progress check on the handle.  The
  // watch must outlive the transfer.  libcurl calls the check about once a
  // second while nothing moves, so a limit is noticed within about a second.
  void attach(CURL* handle);

  // Only the connect limit, for a caller that calls keep_going() itself.
  void set_connect_limit(CURL* handle) const;

  // Why the watch cut the transfer, empty when it did not:
  //   "operation timed out (no data received for {limit})"
  //   "operation too slow ({n} bytes in {window}, less than {min_rate} bytes/s)"
  //   "operation timed out (no whole answer within {deadline})"
  //   "cancelled: the launcher is shutting down"
  const std::string& reason() const { return reason_; }

  // The check itself, for callers that drive the clock: false (and a reason)
  // once the transfer must end.  `moved` counts every byte sent and received so far.
  bool keep_going(std::uint64_t moved, std::chrono::steady_clock::time_point now);

  const TransferLimits& limits() const { return limits_; }

 private:
  static int on_progress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow);

  TransferLimits limits_;
  std::optional<std::chrono::milliseconds> deadline_;
  std::chrono::steady_clock::time_point started_;
  std::string reason_;
  std::uint64_t moved_ = 0;
  std::chrono::steady_clock::time_point last_move_;
  std::chrono::steady_clock::time_point window_start_;
  std::uint64_t window_start_moved_ = 0;
};

// "60 s" for whole seconds, else "300 ms".
std::string duration_text(std::chrono::milliseconds duration);

}  // namespace fenro
