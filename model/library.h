#pragma once
// A library entry of a version document: its Maven name, its downloadable
// files, the rules that say where it applies, and where its natives are.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"

namespace fenro {

struct Artifact {
  // Relative to the libraries folder.
  std::string path;
  std::string sha1;
  std::uint64_t size = 0;
  std::string url;

  friend bool operator==(const Artifact&, const Artifact&) = default;
  static constexpr auto json_record() {
    return json::record("Artifact", json::field("path", &Artifact::path),
                        json::field("sha1", &Artifact::sha1), json::field("size", &Artifact::size),
                        json::field("url", &Artifact::url));
  }
};

struct LibraryDownloads {
  std::optional<Artifact> artifact;
  // Further jars by classifier, among them the native ones.
  std::optional<std::map<std::string, Artifact>> classifiers;

  friend bool operator==(const LibraryDownloads&, const LibraryDownloads&) = default;
  static constexpr auto json_record() {
    return json::record("LibraryDownloads", json::field("artifact", &LibraryDownloads::artifact),
                        json::field("classifiers", &LibraryDownloads::classifiers));
  }
};

struct OsRule {
  std::optional<std::string> name;
  std::optional<std::string> arch;

  friend bool operator==(const OsRule&, const OsRule&) = default;
  static constexpr auto json_record() {
    return json::record("OsRule", json::field("name", &OsRule::name), json::field("arch", &OsRule::arch));
  }
};

struct Rule {
  std::string action;
  std::optional<OsRule> os;

  friend bool operator==(const Rule&, const Rule&) = default;
  static constexpr auto json_record() {
    return json::record("Rule", json::field("action", &Rule::action), json::field("os", &Rule::os));
  }
};

struct Library {
  // Maven coordinate, group:artifact:version.
  std::string name;
  std::optional<LibraryDownloads> downloads;
  std::optional<std::vector<Rule>> rules;
  // Operating-system name -> classifier of the jar with that system's natives.
  std::optional<std::map<std::string, std::string>> natives;
  // Maven repository base for a library without `downloads`.
  std::optional<std::string> url;

  friend bool operator==(const Library&, const Library&) = default;
  static constexpr auto json_record() {
    return json::record("Library", json::field("name", &Library::name),
                        json::field("downloads", &Library::downloads), json::field("rules", &Library::rules),
                        json::field("natives", &Library::natives), json::field("url", &Library::url));
  }
};

}  // namespace fenro
