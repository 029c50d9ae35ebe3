#pragma once
// A library entry of a version document: its Maven name, its downloadable
// files, the rules that say where it applies, and where its natives are.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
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
};

struct LibraryDownloads {
  std::optional<Artifact> artifact;
  // Further jars by classifier, among them the native ones.
  std::optional<std::map<std::string, Artifact>> classifiers;

  friend bool operator==(const LibraryDownloads&, const LibraryDownloads&) = default;
};

struct OsRule {
  std::optional<std::string> name;
  std::optional<std::string> arch;

  friend bool operator==(const OsRule&, const OsRule&) = default;
};

struct Rule {
  std::string action;
  std::optional<OsRule> os;

  friend bool operator==(const Rule&, const Rule&) = default;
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
};

template <>
struct json::Record<Artifact> {
  static constexpr std::string_view name = "Artifact";
  static constexpr auto fields =
      std::make_tuple(json::required("path", &Artifact::path), json::required("sha1", &Artifact::sha1),
                      json::required("size", &Artifact::size), json::required("url", &Artifact::url));
};

template <>
struct json::Record<LibraryDownloads> {
  static constexpr std::string_view name = "LibraryDownloads";
  static constexpr auto fields =
      std::make_tuple(json::optional("artifact", &LibraryDownloads::artifact),
                      json::optional("classifiers", &LibraryDownloads::classifiers));
};

template <>
struct json::Record<OsRule> {
  static constexpr std::string_view name = "OsRule";
  static constexpr auto fields =
      std::make_tuple(json::optional("name", &OsRule::name), json::optional("arch", &OsRule::arch));
};

template <>
struct json::Record<Rule> {
  static constexpr std::string_view name = "Rule";
  static constexpr auto fields =
      std::make_tuple(json::required("action", &Rule::action), json::optional("os", &Rule::os));
};

template <>
struct json::Record<Library> {
  static constexpr std::string_view name = "Library";
  static constexpr auto fields = std::make_tuple(
      json::required("name", &Library::name), json::optional("downloads", &Library::downloads),
      json::optional("rules", &Library::rules), json::optional("natives", &Library::natives),
      json::optional("url", &Library::url));
};

}  // namespace fenro
