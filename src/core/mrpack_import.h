#pragma once
// Turns a modpack archive into a new profile: the index document gives the
// profile's name, game version and loader and its resource list; the files
// under "overrides/" (or "client-overrides/") are copied into the new
// instance folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/instance_resource.h"
#include "model/json.h"
#include "model/profile.h"
#include "model/result.h"
#include "src/core/app_state.h"
#include "src/core/dispatch.h"
#include "src/platform/free_space.h"

namespace fenro {

// The index names, tried in this order.
inline constexpr std::string_view kIndexNames[] = {"modrinth.index.json", "pack.json", "kestrel.json",
                                                   "manifest.json"};

// The index is read whole into memory; anything larger is refused rather than read.
inline constexpr std::uint64_t kMaxIndexSize = 64ull << 20;
// An override file larger than this (declared or actual) fails the import instead of filling the disk.
inline constexpr std::uint64_t kMaxOverrideFileSize = 2ull << 30;
// The most the override files of one pack may declare together: well above real packs (configs,
// resource and shader packs), far below what a few hundred kilobytes of Zstandard can declare.
inline constexpr std::uint64_t kMaxImportTotalSize = 4ull << 30;
// Room an import leaves free on the target's file system, for the game, its worlds and logs.
inline constexpr std::uint64_t kImportFreeSpaceMargin = 128ull << 20;

// What an import may write; tests put in their own figures.
struct ImportLimits {
  std::uint64_t max_total_size = kMaxImportTotalSize;
  std::uint64_t free_space_margin = kImportFreeSpaceMargin;
  // The free bytes of the file system that holds a folder (or would, once made).  A query that
  // fails (or none at all) leaves the free space unchecked.
  std::function<Result<std::uint64_t>(const std::filesystem::path&)> free_space = free_space_of;
};

// The profile an index describes, with the given id and creation time.
Profile profile_from_index(const json::Value& index, std::string id, std::string created);

// The resource list of an index's "files", in order.  `modrinth_file_host` is the host whose
// "/data/<project>/" addresses give a resource its slug.
std::vector<InstanceResource> resources_from_index(const json::Value& index,
                                                   std::string_view modrinth_file_host);

// The relative path an override entry's relative name stands for, or none when it would lead out of
// the instance folder or is not a plain relative name here: absolute, a drive, a ".." part, a
// backslash or a NUL.  "" and "." parts are dropped.
std::optional<std::filesystem::path> override_relative_path(std::string_view relative_name);

// An import writes the new instance folder under this name in the instances folder, followed by the
// profile id, and renames it into place only when every file is written and flushed.  Start-up
// removes what a killed import left.
inline constexpr std::string_view kImportStagingPrefix = ".import-";
std::filesystem::path import_staging_dir(const std::filesystem::path& data_dir, std::string_view profile_id);

// The archive is refused before anything is written when its entries share bytes, its game
// version is no plain folder name ("Invalid version id: {}"), an override file declares more than
// kMaxOverrideFileSize ("Failed to extract {relative name}: entry {} is too large: {} bytes, more
// than the limit of {}"), or its override files declare more than `limits` allow together:
// "Modpack too large: its files add up to {} bytes, more than the limit of {} bytes", or, against
// the free space of the instances folder's file system less the margin, "Not enough free space for
// the modpack: its files need {} bytes, {} bytes are free and {} of them are kept free".  A failed
// import leaves neither the profile nor its folder behind: the profile is added to the list and
// saved only after its folder is complete and on disk, and a failed save takes both away again.
Result<Profile> import_modpack(AppState& state, const std::filesystem::path& file_path,
                               const ImportLimits& limits = {});

// import_mrpack (argument filePath).
void register_import_command(CommandTable& table);

}  // namespace fenro
