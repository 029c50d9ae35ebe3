#pragma once
// Writes a profile as a modpack archive (the Modrinth .mrpack layout): the index
// "modrinth.index.json" naming the game version, the loader and the profile's
// downloadable resources, then the files below the instance folder's "config",
// "resourcepacks" and "shaderpacks" under "overrides/".

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/instance_resource.h"
#include "model/json.h"
#include "model/profile.h"
#include "model/result.h"
#include "src/core/app_state.h"
#include "src/core/dispatch.h"
#include "src/platform/zip/zip_writer.h"

namespace fenro {

// The index document for the profile and its resource list (installable entries only).  Each file
// entry carries the resource's file_size and hashes when they are known, else 0 and {}.
json::Value modpack_index(const Profile& profile, const std::vector<InstanceResource>& resources);

// A file by its device and inode, whatever names lead to it.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// Adds every regular file below `folder`, at any depth, as "<prefix>/<path below folder>".  Links to
// folders are not followed and names that are not valid UTF-8 are left out (each with a warning);
// neither are files that are no regular files (pipes, sockets, devices), nor the files of `skip`
// (the archive being written and the file it will replace, when the target lies in the folder:
// reading its own growing output, an export would never end), nor any file named as this
// launcher's temporaries are (is_temporary_name: another export's unfinished archive, say).
Status add_folder_to_zip(zip::ZipWriter& writer, const std::filesystem::path& folder,
                         const std::string& prefix, const zip::EntryOptions& options,
                         const std::vector<FileId>& skip = {});

// Writes the archive to a temporary file beside `export_path` and renames it into place, so that a
// failed export leaves whatever was at the path before untouched.
Status export_modpack(AppState& state, std::string_view profile_id, const std::filesystem::path& export_path);

// export_mrpack (arguments profileId, exportPath).
void register_export_command(CommandTable& table);

}  // namespace fenro
