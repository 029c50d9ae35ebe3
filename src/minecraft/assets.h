#pragma once
// The game's assets: the index a version names, saved under its id for the
// game, and every object it lists, named by its SHA-1 under the objects folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/asset_index.h"
#include "model/result.h"
#include "src/platform/download.h"
#include "src/platform/download_item.h"

namespace fenro {

// assets_dir/"indexes"/<index_id>.json.  The id comes from the version
// document, so it must be a relative name that stays in the folder: not
// empty, not absolute, no ".." part, no backslash, no drive, no NUL.
// Error: "Invalid asset index id: {}".
Result<std::filesystem::path> asset_index_file(const std::filesystem::path& assets_dir,
                                               std::string_view index_id);

// True for exactly 40 lower-case hex digits, the only hash that may name an object file.
bool is_asset_hash(std::string_view hash);

// assets_dir/"objects"/hash[0..2]/hash, the file of the object named `name`.
// Error: "Invalid asset hash for {name}: {hash}" when the hash is not an asset hash.
Result<std::filesystem::path> asset_object_file(const std::filesystem::path& assets_dir,
                                                std::string_view name, const AssetObject& object);

// One item per distinct object, in the map's order: names that share a hash
// share one file, so it is fetched once.
// url = asset_root_url + hash[0..2] + "/" + hash (the root ends with "/"),
// path = assets_dir/"objects"/hash[0..2]/hash, sha1 = hash, size = the object's size,
// beneath = assets_dir/"objects".
// Error, before any item: "Invalid asset hash for {name}: {hash}".
Result<std::vector<DownloadItem>> collect_asset_downloads(const AssetIndexJson& index,
                                                          const std::filesystem::path& assets_dir,
                                                          std::string_view asset_root_url);

// An asset index as read, with the objects it lists (collect_asset_downloads).
struct AssetList {
  AssetIndexJson index;
  std::vector<DownloadItem> objects;
};

// Brings the index file to disk (kept when its SHA-1 matches, else fetched
// once and checked against it and its size, beneath assets_dir/"indexes"),
// reads the index from that same file and lists its objects.  Errors: those of
// asset_index_file, download_item and collect_asset_downloads; "Failed to read asset index: {}"
// (system error text) and "Failed to parse asset index: {}" (the JSON reader's
// text).
Result<AssetList> load_asset_list(DownloadClient& client, const AssetIndex& index,
                                  const std::filesystem::path& assets_dir, std::string_view asset_root_url);

// The assets stage on its own: load_asset_list, then every object brought to
// disk with at most `thread_count` at once, each finished object reported
// through `progress`.  Gives the index read.  Errors: those of load_asset_list
// and download_all.
Result<AssetIndexJson> install_assets(DownloadClient& client, const AssetIndex& index,
                                      const std::filesystem::path& assets_dir,
                                      std::string_view asset_root_url, std::uint32_t thread_count,
                                      const DownloadProgress& progress);

}  // namespace fenro
