/*
 * Turns an asset index into files on disk: the index JSON is downloaded and parsed, each distinct
 * object in it becomes one download item, and the items are fetched. install_assets drives the
 * chain through load_asset_list and collect_asset_downloads, and the first error ends it. An id or
 * a hash is checked before a path is built from it.
 */
#include "src/minecraft/assets.h"

#include <fmt/format.h>

#include <optional>
#include <unordered_set>

#include "model/json.h"
#include "model/result_macros.h"
#include "model/utf8.h"
#include "src/platform/atomic_file.h"
#include "src/platform/contained_path.h"

namespace fenro {
namespace fs = std::filesystem;

Result<fs::path> asset_index_file(const fs::path& assets_dir, std::string_view index_id) {
  if (!is_contained_relative_path(index_id))
    return err(fmt::format("Invalid asset index id: {}", utf8_lossy(index_id)));
  // The suffix is appended as text, so a dot in the id survives: "1.7.10" gives "1.7.10.json",
  // where replacing the extension would give "1.7.json".
  return assets_dir / "indexes" / fs::path(std::string(index_id) + ".json");
}

// Upper-case digits are refused too, so an object has a single spelling and a single file. With no
// "/" or "." let through, a hash cannot add folders to a path.
bool is_asset_hash(std::string_view hash) {
  if (hash.size() != 40) return false;
  for (char c : hash) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

Result<fs::path> asset_object_file(const fs::path& assets_dir, std::string_view name,
                                   const AssetObject& object) {
  if (!is_asset_hash(object.hash)) {
    return err(fmt::format("Invalid asset hash for {}: {}", utf8_lossy(name), utf8_lossy(object.hash)));
  }
  // A hash starting "ab12" is stored as objects/ab/ab12..., the same split the download URL uses.
  const std::string prefix = object.hash.substr(0, 2);
  return assets_dir / "objects" / prefix / object.hash;
}

Result<std::vector<DownloadItem>> collect_asset_downloads(const AssetIndexJson& index,
                                                          const fs::path& assets_dir,
                                                          std::string_view asset_root_url) {
  std::vector<DownloadItem> items;
  items.reserve(index.objects.size());
  // The views point into the index's own hash strings, which must stay unchanged while this set is
  // in use.
  std::unordered_set<std::string_view> seen;
  for (const auto& [name, object] : index.objects) {
    ASSIGN_OR_RETURN(auto file, asset_object_file(assets_dir, name, object));
    // Names may share an object; only the first queues it, so no two items write the same file.
    // The hash check comes before this, for every name.
    if (!seen.insert(object.hash).second) continue;
    // No separator is put after the root, so it has to end in "/" itself.
    items.push_back(
        DownloadItem{fmt::format("{}{}/{}", asset_root_url, object.hash.substr(0, 2), object.hash),
                     utf8_lossy(file.native()), object.hash, object.size, std::nullopt,
                     path_text(assets_dir / "objects")});
  }
  return items;
}

Result<AssetList> load_asset_list(DownloadClient& client, const AssetIndex& index, const fs::path& assets_dir,
                                  std::string_view asset_root_url) {
  ASSIGN_OR_RETURN(auto index_file, asset_index_file(assets_dir, index.id));
  // The id may hold folders of its own: they stay beneath the index folder.
  RETURN_IF_ERROR(download_item(client, DownloadItem{index.url, index_file.string(), index.sha1, index.size,
                                                     std::nullopt, (assets_dir / "indexes").string()})
                      .status);
  // The file now holds the bytes that matched the SHA-1: those are the ones read.
  Result<std::string> text = read_file(index_file);
  if (!text) return err("Failed to read asset index: " + text.error());
  auto document = json::from_text<AssetIndexJson>(*text);
  if (!document) return err("Failed to parse asset index: " + document.error());
  ASSIGN_OR_RETURN(auto objects, collect_asset_downloads(*document, assets_dir, asset_root_url));
  // The document is moved from only after the items have been collected from it.
  return AssetList{std::move(document).value(), std::move(objects)};
}

Result<AssetIndexJson> install_assets(DownloadClient& client, const AssetIndex& index,
                                      const fs::path& assets_dir, std::string_view asset_root_url,
                                      std::uint32_t thread_count, const DownloadProgress& progress) {
  ASSIGN_OR_RETURN(auto list, load_asset_list(client, index, assets_dir, asset_root_url));
  // The index is handed back only once this succeeds, since lay_out_assets expects the objects in
  // place.
  RETURN_IF_ERROR(download_all(client, list.objects, thread_count, progress));
  return std::move(list.index);
}

}  // namespace fenro
