#pragma once
// The maker's update manifest, passed on to the page when it names a newer version.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "model/json.h"

namespace fenro {

struct UpdateInfo {
  std::string version;
  std::string download_url;
  std::optional<std::string> changelog;

  friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

template <>
struct json::Record<UpdateInfo> {
  static constexpr std::string_view name = "UpdateInfo";
  static constexpr auto fields = std::make_tuple(json::required("version", &UpdateInfo::version),
                                                 json::required("download_url", &UpdateInfo::download_url),
                                                 json::optional("changelog", &UpdateInfo::changelog));
};

}  // namespace fenro
