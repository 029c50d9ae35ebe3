#pragma once
// The asset index a version names, the index document itself, and one asset of it.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "model/json.h"

namespace fenro {

struct AssetIndex {
  std::string id;
  std::string sha1;
  std::uint64_t size = 0;
  std::uint64_t total_size = 0;
  std::string url;

  friend bool operator==(const AssetIndex&, const AssetIndex&) = default;
};

struct AssetObject {
  // Also names the file and its folder under the assets' objects folder.
  std::string hash;
  std::uint64_t size = 0;

  friend bool operator==(const AssetObject&, const AssetObject&) = default;
};

struct AssetIndexJson {
  // Asset name -> file.
  std::map<std::string, AssetObject> objects;
  // Game versions before 1.6 read the objects by name from "resources" in the
  // game folder ("pre-1.6"); 1.6 reads them by name from a "virtual" folder
  // under the assets folder ("legacy").  Later versions read them by hash.
  bool map_to_resources = false;
  bool is_virtual = false;

  friend bool operator==(const AssetIndexJson&, const AssetIndexJson&) = default;
};

template <>
struct json::Record<AssetIndex> {
  static constexpr std::string_view name = "AssetIndex";
  static constexpr auto fields = std::make_tuple(
      json::required("id", &AssetIndex::id), json::required("sha1", &AssetIndex::sha1),
      json::required("size", &AssetIndex::size), json::required("totalSize", &AssetIndex::total_size),
      json::required("url", &AssetIndex::url));
};

template <>
struct json::Record<AssetObject> {
  static constexpr std::string_view name = "AssetObject";
  static constexpr auto fields =
      std::make_tuple(json::required("hash", &AssetObject::hash), json::required("size", &AssetObject::size));
};

template <>
struct json::Record<AssetIndexJson> {
  static constexpr std::string_view name = "AssetIndexJson";
  static constexpr auto fields = std::make_tuple(
      json::required("objects", &AssetIndexJson::objects),
      json::defaulted("map_to_resources", &AssetIndexJson::map_to_resources, [] { return false; }),
      json::defaulted("virtual", &AssetIndexJson::is_virtual, [] { return false; }));
};

}  // namespace fenro
