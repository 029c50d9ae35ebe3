#pragma once
// The Fabric meta service's documents: the loader list of a game version and
// the loader profile (main class and libraries) of one loader version.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/json.h"

namespace fenro {

struct FabricLoader {
  std::string separator;
  std::uint32_t build = 0;
  std::string maven;
  // What a profile's loader_version holds.
  std::string version;
  bool stable = false;

  friend bool operator==(const FabricLoader&, const FabricLoader&) = default;
};

struct FabricLoaderVersion {
  FabricLoader loader;

  friend bool operator==(const FabricLoaderVersion&, const FabricLoaderVersion&) = default;
};

struct FabricLibrary {
  // Maven coordinate, group:artifact:version.
  std::string name;
  // Repository base; absent means the game's own library service.
  std::optional<std::string> url;

  friend bool operator==(const FabricLibrary&, const FabricLibrary&) = default;
};

struct FabricArguments {
  std::optional<std::vector<std::string>> jvm;

  friend bool operator==(const FabricArguments&, const FabricArguments&) = default;
};

struct FabricVersionJson {
  std::string id;
  std::string main_class;
  std::vector<FabricLibrary> libraries;
  std::optional<FabricArguments> arguments;

  friend bool operator==(const FabricVersionJson&, const FabricVersionJson&) = default;
};

template <>
struct json::Record<FabricLoader> {
  static constexpr std::string_view name = "FabricLoader";
  static constexpr auto fields = std::make_tuple(
      json::required("separator", &FabricLoader::separator), json::required("build", &FabricLoader::build),
      json::required("maven", &FabricLoader::maven), json::required("version", &FabricLoader::version),
      json::required("stable", &FabricLoader::stable));
};

template <>
struct json::Record<FabricLoaderVersion> {
  static constexpr std::string_view name = "FabricLoaderVersion";
  static constexpr auto fields = std::make_tuple(json::required("loader", &FabricLoaderVersion::loader));
};

template <>
struct json::Record<FabricLibrary> {
  static constexpr std::string_view name = "FabricLibrary";
  static constexpr auto fields = std::make_tuple(json::required("name", &FabricLibrary::name),
                                                 json::optional("url", &FabricLibrary::url));
};

template <>
struct json::Record<FabricArguments> {
  static constexpr std::string_view name = "FabricArguments";
  static constexpr auto fields = std::make_tuple(json::optional("jvm", &FabricArguments::jvm));
};

template <>
struct json::Record<FabricVersionJson> {
  static constexpr std::string_view name = "FabricVersionJson";
  static constexpr auto fields = std::make_tuple(json::required("id", &FabricVersionJson::id),
                                                 json::required("mainClass", &FabricVersionJson::main_class),
                                                 json::required("libraries", &FabricVersionJson::libraries),
                                                 json::optional("arguments", &FabricVersionJson::arguments));
};

}  // namespace fenro
