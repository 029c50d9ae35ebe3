#pragma once
// The launch's "launch:progress" reports: one stage, a line for the page and a
// value from 0 to 1 (the last one carries the game's process id).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/launch_progress.h"
#include "src/core/events.h"
#include "src/platform/log.h"

namespace fenro {

inline constexpr std::string_view kLaunchProgressEvent = "launch:progress";

// Sends the report; an event that reaches no page is lost, and the launch goes on.
// A delivery the shell reports as failed is logged as a warning under the
// general target ("Failed to emit launch progress: {}").
inline void emit_launch_progress(const EventSink& events, const LaunchProgress& progress) {
  Status sent = deliver_event(events, kLaunchProgressEvent, launch_progress_json(progress));
  if (!sent) logger("launch")->warn("Failed to emit launch progress: {}", sent.error());
}

inline void emit_launch_progress(const EventSink& events, std::string stage, std::string message,
                                 double value, std::optional<std::uint32_t> pid = std::nullopt) {
  emit_launch_progress(events, LaunchProgress{std::move(stage), std::move(message), value, pid});
}

// The "launch:progress" payloads the two download stages send after each
// finished file, for a DownloadProgress sink to emit:
//   stage "libraries", "Libraries: {done}/{total}", done / total * 0.2 + 0.3 (up to 0.5)
//   stage "assets",    "Assets: {done}/{total}",    done / total * 0.3 + 0.5 (up to 0.8)
LaunchProgress library_download_progress(std::size_t done, std::size_t total);
LaunchProgress asset_download_progress(std::size_t done, std::size_t total);

}  // namespace fenro
