#pragma once
// A game version's own document: main class, libraries, the client download,
// the argument templates, the asset index and the Java it asks for.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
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
};

struct Downloads {
  DownloadInfo client;
  std::optional<DownloadInfo> server;

  friend bool operator==(const Downloads&, const Downloads&) = default;
};

// The templates stay unparsed: a text, or an object with "rules" and "value".
struct Arguments {
  std::optional<std::vector<json::Value>> game;
  std::optional<std::vector<json::Value>> jvm;

  friend bool operator==(const Arguments&, const Arguments&) = default;
};

struct JavaVersionReq {
  std::string component;
  std::uint32_t major_version = 0;

  friend bool operator==(const JavaVersionReq&, const JavaVersionReq&) = default;
};

struct VersionJson {
  std::string id;
  std::string type;
  std::string main_class;
  std::vector<Library> libraries;
  Downloads downloads;
  std::optional<Arguments> arguments;
  std::optional<std::string> minecraft_arguments;
  AssetIndex asset_index;
  std::string assets;
  std::optional<JavaVersionReq> java_version;

  friend bool operator==(const VersionJson&, const VersionJson&) = default;
};

template <>
struct json::Record<DownloadInfo> {
  static constexpr std::string_view name = "DownloadInfo";
  static constexpr auto fields =
      std::make_tuple(json::required("sha1", &DownloadInfo::sha1),
                      json::required("size", &DownloadInfo::size), json::required("url", &DownloadInfo::url));
};

template <>
struct json::Record<Downloads> {
  static constexpr std::string_view name = "Downloads";
  static constexpr auto fields = std::make_tuple(json::required("client", &Downloads::client),
                                                 json::optional("server", &Downloads::server));
};

template <>
struct json::Record<Arguments> {
  static constexpr std::string_view name = "Arguments";
  static constexpr auto fields =
      std::make_tuple(json::optional("game", &Arguments::game), json::optional("jvm", &Arguments::jvm));
};

template <>
struct json::Record<JavaVersionReq> {
  static constexpr std::string_view name = "JavaVersionReq";
  static constexpr auto fields =
      std::make_tuple(json::required("component", &JavaVersionReq::component),
                      json::required("majorVersion", &JavaVersionReq::major_version));
};

template <>
struct json::Record<VersionJson> {
  static constexpr std::string_view name = "VersionJson";
  static constexpr auto fields = std::make_tuple(
      json::required("id", &VersionJson::id), json::required("type", &VersionJson::type),
      json::required("mainClass", &VersionJson::main_class),
      json::required("libraries", &VersionJson::libraries),
      json::required("downloads", &VersionJson::downloads),
      json::optional("arguments", &VersionJson::arguments),
      json::optional("minecraftArguments", &VersionJson::minecraft_arguments),
      json::required("assetIndex", &VersionJson::asset_index), json::required("assets", &VersionJson::assets),
      json::optional("javaVersion", &VersionJson::java_version));
};

}  // namespace fenro
