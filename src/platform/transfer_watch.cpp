/*
 * Ends a libcurl transfer that is stopped, overdue, stalled or too slow. attach hooks the watch
 * into a handle, libcurl then calls on_progress during the transfer, and keep_going judges the
 * byte count against the limits. The first limit broken leaves its text in reason_, and from then
 * on the answer stays no.
 */
#include "src/platform/transfer_watch.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace fenro {

using Clock = std::chrono::steady_clock;

// Whole seconds read as such: 60000 gives "60 s", while 1500 stays "1500 ms".
std::string duration_text(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) return fmt::format("{} s", duration.count() / 1000);
  return fmt::format("{} ms", duration.count());
}

TransferWatch::TransferWatch(TransferLimits limits, std::optional<std::chrono::milliseconds> deadline)
    : limits_(std::move(limits)),
      deadline_(deadline),
      started_(Clock::now()),
      last_move_(started_),
      window_start_(started_) {}

void TransferWatch::set_connect_limit(CURL* handle) const {
  // At least 1, because libcurl takes 0 as a request for its own default timeout.
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::max<std::int64_t>(1, limits_.connect.count())));
}

void TransferWatch::attach(CURL* handle) {
  // Time spent between construction and this call must not count as a stall or a slow window.
  // started_ is left alone, so the overall deadline still runs from construction.
  last_move_ = window_start_ = Clock::now();
  set_connect_limit(handle);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &TransferWatch::on_progress);
  // libcurl keeps this raw pointer, so the watch must stay alive and in place while the transfer
  // runs.
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
}

bool TransferWatch::keep_going(std::uint64_t moved, Clock::time_point now) {
  if (!reason_.empty()) return false;
  if (limits_.stopping()) {
    reason_ = std::string(kShuttingDownText);
    return false;
  }
  if (deadline_ && now - started_ > *deadline_) {
    reason_ = fmt::format("operation timed out (no whole answer within {})", duration_text(*deadline_));
    return false;
  }
  if (moved != moved_) {
    moved_ = moved;
    last_move_ = now;
  } else if (now - last_move_ > limits_.stall) {
    reason_ = fmt::format("operation timed out (no data received for {})", duration_text(limits_.stall));
    return false;
  }
  // Whole windows, one after another: each must bring its share.
  if (limits_.rate_window.count() > 0 && now - window_start_ >= limits_.rate_window) {
    const std::uint64_t in_window = moved - window_start_moved_;
    const auto window_ms = static_cast<std::uint64_t>(limits_.rate_window.count());
    // Multiplied out to avoid rounding in a division: at 256 bytes/s over 60000 ms the bound is
    // 15360000, so 15360 bytes pass and 15359 do not.
    if (in_window * 1000 < limits_.min_rate * window_ms) {
      reason_ = fmt::format("operation too slow ({} bytes in {}, less than {} bytes/s)", in_window,
                            duration_text(limits_.rate_window), limits_.min_rate);
      return false;
    }
    window_start_ = now;
    window_start_moved_ = moved;
  }
  return true;
}

int TransferWatch::on_progress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* watch = static_cast<TransferWatch*>(self);
  // Both directions count, so a long upload is not taken for a stall while no answer has come yet.
  const auto moved =
      static_cast<std::uint64_t>(std::max<curl_off_t>(0, dlnow) + std::max<curl_off_t>(0, ulnow));
  // Any value but 0 makes libcurl abort the transfer.
  return watch->keep_going(moved, Clock::now()) ? 0 : 1;
}

}  // namespace fenro
