#include "src/minecraft/assets.h"

#include <fmt/format.h>

#include "src/minecraft/metadata_request.h"
#include "src/minecraft/utf8_text.h"

namespace fenro {
namespace fs = std::filesystem;

namespace {

bool starts_with_drive(std::string_view name) {
  if (name.size() < 2 || name[1] != ':') return false;
  const char c = name[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool has_dot_dot_part(std::string_view name) {
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

Result<fs::path> asset_index_file(const fs::path& assets_dir, std::string_view index_id) {
  const bool bad = index_id.empty() || index_id.front() == '/' || starts_with_drive(index_id) ||
                   index_id.find('\\') != std::string_view::npos ||
                   index_id.find('\0') != std::string_view::npos || has_dot_dot_part(index_id);
  if (bad) return err(fmt::format("Invalid asset index id: {}", utf8_lossy(index_id)));
  return assets_dir / "indexes" / fs::path(std::string(index_id) + ".json");
}

bool is_asset_hash(std::string_view hash) {
  if (hash.size() != 40) return false;
  for (char c : hash) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

Result<AssetIndexJson> fetch_asset_index(std::string_view url) {
  return fetch_document<AssetIndexJson>(std::string(url), "Failed to fetch asset index",
                                        "Failed to parse asset index");
}

Result<std::vector<DownloadItem>> collect_asset_downloads(const AssetIndexJson& index, const fs::path& assets_dir,
                                                          std::string_view asset_root_url) {
  const fs::path objects = assets_dir / "objects";
  std::vector<DownloadItem> items;
  items.reserve(index.objects.size());
  for (const auto& [name, object] : index.objects) {
    if (!is_asset_hash(object.hash)) {
      return err(fmt::format("Invalid asset hash for {}: {}", utf8_lossy(name), utf8_lossy(object.hash)));
    }
    const std::string prefix = object.hash.substr(0, 2);
    items.push_back(DownloadItem{fmt::format("{}{}/{}", asset_root_url, prefix, object.hash),
                                 utf8_lossy((objects / prefix / object.hash).native()), object.hash, object.size});
  }
  return items;
}

Status install_assets(DownloadClient& client, const AssetIndex& index, const fs::path& assets_dir,
                      std::string_view asset_root_url, std::uint32_t thread_count,
                      const DownloadProgress& progress) {
  auto index_file = asset_index_file(assets_dir, index.id);
  if (!index_file) return std::move(index_file).take_error();
  if (Status saved = download_file(client, index.url, *index_file, index.sha1); !saved) return saved;
  auto document = fetch_asset_index(index.url);
  if (!document) return std::move(document).take_error();
  auto items = collect_asset_downloads(*document, assets_dir, asset_root_url);
  if (!items) return std::move(items).take_error();
  return download_all(client, *items, thread_count, progress);
}

}  // namespace fenro
