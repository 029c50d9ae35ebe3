#include "src/core/mrpack_export.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <utility>

#include "model/result_macros.h"
#include "model/utf8.h"
#include "src/core/instance_resources.h"
#include "src/platform/atomic_file.h"
#include "src/platform/io_error.h"
#include "src/platform/log.h"
#include "src/platform/scoped_fd.h"
#include "src/platform/zip/zip_reader.h"

namespace fenro {

namespace {

constexpr std::array<std::string_view, 3> kOverrideFolders = {"config", "resourcepacks", "shaderpacks"};
constexpr std::size_t kCopyChunk = 1 << 20;

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The profile's resource list as the export sees it: empty when the file is missing or holds no
// valid list; only a file that exists but cannot be read is an error.
Result<std::vector<InstanceResource>> read_resources_for_export(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::vector<InstanceResource>{};
  ASSIGN_OR_RETURN(auto text, read_file(path));
  if (!is_valid_utf8(text)) return err("stream did not contain valid UTF-8");
  auto list = json::from_text<std::vector<InstanceResource>>(text);
  if (!list) return std::vector<InstanceResource>{};
  return list;
}

// Copies one regular file (already open) into a new archive entry, chunk by chunk.
Status add_file(zip::ZipWriter& writer, int fd, const std::string& entry_name,
                const zip::EntryOptions& options) {
  if (Status started = writer.start_entry(entry_name, options); !started) {
    return err("Zip error: " + started.error());
  }
  std::unique_ptr<char[]> buffer(new char[kCopyChunk]);
  for (;;) {
    ssize_t n = ::read(fd, buffer.get(), kCopyChunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err("Read error: " + io_error_text(errno));
    }
    if (n == 0) return {};
    if (Status written = writer.write(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
        !written) {
      return err("Write error: " + written.error());
    }
  }
}

}  // namespace

json::Value modpack_index(const Profile& profile, const std::vector<InstanceResource>& resources) {
  json::Object dependencies;
  dependencies["minecraft"] = profile.mc_version;
  switch (profile.loader_type) {
    case LoaderType::vanilla:
      break;
    case LoaderType::fabric:
      if (profile.loader_version) dependencies["fabric-loader"] = *profile.loader_version;
      break;
    case LoaderType::forge:
      dependencies["forge"] = "latest";
      break;
    case LoaderType::neoforge:
      dependencies["neoforge"] = "latest";
      break;
    case LoaderType::quilt:
      dependencies["quilt-loader"] = "latest";
      break;
  }

  json::Array files;
  for (const InstanceResource& resource : resources) {
    if (!is_installable(resource)) continue;
    json::Object file;
    file["downloads"] = json::Array{json::Value(*resource.file_url)};
    // What the profile knows of the file (from a pack or from Modrinth), else the format's "unknown".
    file["fileSize"] = resource.file_size.value_or(0);
    file["hashes"] = resource.hashes ? json::to_value(*resource.hashes) : json::Value(json::Object{});
    file["path"] = std::string(*resource_folder(resource.resource_type)) + "/" + *resource.file_name;
    files.emplace_back(std::move(file));
  }

  // A generic object keeps its members sorted, which is the order they are written in.
  json::Object index;
  index["dependencies"] = std::move(dependencies);
  index["files"] = std::move(files);
  index["formatVersion"] = 1;
  index["game"] = "minecraft";
  index["name"] = profile.name;
  index["versionId"] = "1.0.0";
  return index;
}

Status add_folder_to_zip(zip::ZipWriter& writer, const std::filesystem::path& folder,
                         const std::string& prefix, const zip::EntryOptions& options,
                         const std::vector<FileId>& skip) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return err(io_error_text(errno));
  auto log = logger("export");
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(dir.get());
    if (item == nullptr) {
      if (errno != 0) return err(io_error_text(errno));
      return {};
    }
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    const std::filesystem::path path = folder / name;
    if (!is_valid_utf8(name)) {
      // An entry name must be UTF-8; guessing an encoding could give two files one name.
      log->warn("[Export] Skipped a file in {}: its name is not valid UTF-8", folder.string());
      continue;
    }
    const std::string entry_name = prefix + "/" + name;

    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0) return err(io_error_text(errno));
    struct stat seen = own;
    bool dangling = false;
    if (S_ISLNK(own.st_mode)) {
      if (::stat(path.c_str(), &seen) != 0) {
        dangling = true;  // fails to read below, like any file that cannot be read
      } else if (S_ISDIR(seen.st_mode)) {
        // Following it could loop forever or pack files from anywhere on the disk.
        log->warn("[Export] Skipped {}: it is a link to a folder", path.string());
        continue;
      }
      // A link to a file is packed as that file.
    }
    if (S_ISDIR(own.st_mode)) {
      RETURN_IF_ERROR(add_folder_to_zip(writer, path, entry_name, options, skip));
      continue;
    }
    if (std::find(skip.begin(), skip.end(), FileId{seen.st_dev, seen.st_ino}) != skip.end()) continue;
    // A file this launcher is still writing (another export's archive, a save): packing it would
    // copy half a file, and it is gone or replaced a moment later.
    if (is_temporary_name(name)) continue;
    if (!dangling && !S_ISREG(seen.st_mode)) {
      log->warn("[Export] Skipped {}: it is not a regular file", path.string());
      continue;
    }

