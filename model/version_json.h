/*
 * Maps a version document to nested value types and back through the json_record tables, which tie
 * each JSON key to a member. VersionJson is the root and holds the other records by value. The
 * order in a table is the order in which keys are written, and its length is the element count an
 * array in place of the object is checked against. Members that are std::optional may be missing
 * or null, while the others must be present. The defaulted comparisons cover new members by
 * themselves, but the tables do not.
 */
#pragma once
// A game version's own document: main class, libraries, the client download,
// the argument templates, the asset index and the Java it asks for.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/asset_index.h"
#include "model/json.h"
#include "model/library.h"

namespace fenro {

struct DownloadInfo {
  std::string sha1;
  std::uint64_t size = 0;
  std::string url;

  friend bool operator==(const DownloadInfo&, const DownloadInfo&) = default;
  static constexpr auto json_record() {
    return json::record("DownloadInfo", json::field("sha1", &DownloadInfo::sha1),
                        json::field("size", &DownloadInfo::size), json::field("url", &DownloadInfo::url));
  }
};

struct Downloads {
  DownloadInfo client;
  std::optional<DownloadInfo> server;

  friend bool operator==(const Downloads&, const Downloads&) = default;
  static constexpr auto json_record() {
    return json::record("Downloads", json::field("client", &Downloads::client),
                        json::field("server", &Downloads::server));
  }
};

// The templates stay unparsed: a text, or an object with "rules" and "value".
struct Arguments {
  // Three states: no value for a missing or null key, an empty vector for [], or the items in
  // document order.
  std::optional<std::vector<json::Value>> game;
  std::optional<std::vector<json::Value>> jvm;

  friend bool operator==(const Arguments&, const Arguments&) = default;
  static constexpr auto json_record() {
    return json::record("Arguments", json::field("game", &Arguments::game),
                        json::field("jvm", &Arguments::jvm));
  }
};

struct JavaVersionReq {
  std::string component;
  // Read as an unsigned 32-bit integer: 4294967295 fits, while 4294967296, -1 and 17.0 are
  // rejected.
  std::uint32_t major_version = 0;

  friend bool operator==(const JavaVersionReq&, const JavaVersionReq&) = default;
  static constexpr auto json_record() {
    return json::record("JavaVersionReq", json::field("component", &JavaVersionReq::component),
                        json::field("majorVersion", &JavaVersionReq::major_version));
  }
};

struct VersionJson {
  std::string id;
  std::string type;
  std::string main_class;
  std::vector<Library> libraries;
  Downloads downloads;
  std::optional<Arguments> arguments;
  // Independent of `arguments`: a document may carry either, both or neither, so code using them
  // has to check each one.
  std::optional<std::string> minecraft_arguments;
  AssetIndex asset_index;
  std::string assets;
  std::optional<JavaVersionReq> java_version;

  friend bool operator==(const VersionJson&, const VersionJson&) = default;
  static constexpr auto json_record() {
    return json::record(
        "VersionJson", json::field("id", &VersionJson::id), json::field("type", &VersionJson::type),
        json::field("mainClass", &VersionJson::main_class), json::field("libraries", &VersionJson::libraries),
        json::field("downloads", &VersionJson::downloads), json::field("arguments", &VersionJson::arguments),
        json::field("minecraftArguments", &VersionJson::minecraft_arguments),
        json::field("assetIndex", &VersionJson::asset_index), json::field("assets", &VersionJson::assets),
        json::field("javaVersion", &VersionJson::java_version));
  }
};

}  // namespace fenro
