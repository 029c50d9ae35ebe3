#pragma once
// The payload of the "launch:progress" event.

#include <cstdint>
#include <optional>
#include <string>

#include "model/json.h"

namespace fenro {

struct LaunchProgress {
  std::string stage;
  std::string message;
  // 0.0 to 1.0.
  double progress = 0.0;
  // Only the "running" stage carries the game's process id.
  std::optional<std::uint32_t> pid;

  friend bool operator==(const LaunchProgress&, const LaunchProgress&) = default;
};

// The payload as the page receives it: keys in ascending order ("message",
// "pid", "progress", "stage"), "pid" left out rather than null when absent.
inline json::Value launch_progress_value(const LaunchProgress& progress) {
  json::Object object;
  object.emplace("stage", progress.stage);
  object.emplace("message", progress.message);
  object.emplace("progress", progress.progress);
  if (progress.pid) object.emplace("pid", std::uint64_t{*progress.pid});
  return json::Value(std::move(object));
}

inline std::string launch_progress_json(const LaunchProgress& progress) {
  return json::to_compact(launch_progress_value(progress));
}

}  // namespace fenro