    // Non-blocking, so that a pipe put here cannot stall the export; it is skipped below.
    const ScopedFd file = open_fd(path, O_RDONLY | O_NONBLOCK);
    if (!file) {
      int error = errno;
      if (Status started = writer.start_entry(entry_name, options); !started) {
        return err("Zip error: " + started.error());
      }
      return err("Read error: " + io_error_text(error));
    }
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) return err("Read error: " + io_error_text(errno));
    if (!S_ISREG(opened.st_mode)) {
      log->warn("[Export] Skipped {}: it is not a regular file", path.string());
      continue;
    }
    int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    RETURN_IF_ERROR(add_file(writer, file.get(), entry_name, options));
  }
}

Status export_modpack(AppState& state, std::string_view profile_id,
                      const std::filesystem::path& export_path) {
  std::optional<Profile> profile = state.profiles.with([&](const std::vector<Profile>& profiles) {
    for (const Profile& p : profiles) {
      if (p.id == profile_id) return std::optional<Profile>(p);
    }
    return std::optional<Profile>();
  });
  if (!profile) return err("Profile not found");
  RETURN_IF_ERROR(check_profile_id(profile->id));

  const std::filesystem::path folder = instance_dir(state.data_dir, profile->id);
  ASSIGN_OR_RETURN(auto resources, read_resources_for_export(folder / "resources.json"));
  const json::Value index = modpack_index(*profile, resources);
  const std::size_t file_count = index.find("files")->as_array().size();

  // The target may lie in one of the folders walked below: neither the archive being written nor
  // the file it replaces is read.
  std::vector<FileId> own_files;
  struct stat target {};
  if (::stat(export_path.c_str(), &target) == 0) own_files.push_back({target.st_dev, target.st_ino});
  auto temp = AtomicFileWriter::create(export_path);
  if (!temp) return err("Cannot create export file: " + temp.error());
  struct stat written {};
  if (::fstat(temp->fd(), &written) != 0) return err("Cannot create export file: " + io_error_text(errno));
  own_files.push_back({written.st_dev, written.st_ino});
  {
    auto writer = zip::ZipWriter::write_to(temp->fd(), temp->temporary().string());
    zip::EntryOptions options;
    options.modified = zip::DosDateTime::from_time(state.ids.now());

    if (Status started = writer.start_entry("modrinth.index.json", options); !started) {
      return err("Zip error: " + started.error());
    }
    if (Status written = writer.write(json::to_pretty(index)); !written) {
      return err("Write error: " + written.error());
    }
    for (std::string_view name : kOverrideFolders) {
      const std::filesystem::path sub = folder / std::string(name);
      struct stat info {};
      if (::lstat(sub.c_str(), &info) != 0) continue;
      if (S_ISLNK(info.st_mode)) {
        if (::stat(sub.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
          logger("export")->warn("[Export] Skipped {}: it is a link to a folder", sub.string());
        }
        continue;
      }
      if (!S_ISDIR(info.st_mode)) continue;
      if (Status added = add_folder_to_zip(writer, sub, "overrides/" + std::string(name), options, own_files);
          !added) {
        return added;
      }
    }
    if (Status finished = writer.finish(); !finished) return err("Failed to finish zip: " + finished.error());
  }
  // Only a complete archive replaces what was at the path.
  if (Status placed = temp->commit(); !placed) return err("Cannot create export file: " + placed.error());

  logger("export")->info("[Export] Exported .mrpack: {} ({} files)", profile->name, file_count);
  return {};
}

void register_export_command(CommandTable& table) {
  table.add("export_mrpack", [](const CommandContext& call) -> Result<std::string> {
    ASSIGN_OR_RETURN(auto profile_id, read_arg<std::string>(call, "profileId"));
    ASSIGN_OR_RETURN(auto export_path, read_arg<std::string>(call, "exportPath"));
    return answer_status(export_modpack(call.state, profile_id, std::filesystem::path(export_path)));
  });
}

}  // namespace fenro
