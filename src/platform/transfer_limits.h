#pragma once
// The bounds every transfer of the launcher runs under, so that no request
// waits for ever and no answer grows without bound.  Tests shorten them; a
// shared stop flag lets the back end end every running transfer when it shuts
// down.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

namespace fenro {

// A whole document (manifest, version or asset index, Fabric lists, sign-in and Modrinth answers)
// must have come within this time, however steadily it trickles in: one at just above the minimum
// rate would otherwise take until its size limit, about a day and a half.
inline constexpr std::chrono::seconds kDocumentDeadline{120};
// A file whose size no metadata announces (modpack files, Fabric libraries, Fabric API, mods added
// from Modrinth) stops here; the largest real ones are a few hundred MiB.  An announced size is a
// bound, never a licence: a file announced larger than this is refused before its transfer.
inline constexpr std::uint64_t kMaxUnannouncedDownloadBytes = 1ull << 30;
// Of an answer with an error status only this much is read, for its text; the rest is not waited for.
inline constexpr std::uint64_t kMaxErrorBodyBytes = 64 * 1024;
// What a transfer, or any work, that the stop flag ended answers.
inline constexpr std::string_view kShuttingDownText = "cancelled: the launcher is shutting down";

struct TransferLimits {
  // Name resolution, TCP and TLS set-up together.
  std::chrono::milliseconds connect{std::chrono::seconds(15)};
  // No byte moved in either direction for this long (waiting for the answer included).
  std::chrono::milliseconds stall{std::chrono::seconds(60)};
  // A body that trickles in (a byte now and then never trips the stall limit)
  // must bring at least `min_rate` bytes per second on average over each
  // `rate_window` (low enough for a slow link shared by many transfers).
  std::chrono::milliseconds rate_window{std::chrono::seconds(60)};
  std::uint64_t min_rate = 256;
  // Largest decoded body of a document (manifest, version or asset index,
  // Fabric lists, sign-in and Modrinth answers).  The largest real ones are
  // well under 2 MiB; a small compressed answer can inflate far beyond this.
  std::uint64_t max_document_bytes = 32ull * 1024 * 1024;
  // The whole of a document request, from the connect to the last byte.  Downloads of files have
  // no such deadline: a large file on a slow link may take long, as long as it keeps moving.
  std::chrono::milliseconds document_deadline{kDocumentDeadline};
  // Largest file a download brings to disk: one of unannounced size stops here, one announced
  // larger is refused before its transfer.
  std::uint64_t max_unannounced_download_bytes = kMaxUnannouncedDownloadBytes;
  // Set once when the back end shuts down; every transfer then ends at once.
  // Null: nothing stops the transfers.
  std::shared_ptr<std::atomic<bool>> stop;

  bool stopping() const { return stop && stop->load(std::memory_order_relaxed); }
};

}  // namespace fenro
