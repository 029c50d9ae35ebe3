#include "src/core/mrpack_import.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "model/result_macros.h"
#include "model/utf8.h"
#include "src/core/create_dirs.h"
#include "src/core/instance_resources.h"
#include "src/core/profile_store.h"
#include "src/platform/atomic_file.h"
#include "src/platform/beneath.h"
#include "src/platform/contained_path.h"
#include "src/platform/io_error.h"
#include "src/platform/log.h"
#include "src/platform/parallel.h"
#include "src/platform/scoped_fd.h"
#include "src/platform/zip/zip_reader.h"

namespace fenro {

namespace {

constexpr std::string_view kOverridePrefix = "overrides/";
constexpr std::string_view kClientOverridePrefix = "client-overrides/";

constexpr std::pair<std::string_view, std::string_view> kResourcePrefixes[] = {
    {"mods/", "mod"},
    {"resourcepacks/", "resourcepack"},
    {"shaderpacks/", "shader"},
};

const std::string* string_member(const json::Value* object, std::string_view key) {
  if (object == nullptr) return nullptr;
  const json::Value* member = object->find(key);
  if (member == nullptr || !member->is_string()) return nullptr;
  return &member->as_string();
}

// The last part of a path split at "/" and "\", empty and "." parts not counting; none when there
// is no such part or the last one is "..".
std::optional<std::string> file_name_of(std::string_view path) {
  std::optional<std::string> last;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") last = std::string(part);
    start = end + 1;
  }
  if (last && *last == "..") return std::nullopt;
  return last;
}

std::string strip_suffixes(std::string text, std::string_view suffix) {
  while (text.size() >= suffix.size() &&
         std::string_view(text).substr(text.size() - suffix.size()) == suffix) {
    text.resize(text.size() - suffix.size());
  }
  return text;
}

std::string slug_of(const std::optional<std::string>& url, const std::optional<std::string>& file_name,
                    std::string_view file_host) {
  if (url && url->find(std::string(file_host) + "/data/") != std::string::npos) {
    std::size_t start = url->find("/data/") + 6;
    std::size_t end = url->find('/', start);
    return url->substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  if (file_name) return *file_name;
  return "unknown";
}

// What one extraction has written below the staging folder: the folders it made (each made once,
// not once per file) and its files.  They are flushed together once every file is written.
struct Written {
  std::set<std::filesystem::path> folders;
  std::set<std::filesystem::path> files;
};

// The folders of one extraction, each reached (and made) once beneath the staging folder, by path.
using StagedFolders = std::map<std::filesystem::path, Result<FolderBeneath>>;

// Writes one override entry's content to `target`, whose folder `reached` holds.  In place, without
// a temporary and a rename of its own: the staging folder is this import's alone and appears only
// whole (StagingFolder), and fewer changes to the folder make the flush at the end cheaper.
Status extract_to(const zip::ZipReader& reader, std::size_t index, const std::filesystem::path& target,
                  const StagedFolders& reached, std::string_view relative_name) {
  auto failed = [&](const std::string& why) {
    return err(fmt::format("Failed to create {}: {}", target.string(), why));
  };
  const auto folder = reached.find(target.parent_path());
  if (folder == reached.end()) return failed(io_error_text(ENOENT));
  // A folder on the way that is a link leading out of the staging folder is refused.
  if (!folder->second) return failed(folder->second.error());
  if (folder->second->error != 0) return failed(io_error_text(folder->second->error));
  // A later entry of the same name replaces the file; a link where it goes is refused, never followed.
  ScopedFd file = open_at(folder->second->fd.get(), target.filename().string(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
  if (!file) return failed(io_error_text(errno));
  Status copied = reader.read_to(index, kMaxOverrideFileSize, [&](std::string_view chunk) -> Status {
    if (int error = write_all_fd(file.get(), chunk)) return err(io_error_text(error));
    return {};
  });
  if (copied) {
    if (int error = file.close_checked()) copied = err(io_error_text(error));
  }
  if (!copied) return err(fmt::format("Failed to extract {}: {}", relative_name, copied.error()));
  return {};
}

// Finds and reads the index document: its entry name and its text.
Result<std::pair<std::string, std::string>> read_index(const zip::ZipReader& reader) {
  for (std::string_view name : kIndexNames) {
    std::optional<std::size_t> index = reader.find(name);
    // One that cannot be opened (encrypted, an unknown method) counts as missing.
    if (!index || !reader.check(*index)) continue;
    auto bytes = reader.read(*index, kMaxIndexSize);
    if (!bytes) return err(fmt::format("Failed to read {}: {}", name, bytes.error()));
    if (!is_valid_utf8(*bytes)) {
      return err(fmt::format("Failed to read {}: stream did not contain valid UTF-8", name));
    }
    return std::make_pair(std::string(name), std::move(bytes).value());
  }
  return err("No modrinth.index.json, pack.json, kestrel.json, or manifest.json found in the archive");
}

Result<zip::ZipReader> open_archive(const std::filesystem::path& file_path, std::string_view open_error,
                                    std::string_view zip_error) {
  // Non-blocking, so that a pipe picked by mistake is refused as no archive instead of waiting for a writer.
  ScopedFd fd = open_fd(file_path, O_RDONLY | O_NONBLOCK);
  if (!fd) return err(std::string(open_error) + io_error_text(errno));
  auto reader = zip::ZipReader::adopt(fd.release());
  if (!reader) return err(std::string(zip_error) + reader.error());
  // Entries that share bytes would turn a small archive into any amount of files.
  if (Status layout = reader->check_layout(); !layout) return err(std::string(zip_error) + layout.error());
  return reader;
}

// What an entry of the archive becomes in the instance folder.
struct OverridePlace {
  enum class Kind { none, skipped, folder, file } kind = Kind::none;
  std::string_view relative;   // the name after its override prefix
  std::filesystem::path path;  // relative to the instance folder; empty for the folder itself
  std::string skipped_because;
};

OverridePlace place_of(const zip::Entry& entry) {
  using Kind = OverridePlace::Kind;
  std::string_view name = entry.name;
  OverridePlace place;
  if (name.starts_with(kOverridePrefix)) {
    place.relative = name.substr(kOverridePrefix.size());
  } else if (name.starts_with(kClientOverridePrefix)) {
    place.relative = name.substr(kClientOverridePrefix.size());
  } else {
    return place;
  }
  place.kind = Kind::skipped;
  if (!is_valid_utf8(name)) {
    place.skipped_because = "the name is not valid UTF-8";
    return place;
  }
  std::optional<std::filesystem::path> path = override_relative_path(place.relative);
  if (!path) {
    place.skipped_because = "it is no plain path inside the instance folder";
    return place;
  }
  if (entry.is_symlink()) {
    // Its content is a path; written as a link it could make later entries land anywhere.
    place.skipped_because = "it is a symbolic link";
    return place;
  }
  place.path = std::move(*path);
  place.kind = place.path.empty() || name.ends_with('/') ? Kind::folder : Kind::file;
  return place;
}

// Refuses, before anything is written, an archive whose override files declare more than one file
// or the whole import may take, or more than the target's file system can hold with the margin
// left.  The extraction later stops each file at its declared size, so the declared sizes bound
// what is written.
Status check_declared_output(const zip::ZipReader& reader, const std::filesystem::path& target,
                             const ImportLimits& limits) {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < reader.size(); ++i) {
    const OverridePlace place = place_of(reader.entry(i));
    if (place.kind != OverridePlace::Kind::file) continue;
    if (Status fits = reader.check_size(i, kMaxOverrideFileSize); !fits) {
      return err(fmt::format("Failed to extract {}: {}", place.relative, fits.error()));
    }
    total += reader.entry(i).uncompressed_size;  // each at most 2 GiB: the sum cannot wrap
  }
  if (total > limits.max_total_size) {
    return err(fmt::format("Modpack too large: its files add up to {} bytes, more than the limit of {} bytes",
                           total, limits.max_total_size));
  }
  // A file system that cannot tell its free space is written to all the same: a full disk then
  // fails the write, which removes what it wrote.
  if (!limits.free_space) return {};
  Result<std::uint64_t> free = limits.free_space(target);
  if (free && total > *free - std::min(*free, limits.free_space_margin)) {
    return err(fmt::format(
        "Not enough free space for the modpack: its files need {} bytes, {} bytes are free and {} of them "
        "are kept free",
        total, *free, limits.free_space_margin));
  }
  return {};
}

// One override entry to copy: a folder to make, or a file to write.
struct OverrideStep {
  std::size_t index = 0;  // in the archive
  std::filesystem::path target;
  std::string relative_name;
  bool folder = false;
};

// The override entries of the archive, in its order, up to the first one that cannot be opened
// (its "Zip entry error: {}" then ends the list).  Entries that are skipped are logged here.
struct OverridePlan {
  std::vector<OverrideStep> steps;
  Status stop;
};

OverridePlan plan_overrides(const zip::ZipReader& reader, const std::filesystem::path& folder) {
  auto log = logger("import");
  OverridePlan plan;
  for (std::size_t i = 0; i < reader.size(); ++i) {
    if (Status opened = reader.check(i); !opened) {
      plan.stop = err("Zip entry error: " + opened.error());
      break;
    }
    const OverridePlace place = place_of(reader.entry(i));
    switch (place.kind) {
      case OverridePlace::Kind::none:
        continue;
      case OverridePlace::Kind::skipped:
        log->warn("[Import] Skipped {}: {}", reader.entry(i).name, place.skipped_because);
        continue;
      case OverridePlace::Kind::folder:
      case OverridePlace::Kind::file:
        plan.steps.push_back({i, place.path.empty() ? folder : folder / place.path,
                              std::string(place.relative), place.kind == OverridePlace::Kind::folder});
        continue;
    }
  }
  return plan;
}

// Whether the steps may run out of order: no file is written twice, and no file stands where a
// folder of another step goes.  Otherwise only the archive's order gives the right result (the
// later of two files wins; a folder entry after a file of its name fails to be made).
bool steps_are_independent(const std::vector<OverrideStep>& steps, const std::filesystem::path& folder) {
  std::set<std::filesystem::path> files;
  for (const OverrideStep& step : steps) {
    if (!step.folder && !files.insert(step.target).second) return false;
  }
  for (const OverrideStep& step : steps) {
    std::filesystem::path above = step.folder ? step.target : step.target.parent_path();
    for (; above.native().size() > folder.native().size(); above = above.parent_path()) {
      if (files.count(above) != 0) return false;
    }
  }
  return true;
}

// Copies the override entries into the instance folder, with the result of copying them one after
// the other in the archive's order: its first failure is the answer.  Many files are written
// several at a time when no two steps touch the same path (writing 10,000 small files took 0.17 s
// with four at a time, 0.4 s one after the other).
Status extract_overrides(const zip::ZipReader& reader, const std::filesystem::path& folder, Written& made) {
  constexpr std::size_t kMaxWriters = 4;
  constexpr std::size_t kFilesPerWriter = 32;
  const OverridePlan plan = plan_overrides(reader, folder);
  // Each folder is made beneath the staging folder, one name at a time from it, and held open: the
  // files in it are created relative to it, so no link on the way leads them out.
  StagedFolders reached;
  auto make_folder = [&](const std::filesystem::path& path) {
    if (!made.folders.insert(path).second) return;
    // A failure that matters shows when a file is written in it.
    reached.emplace(path, make_folder_beneath(folder, names_below(path, folder)));
  };

  if (!steps_are_independent(plan.steps, folder)) {
    for (const OverrideStep& step : plan.steps) {
      if (step.folder) {
        make_folder(step.target);
        continue;
      }
      make_folder(step.target.parent_path());
      RETURN_IF_ERROR(extract_to(reader, step.index, step.target, reached, step.relative_name));
      made.files.insert(step.target);
    }
    return plan.stop;
  }

  std::vector<const OverrideStep*> files;
  for (const OverrideStep& step : plan.steps) {
    make_folder(step.folder ? step.target : step.target.parent_path());
    if (!step.folder) files.push_back(&step);
  }
  std::mutex mutex;
  std::atomic<std::size_t> first_failed{files.size()};  // in `files`: the earliest that failed
  Status failure;
  for_each_index(files.size(), kMaxWriters, kFilesPerWriter, [&](std::size_t k) {
    if (k > first_failed.load()) return;  // one after the other, it would not have been reached
    Status extracted =
        extract_to(reader, files[k]->index, files[k]->target, reached, files[k]->relative_name);
    if (extracted) return;
    std::lock_guard lock(mutex);
    if (k < first_failed.load()) {
      first_failed = k;
      failure = std::move(extracted);
    }
  });
  if (!failure) return failure;
  for (const OverrideStep* file : files) made.files.insert(file->target);
  return plan.stop;
}

}  // namespace

Profile profile_from_index(const json::Value& index, std::string id, std::string created) {
  const json::Value* dependencies = index.find("dependencies");
  Profile profile;
  profile.id = std::move(id);
  const std::string* name = string_member(&index, "name");
  profile.name = name ? *name : "Imported Pack";
  profile.icon = "game";
  const std::string* minecraft = string_member(dependencies, "minecraft");
  profile.mc_version = minecraft ? *minecraft : "1.21.4";
  if (const std::string* fabric = string_member(dependencies, "fabric-loader")) {
    profile.loader_type = LoaderType::fabric;
    profile.loader_version = *fabric;
  } else if (string_member(dependencies, "forge")) {
    profile.loader_type = LoaderType::forge;
  } else if (string_member(dependencies, "neoforge")) {
    profile.loader_type = LoaderType::neoforge;
  } else if (string_member(dependencies, "quilt-loader")) {
    profile.loader_type = LoaderType::quilt;
  } else {
    profile.loader_type = LoaderType::vanilla;
  }
  profile.memory_mb = 4096;
  profile.resolution_width = 854;
  profile.resolution_height = 480;
  profile.total_playtime = 0;
  profile.created = std::move(created);
  return profile;
}

std::vector<InstanceResource> resources_from_index(const json::Value& index,
                                                   std::string_view modrinth_file_host) {
  std::vector<InstanceResource> resources;
  const json::Value* files = index.find("files");
  if (files == nullptr || !files->is_array()) return resources;
  for (const json::Value& file : files->as_array()) {
    const std::string* path_text = string_member(&file, "path");
    std::string_view path = path_text ? std::string_view(*path_text) : std::string_view();
    std::optional<std::string_view> type;
    for (const auto& [prefix, resource_type] : kResourcePrefixes) {
      if (path.starts_with(prefix)) {
        type = resource_type;
        break;
      }
    }
    if (!type) continue;

    std::optional<std::string> url;
    if (const json::Value* downloads = file.find("downloads");
        downloads != nullptr && downloads->is_array() && !downloads->as_array().empty() &&
        downloads->as_array().front().is_string()) {
      url = downloads->as_array().front().as_string();
    }
    InstanceResource resource;
    resource.file_name = file_name_of(path);
    resource.slug = slug_of(url, resource.file_name, modrinth_file_host);
    resource.title = resource.file_name ? strip_suffixes(strip_suffixes(*resource.file_name, ".jar"), ".zip")
                                        : resource.slug;
    resource.resource_type = std::string(*type);
    resource.enabled = true;
    resource.file_url = std::move(url);
    // Kept for the launch to check the download against; 0 is what a pack says when it does not know.
    if (const json::Value* size = file.find("fileSize");
        size != nullptr && size->is_u64() && size->as_u64() > 0) {
      resource.file_size = size->as_u64();
    }
    resource.hashes = published_hashes(file.find("hashes"));
    resources.push_back(std::move(resource));
  }
  return resources;
}

std::optional<std::filesystem::path> override_relative_path(std::string_view relative_name) {
  // A backslash would be a separator on Windows and a plain character here; either reading of
  // such a name is a guess, so the entry is left out.
  if (relative_name.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) return std::nullopt;
  if (relative_name.starts_with('/')) return std::nullopt;
  std::filesystem::path path;
  bool first = true;
  std::size_t start = 0;
  while (start <= relative_name.size()) {
    std::size_t end = relative_name.find('/', start);
    if (end == std::string_view::npos) end = relative_name.size();
    std::string_view part = relative_name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    // "C:" names a drive where the pack may have been made.
    if (first && starts_with_drive(part)) return std::nullopt;
    first = false;
    path /= std::string(part);
  }
  return path;
}

std::filesystem::path import_staging_dir(const std::filesystem::path& data_dir, std::string_view profile_id) {
  return data_dir / "instances" / (std::string(kImportStagingPrefix) + std::string(profile_id));
}

namespace {

// The folder an import writes into.  Let go before it is published, or discarded after, it is
// removed, and so is the instances folder when the import made it.
class StagingFolder {
 public:
  explicit StagingFolder(std::filesystem::path path) : path_(std::move(path)) {}
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  ~StagingFolder() {
    if (!published_) discard();
  }
  const std::filesystem::path& path() const { return path_; }

  Status create() {
    made_parent_ = ::access(path_.parent_path().c_str(), F_OK) != 0;
    return create_dirs(path_);
  }
  // Flushes every file and folder written below it, and the staging folder itself, then renames it
  // to `target` and flushes the folder that holds both.  io_error_text on failure.
  Status publish(const std::filesystem::path& target, const Written& written) {
    RETURN_IF_ERROR(sync_paths({written.files.begin(), written.files.end()}));
    // Each folder's new names, up to the staging folder's own (a folder may have been made with its
    // parents).
    std::set<std::filesystem::path> folders{path_};
    for (std::filesystem::path folder : written.folders) {
      for (; folder.string().size() > path_.string().size() && folders.insert(folder).second;
           folder = folder.parent_path()) {
      }
    }
    RETURN_IF_ERROR(sync_paths({folders.begin(), folders.end()}));
    if (::rename(path_.c_str(), target.c_str()) != 0) return err(io_error_text(errno));
    published_ = true;
    path_ = target;
    sync_folder(target.parent_path());
    return {};
  }
  // Removes the folder, published or not.
  void discard() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    if (made_parent_) ::rmdir(path_.parent_path().c_str());  // only while it is empty
  }

 private:
  std::filesystem::path path_;
  bool made_parent_ = false;
  bool published_ = false;
};

}  // namespace

Result<Profile> import_modpack(AppState& state, const std::filesystem::path& file_path,
                               const ImportLimits& limits) {
  struct stat info {};
  if (::stat(file_path.c_str(), &info) != 0) return err("File not found");

  std::string index_name;
  json::Value index;
  {
    ASSIGN_OR_RETURN(auto reader,
                     open_archive(file_path, "Cannot open file: ", "Invalid modpack (not a valid zip): "));
    ASSIGN_OR_RETURN(auto found, read_index(reader));
    index_name = found.first;
    logger("import")->info("[Import] Found index file: {}", index_name);
    auto parsed = json::parse(found.second);
    if (!parsed) return err("Invalid modrinth.index.json: " + parsed.error());
    index = std::move(parsed).value();
    RETURN_IF_ERROR(check_declared_output(reader, state.data_dir / "instances", limits));
  }

  Profile profile = profile_from_index(index, state.ids.new_id(), format_rfc3339(state.ids.now()));
  RETURN_IF_ERROR(check_profile_id(profile.id));
  RETURN_IF_ERROR(check_version_id(profile.mc_version));

  // Everything is written into a staging folder first and is on the disk before the folder and the
  // profile appear.  A failure, or a crash, leaves neither behind.
  StagingFolder staging(import_staging_dir(state.data_dir, profile.id));
  RETURN_IF_ERROR(staging.create());

  std::vector<InstanceResource> resources = resources_from_index(index, state.endpoints.modrinth_file_host);
  if (!resources.empty()) {
    RETURN_IF_ERROR(write_file_atomic(staging.path() / "resources.json", json::to_pretty(resources)));
  }

  Written written;
  {
    ASSIGN_OR_RETURN(auto reader, open_archive(file_path, "Cannot reopen file: ", "Invalid zip: "));
    RETURN_IF_ERROR(extract_overrides(reader, staging.path(), written));
  }

  const std::filesystem::path folder = instance_dir(state.data_dir, profile.id);
  RETURN_IF_ERROR(staging.publish(folder, written));

  state.profiles.with([&](std::vector<Profile>& profiles) { profiles.push_back(profile); });
  if (Status saved = save_profiles(state); !saved) {
    state.profiles.with(
        [&](std::vector<Profile>& profiles) { remove_profiles_with_id(profiles, profile.id); });
    staging.discard();
    return std::move(saved).take_error();
  }

  logger("import")->info("[Import] Imported .mrpack: {} ({} resources)", profile.name, resources.size());
  return profile;
}

void register_import_command(CommandTable& table) {
  table.add("import_mrpack", [](const CommandContext& call) -> Result<std::string> {
    ASSIGN_OR_RETURN(auto file_path, read_arg<std::string>(call, "filePath"));
    ASSIGN_OR_RETURN(auto profile, import_modpack(call.state, std::filesystem::path(file_path)));
    return answer_json(profile);
  });
}

}  // namespace fenro
