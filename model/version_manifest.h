#pragma once
// The version service's list of every published game version.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/json.h"

namespace fenro {

struct LatestVersions {
  std::string release;
  std::string snapshot;

  friend bool operator==(const LatestVersions&, const LatestVersions&) = default;
};

struct VersionEntry {
  std::string id;
  std::string type;
  // Where the version's own document is.
  std::string url;
  std::string time;
  std::string release_time;
  std::string sha1;
  std::optional<std::uint32_t> compliance_level;

  friend bool operator==(const VersionEntry&, const VersionEntry&) = default;
};

struct VersionManifest {
  LatestVersions latest;
  std::vector<VersionEntry> versions;

  friend bool operator==(const VersionManifest&, const VersionManifest&) = default;
};

template <>
struct json::Record<LatestVersions> {
  static constexpr std::string_view name = "LatestVersions";
  static constexpr auto fields = std::make_tuple(json::required("release", &LatestVersions::release),
                                                 json::required("snapshot", &LatestVersions::snapshot));
};

template <>
struct json::Record<VersionEntry> {
  static constexpr std::string_view name = "VersionEntry";
  static constexpr auto fields = std::make_tuple(
      json::required("id", &VersionEntry::id), json::required("type", &VersionEntry::type),
      json::required("url", &VersionEntry::url), json::required("time", &VersionEntry::time),
      json::required("releaseTime", &VersionEntry::release_time), json::required("sha1", &VersionEntry::sha1),
      json::optional("complianceLevel", &VersionEntry::compliance_level));
};

template <>
struct json::Record<VersionManifest> {
  static constexpr std::string_view name = "VersionManifest";
  static constexpr auto fields = std::make_tuple(json::required("latest", &VersionManifest::latest),
                                                 json::required("versions", &VersionManifest::versions));
};

}  // namespace fenro
