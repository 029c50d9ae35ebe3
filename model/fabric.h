/*
 * Plain structs for two JSON documents: a list read as a vector of FabricLoaderVersion, each
 * wrapping a FabricLoader, and a FabricVersionJson with its libraries and arguments. The structs
 * hold no parsing code; json_record() ties members to keys, and the engine in model/json.h reads
 * and writes by that table. Its order is the order of the written keys and of the positional array
 * form, so moving a field changes both.
 */
#pragma once
// The Fabric meta service's documents: the loader list of a game version and
// the loader profile (main class and libraries) of one loader version.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"

namespace fenro {

struct FabricLoader {
  std::string separator;
  // Reads up to 4294967295; one more, a negative number or 1.0 fails the read.
  std::uint32_t build = 0;
  std::string maven;
  // What a profile's loader_version holds.
  std::string version;
  bool stable = false;

  friend bool operator==(const FabricLoader&, const FabricLoader&) = default;
  static constexpr auto json_record() {
    return json::record(
        "FabricLoader", json::field("separator", &FabricLoader::separator),
        json::field("build", &FabricLoader::build), json::field("maven", &FabricLoader::maven),
        json::field("version", &FabricLoader::version), json::field("stable", &FabricLoader::stable));
  }
};

struct FabricLoaderVersion {
  FabricLoader loader;

  friend bool operator==(const FabricLoaderVersion&, const FabricLoaderVersion&) = default;
  static constexpr auto json_record() {
    return json::record("FabricLoaderVersion", json::field("loader", &FabricLoaderVersion::loader));
  }
};

struct FabricLibrary {
  // Maven coordinate, group:artifact:version.
  std::string name;
  // Repository base; absent means the game's own library service.
  std::optional<std::string> url;

  friend bool operator==(const FabricLibrary&, const FabricLibrary&) = default;
  static constexpr auto json_record() {
    // As a plain optional field, url may be missing or null on reading, is written back as null,
    // and still counts towards the positional form's two elements.
    return json::record("FabricLibrary", json::field("name", &FabricLibrary::name),
                        json::field("url", &FabricLibrary::url));
  }
};

struct FabricArguments {
  // Absent and null both read as nullopt, which stays distinct from an empty list.
  std::optional<std::vector<std::string>> jvm;

  friend bool operator==(const FabricArguments&, const FabricArguments&) = default;
  static constexpr auto json_record() {
    return json::record("FabricArguments", json::field("jvm", &FabricArguments::jvm));
  }
};

struct FabricVersionJson {
  std::string id;
  std::string main_class;
  std::vector<FabricLibrary> libraries;
  std::optional<FabricArguments> arguments;

  friend bool operator==(const FabricVersionJson&, const FabricVersionJson&) = default;
  // The key is mainClass while the member is main_class; error texts name the key.
  static constexpr auto json_record() {
    return json::record("FabricVersionJson", json::field("id", &FabricVersionJson::id),
                        json::field("mainClass", &FabricVersionJson::main_class),
                        json::field("libraries", &FabricVersionJson::libraries),
                        json::field("arguments", &FabricVersionJson::arguments));
  }
};

}  // namespace fenro
