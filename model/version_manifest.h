/*
 * Maps the version list to nested value types and back: VersionManifest holds the latest names and
 * a vector of entries. Each json_record table ties JSON keys to members and sets the order in
 * which they are written. Keys outside the tables are skipped on reading and so are lost when the
 * manifest is written again.
 */
#pragma once
// The version service's list of every published game version.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"

namespace fenro {

struct LatestVersions {
  std::string release;
  std::string snapshot;

  friend bool operator==(const LatestVersions&, const LatestVersions&) = default;
  static constexpr auto json_record() {
    return json::record("LatestVersions", json::field("release", &LatestVersions::release),
                        json::field("snapshot", &LatestVersions::snapshot));
  }
};

struct VersionEntry {
  std::string id;
  std::string type;
  // Where the version's own document is.
  std::string url;
  // Both times stay text as received; nothing here parses or checks them.
  std::string time;
  std::string release_time;
  std::string sha1;
  // No value when the key is missing or null, which stays distinct from 0 and is written as null.
  std::optional<std::uint32_t> compliance_level;

  friend bool operator==(const VersionEntry&, const VersionEntry&) = default;
  static constexpr auto json_record() {
    return json::record(
        "VersionEntry", json::field("id", &VersionEntry::id), json::field("type", &VersionEntry::type),
        json::field("url", &VersionEntry::url), json::field("time", &VersionEntry::time),
        json::field("releaseTime", &VersionEntry::release_time), json::field("sha1", &VersionEntry::sha1),
        json::field("complianceLevel", &VersionEntry::compliance_level));
  }
};

struct VersionManifest {
  LatestVersions latest;
  // Keeps document order and repeated ids, so a search by id may meet more than one entry.
  std::vector<VersionEntry> versions;

  friend bool operator==(const VersionManifest&, const VersionManifest&) = default;
  static constexpr auto json_record() {
    return json::record("VersionManifest", json::field("latest", &VersionManifest::latest),
                        json::field("versions", &VersionManifest::versions));
  }
};

}  // namespace fenro
