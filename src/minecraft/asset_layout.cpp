#include "src/minecraft/asset_layout.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/result_macros.h"
#include "model/utf8.h"
#include "src/minecraft/assets.h"
#include "src/platform/atomic_file.h"
#include "src/platform/beneath.h"
#include "src/platform/contained_path.h"
#include "src/platform/io_error.h"
#include "src/platform/log.h"
#include "src/platform/scoped_fd.h"
#include "src/platform/sha1.h"

namespace fenro {
namespace fs = std::filesystem;

namespace {

// Whether `name` in the open folder `dir` already holds the object: the very same file (a link
// made by an earlier launch), or a regular file with the object's content (a copy).
bool already_in_place(int dir, const std::string& name, const fs::path& object_file,
                      const std::string& hash) {
  struct stat placed {};
  struct stat object {};
  if (::fstatat(dir, name.c_str(), &placed, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(placed.st_mode))
    return false;
  if (::stat(object_file.c_str(), &object) != 0) return false;
  if (placed.st_dev == object.st_dev && placed.st_ino == object.st_ino) return true;
  if (placed.st_size != object.st_size) return false;
  const ScopedFd file = open_at(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!file) return false;
  const std::optional<std::string> digest = fd_sha1_hex(file.get());
  return digest && *digest == hash;
}

Status place_object(const fs::path& object_file, int dir, const std::string& name) {
  if (link_file_atomic_at(object_file, dir, name)) return {};
  // No link between these two folders (another file system, or one without
  // links): a copy then.  A torn copy is found by its hash on the next launch.
  return copy_file_atomic_at(object_file, dir, name, Durability::deferred);
}

// The parts of a relative path ("virtual/legacy" -> {"virtual", "legacy"}).
std::vector<std::string> parts_of(const fs::path& relative) {
  std::vector<std::string> parts;
  for (const fs::path& part : relative) parts.push_back(part.string());
  return parts;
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
                                         const fs::path& base, const fs::path& below) {
  struct Entry {
    const std::string* name;
    const std::string* hash;
    fs::path object_file;
    std::string parent;  // the folder part of the name ("" for none)
    std::string leaf;    // the file's own name
  };
  // Every hash is checked before anything is laid out.
  std::vector<Entry> entries;
  entries.reserve(index.objects.size());
  for (const auto& [name, object] : index.objects) {
    ASSIGN_OR_RETURN(auto file, asset_object_file(assets_dir, name, object));
    const std::size_t slash = name.rfind('/');
    entries.push_back(Entry{&name, &object.hash, std::move(file),
                            slash == std::string::npos ? std::string() : name.substr(0, slash),
                            name.substr(slash == std::string::npos ? 0 : slash + 1)});
  }
  // One folder after another: each is reached once, from `base`, and only one is held open.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.parent < b.parent; });

  const fs::path folder = base / below;
  const std::vector<std::string> folder_names = parts_of(below);
  // The folder of the names in turn (`reached_parent`), once the first one is reached.
  std::optional<std::string> reached_parent;
  Result<FolderBeneath> place = err("");
  // Why names were refused (a link that leads out), with the number of names each refusal took.
  std::map<std::string, std::size_t> refusals;
  AssetLayoutCounts counts;
  for (const Entry& entry : entries) {
    const std::string& name = *entry.name;
    if (!is_asset_file_name(name)) {
      logger("launch")->warn("[Launch] Asset name skipped, it is no path inside {}: {}", path_text(folder),
                             utf8_lossy(name));
      ++counts.skipped;
      continue;
    }
    if (reached_parent != entry.parent) {
      std::vector<std::string> names = folder_names;
      if (!entry.parent.empty()) {
        const std::vector<std::string> inner = parts_of(fs::path(entry.parent));
        names.insert(names.end(), inner.begin(), inner.end());
      }
      place = make_folder_beneath(base, names);
      reached_parent = entry.parent;
    }
    if (!place) {
      ++refusals[place.error()];
      ++counts.skipped;
      continue;
    }
    const FolderBeneath& holder = *place;
    if (holder.error != 0) {
      return err(
          fmt::format("Failed to lay out asset {}: {}", utf8_lossy(name), io_error_text(holder.error)));
    }
    if (already_in_place(holder.fd.get(), entry.leaf, entry.object_file, *entry.hash)) {
      ++counts.kept;
      continue;
    }
    if (Status placed = place_object(entry.object_file, holder.fd.get(), entry.leaf); !placed) {
      return err(fmt::format("Failed to lay out asset {}: {}", utf8_lossy(name), placed.error()));
    }
    ++counts.placed;
  }
  for (const auto& [reason, names] : refusals) {
    logger("launch")->warn("[Launch] {} assets not laid out by name: {}", names, reason);
  }
  return counts;
}

Result<fs::path> prepare_game_assets(const AssetIndexJson& index, std::string_view index_id,
                                     const fs::path& assets_dir, const fs::path& game_dir) {
  ASSIGN_OR_RETURN(auto folder, game_assets_dir(index, index_id, assets_dir, game_dir));
  if (folder == assets_dir) return folder;
  // Laid out beneath the folder it is named in: a link on the way that leads out of it is not
  // followed, so nothing outside is written or replaced.
  const fs::path& base = index.map_to_resources ? game_dir : assets_dir;
  ASSIGN_OR_RETURN(auto counts, lay_out_assets(index, assets_dir, base, folder.lexically_relative(base)));
  logger("launch")->info("[Launch] Assets laid out by name in {}: {} placed, {} already in place",
                         path_text(folder), counts.placed, counts.kept);
  return folder;
}

}  // namespace fenro
