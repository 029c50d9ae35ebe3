#pragma once
// The maker's update manifest, passed on to the page when it names a newer version.

#include <optional>
#include <string>
#include <string_view>

#include "model/json.h"

namespace fenro {

struct UpdateInfo {
  std::string version;
  std::string download_url;
  std::optional<std::string> changelog;

  friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
  static constexpr auto json_record() {
    return json::record("UpdateInfo", json::field("version", &UpdateInfo::version),
                        json::field("download_url", &UpdateInfo::download_url),
                        json::field("changelog", &UpdateInfo::changelog));
  }
};

}  // namespace fenro
