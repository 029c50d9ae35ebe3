#include "src/minecraft/asset_layout.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "model/result_macros.h"
#include "model/utf8.h"
#include "src/minecraft/assets.h"
#include "src/platform/atomic_file.h"
#include "src/platform/contained_path.h"
#include "src/platform/io_error.h"
#include "src/platform/log.h"
#include "src/platform/sha1.h"

namespace fenro {
namespace fs = std::filesystem;

namespace {

// Whether `target` already holds the object: the very same file (a link made
// by an earlier launch), or a regular file with the object's content (a copy).
bool already_in_place(const fs::path& target, const fs::path& object_file, const std::string& hash) {
  struct stat placed {};
  struct stat object {};
  if (::lstat(target.c_str(), &placed) != 0 || !S_ISREG(placed.st_mode)) return false;
  if (::stat(object_file.c_str(), &object) != 0) return false;
  if (placed.st_dev == object.st_dev && placed.st_ino == object.st_ino) return true;
  return placed.st_size == object.st_size && file_sha1_matches(target, hash);
}

Status place_object(const fs::path& object_file, const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return err(io_error_text(ec.value()));
  if (link_file_atomic(object_file, target)) return {};
  // No link between these two folders (another file system, or one without
  // links): a copy then.  A torn copy is found by its hash on the next launch.
  return copy_file_atomic(object_file, target, Durability::deferred);
}

}  // namespace

Result<fs::path> game_assets_dir(const AssetIndexJson& index, std::string_view index_id,
                                 const fs::path& assets_dir, const fs::path& game_dir) {
  if (index.map_to_resources) return game_dir / "resources";
  if (!index.is_virtual) return assets_dir;
  // The id names a folder here as it names the index file: the same check.
  RETURN_IF_ERROR(asset_index_file(assets_dir, index_id));
  return assets_dir / "virtual" / fs::path(std::string(index_id));
}

bool is_asset_file_name(std::string_view name) {
  if (!is_contained_relative_path(name)) return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == ".") return false;
    start = end + 1;
  }
  return true;
}

Result<AssetLayoutCounts> lay_out_assets(const AssetIndexJson& index, const fs::path& assets_dir,
                                         const fs::path& folder) {
  struct Entry {
    const std::string* name;
    const std::string* hash;
    fs::path object_file;
  };
  // Every hash is checked before anything is laid out.
  std::vector<Entry> entries;
  entries.reserve(index.objects.size());
  for (const auto& [name, object] : index.objects) {
    ASSIGN_OR_RETURN(auto file, asset_object_file(assets_dir, name, object));
    entries.push_back(Entry{&name, &object.hash, std::move(file)});
  }

  AssetLayoutCounts counts;
  for (const Entry& entry : entries) {
    if (!is_asset_file_name(*entry.name)) {
      logger("launch")->warn("[Launch] Asset name skipped, it is no path inside {}: {}", path_text(folder),
                             utf8_lossy(*entry.name));
      ++counts.skipped;
      continue;
    }
    const fs::path target = folder / fs::path(*entry.name);
    if (already_in_place(target, entry.object_file, *entry.hash)) {
      ++counts.kept;
      continue;
    }
    if (Status placed = place_object(entry.object_file, target); !placed) {
      return err(fmt::format("Failed to lay out asset {}: {}", utf8_lossy(*entry.name), placed.error()));
    }
    ++counts.placed;
  }
  return counts;
}

Result<fs::path> prepare_game_assets(const AssetIndexJson& index, std::string_view index_id,
                                     const fs::path& assets_dir, const fs::path& game_dir) {
  ASSIGN_OR_RETURN(auto folder, game_assets_dir(index, index_id, assets_dir, game_dir));
  if (folder == assets_dir) return folder;
  ASSIGN_OR_RETURN(auto counts, lay_out_assets(index, assets_dir, folder));
  logger("launch")->info("[Launch] Assets laid out by name in {}: {} placed, {} already in place",
                         path_text(folder), counts.placed, counts.kept);
  return folder;
}

}  // namespace fenro
