#pragma once
// The asset index a version names, the index document itself, and one asset of it.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "model/json.h"

namespace fenro {

struct AssetIndex {
  std::string id;
  std::string sha1;
  std::uint64_t size = 0;
  std::uint64_t total_size = 0;
  std::string url;

  friend bool operator==(const AssetIndex&, const AssetIndex&) = default;
  static constexpr auto json_record() {
    return json::record("AssetIndex", json::field("id", &AssetIndex::id),
                        json::field("sha1", &AssetIndex::sha1), json::field("size", &AssetIndex::size),
                        json::field("totalSize", &AssetIndex::total_size),
                        json::field("url", &AssetIndex::url));
  }
};

struct AssetObject {
  // Also names the file and its folder under the assets' objects folder.
  std::string hash;
  std::uint64_t size = 0;

  friend bool operator==(const AssetObject&, const AssetObject&) = default;
  static constexpr auto json_record() {
    return json::record("AssetObject", json::field("hash", &AssetObject::hash),
                        json::field("size", &AssetObject::size));
  }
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
  static constexpr auto json_record() {
    return json::record(
        "AssetIndexJson", json::field("objects", &AssetIndexJson::objects),
        json::defaulted("map_to_resources", &AssetIndexJson::map_to_resources, [] { return false; }),
        json::defaulted("virtual", &AssetIndexJson::is_virtual, [] { return false; }));
  }
};

}  // namespace fenro
