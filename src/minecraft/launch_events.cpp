#include "src/minecraft/launch_events.h"

#include <fmt/format.h>

#include <utility>

namespace fenro {

namespace {

// The arithmetic runs in this order in double precision, so that the page
// receives exactly the values the formula gives.
LaunchProgress stage_progress(std::string stage, std::string_view label, std::size_t done, std::size_t total,
                              double factor, double offset) {
  const double share = static_cast<double>(done) / static_cast<double>(total);
  return LaunchProgress{std::move(stage), fmt::format("{}: {}/{}", label, done, total),
                        share * factor + offset, std::nullopt};
}

}  // namespace

LaunchProgress library_download_progress(std::size_t done, std::size_t total) {
  return stage_progress("libraries", "Libraries", done, total, 0.2, 0.3);
}

LaunchProgress asset_download_progress(std::size_t done, std::size_t total) {
  return stage_progress("assets", "Assets", done, total, 0.3, 0.5);
}

}  // namespace fenro
