/*
 * Puts the extra content into a game folder before a launch: the resources listed in
 * resources.json and, when a loader has been set up, the launcher's own mod jar and Fabric API.
 * install_instance_content runs these steps in that order and sends progress from 0.82 up to 0.9.
 * An error comes back when a resource's bytes do not match their description or when the
 * application's resource folder cannot be had. Other failures are logged or passed over, and the
 * launch goes on without that piece.
 */
#include "src/minecraft/instance_content.h"

#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "model/result_macros.h"
#include "model/utf8.h"
#include "src/core/modrinth.h"
#include "src/minecraft/launch_events.h"
#include "src/platform/atomic_file.h"
#include "src/platform/beneath.h"
#include "src/platform/http.h"
#include "src/platform/http_document.h"
#include "src/platform/io_error.h"
#include "src/platform/log.h"

namespace fenro {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kFabricApiQueryTimeout{15000};
// Begins with the prefix has_fabric_api_jar looks for, so a jar saved under this name is found at
// the next launch and not downloaded again.
constexpr std::string_view kFabricApiFallbackName = "fabric-api.jar";

// Takes null and values that are not objects, so lookups can be chained without a check between
// them. The pointer leads into the parsed document and is good only while that lives.
const json::Value* member(const json::Value* value, std::string_view key) {
  if (value == nullptr || !value->is_object()) return nullptr;
  const json::Object& object = value->as_object();
  auto it = object.find(std::string(key));
  return it == object.end() ? nullptr : &it->second;
}

bool exists_entry(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as an entry. An entry that
  // cannot be examined counts as absent.
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// The download of a resource, with the size and digests its source published when it did.
DownloadItem resource_download(const InstanceResource& resource, const fs::path& folder,
                               const fs::path& target) {
  // The caller must have checked that file_url is set. A size of 0 stands for one that was not
  // published.
  DownloadItem item{*resource.file_url, target.string(), std::nullopt, resource.file_size.value_or(0),
                    std::nullopt,       folder.string()};
  if (resource.hashes) {
    item.sha1 = resource.hashes->sha1;
    item.sha512 = resource.hashes->sha512;
  }
  return item;
}

// A resource that cannot be fetched is simply missing from this launch; one whose bytes are not
// the file its source describes ends the launch, as a game file would: it may be code the game runs.
Status install_resources(DownloadClient& client, const EventSink& events, const fs::path& game_dir) {
  const fs::path list_file = game_dir / "resources.json";
  // A list that is missing, unreadable or malformed means no resources, not a failed launch.
  if (!exists_entry(list_file)) return {};
  Result<std::string> text = read_file(list_file);
  if (!text) return {};
  auto resources = json::from_text<std::vector<InstanceResource>>(*text);
  if (!resources) return {};

  // These pointers lead into `resources`, which must stay unchanged until the loop is done.
  const std::vector<const InstanceResource*> enabled = select_enabled_resources(*resources);
  if (enabled.empty()) return {};
  emit_launch_progress(events, "mods", fmt::format("Installing {} resources...", enabled.size()), 0.82);

  for (const InstanceResource* resource : enabled) {
    if (!resource->file_url || !resource->file_name) continue;
    std::optional<std::string_view> folder_name = resource_folder(resource->resource_type);
    if (!folder_name) continue;
    // The name comes from the list and is joined to a folder path: "../x.jar" would land outside
    // that folder, so such an entry is skipped.
    if (!is_plain_file_name(*resource->file_name)) continue;
    const fs::path folder = game_dir / *folder_name;
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const fs::path target = folder / *resource->file_name;
    // Whatever already has this name is left alone, even a dangling link, so later launches do not
    // fetch or overwrite it.
    if (exists_entry(target)) continue;
    FileDownload fetched = download_item(client, resource_download(*resource, folder, target));
    if (fetched.mismatch) {
      const std::string text =
          fmt::format("Refused {}/{}: {}", *folder_name, *resource->file_name, fetched.status.error());
      logger("launch")->warn("[Launch] {}", text);
      // Resources fetched earlier in the loop stay in place, and those after this one are not
      // tried.
      return err(text);
    }
  }
  return {};
}

// Copies `source` over the file `name` of the mods folder, relative to that folder opened once.
Status copy_into_mods(const fs::path& source, const fs::path& mods_dir, const std::string& name) {
  // Failure can show in two ways: the macro passes on an error result, and the next line checks
  // the error number inside the value before its descriptor is used.
  ASSIGN_OR_RETURN(FolderBeneath mods, make_folder_beneath(mods_dir, {}));
  if (mods.error != 0) return err(io_error_text(mods.error));
  // Every launch copies again, so this is where a copy that was killed part-way is cleared away.
  sweep_leftover_temporaries_at(mods.fd.get(), mods_dir / name);
  // Through a temporary beside it, so the mods folder never holds half a jar.
  return copy_file_atomic_at(source, mods.fd.get(), name, Durability::synced);
}

// Returns nothing because a failed copy does not stop the launch; the log line is the only trace
// of it.
void install_product_mod_copy(const fs::path& source, const fs::path& mods_dir) {
  const auto log = logger("launch");
  const fs::path target = mods_dir / kProductModFile;
  Status copied = copy_into_mods(source, mods_dir, std::string(kProductModFile));
  if (copied) {
    log->info("[Launch] FenroClient mod installed to {}", target.string());
  } else {
    log->warn("[Launch] Failed to install FenroClient mod: {}", copied.error());
  }
}

// The download of a Modrinth file, with the size and digests Modrinth publishes for it.
DownloadItem modrinth_file_download(const json::Value* file, std::string url, const fs::path& folder,
                                    const std::string& name) {
  DownloadItem item{std::move(url), (folder / name).string(), std::nullopt, 0, std::nullopt, folder.string()};
  if (const std::optional<ResourceHashes> hashes = published_hashes(member(file, "hashes"))) {
    item.sha1 = hashes->sha1;
    item.sha512 = hashes->sha512;
  }
  // A size that is missing, negative or not a whole number leaves the 0 set above.
  if (const json::Value* size = member(file, "size"); size != nullptr && size->is_u64())
    item.size = size->as_u64();
  return item;
}

// Asks Modrinth for the versions that fit the profile's game version, takes the first one and
// downloads one file of it. Each step that yields nothing usable returns early, and the launch
// goes on without the jar.
void install_fabric_api(DownloadClient& client, const Endpoints& endpoints, const EventSink& events,
                        const Profile& profile, const fs::path& mods_dir) {
  const auto log = logger("launch");
  // Comes before the request, so with a jar in place no network is needed.
  if (has_fabric_api_jar(mods_dir)) {
    log->info("[Launch] Fabric API already present in mods folder");
    return;
  }
  emit_launch_progress(events, "mods", "Downloading Fabric API...", 0.9);
  log->info("[Launch] Downloading Fabric API for MC {}...", profile.mc_version);

  HttpRequest request;
  request.url = modrinth_versions_url(
      endpoints.modrinth_api, ModrinthQuery{std::string(kFabricApiProject), profile.mc_version, "fabric"});
  request.headers.emplace_back("User-Agent", std::string(kModrinthUserAgent));
  request.timeout = kFabricApiQueryTimeout;
  request.limits = endpoints.limits;
  Result<HttpResponse> response = http_send(request);
  if (!response) {
    log->warn("[Launch] Failed to query Modrinth for Fabric API: {}", response.error());
    return;
  }
  // The status is not looked at: an answer that is not a list of versions is simply unusable.
  Result<std::string> body = body_as_text(std::move(response->body));
  if (!body) return;
  Result<json::Value> versions = json::parse(*body);
  if (!versions || !versions->is_array() || versions->as_array().empty()) return;
  // `file`, `url` and `filename` below all point into `versions`, so it has to outlive the
  // download call.
  const json::Value& version = versions->as_array().front();

  const json::Value* file = first_file_fallback(find_primary_file(member(&version, "files")), version);
  if (file == nullptr) return;
  const json::Value* url = member(file, "url");
  if (url == nullptr || !url->is_string() || url->as_string().empty()) return;
  const json::Value* filename = member(file, "filename");
  // A name from the answer is used only if it stays inside the mods folder; otherwise the fixed
  // name takes its place.
  const std::string name =
      filename != nullptr && filename->is_string() && is_plain_file_name(filename->as_string())
          ? filename->as_string()
          : std::string(kFabricApiFallbackName);

  // The jar is code the game runs: it is kept only when it is the file Modrinth describes.
  Status fetched =
      download_item(client, modrinth_file_download(file, url->as_string(), mods_dir, name)).status;
  // Here a mismatch is a warning like any other failure, while in install_resources it ends the
  // launch.
  if (fetched) {
    log->info("[Launch] Fabric API installed: {}", name);
  } else {
    log->warn("[Launch] Failed to download Fabric API: {}", fetched.error());
  }
}

}  // namespace

Result<fs::path> application_resource_dir() {
  std::error_code ec;
  // On Linux this link names the running program's file, so the result depends neither on the
  // current folder nor on how the program was called.
  fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return err(fmt::format("cannot find the application's folder: {}", io_error_text(ec.value())));
  return executable.parent_path();
}

// Keeps the list's order. The pointers lead into the caller's vector, so it must outlive the
// result and must not grow meanwhile.
std::vector<const InstanceResource*> select_enabled_resources(
    const std::vector<InstanceResource>& resources) {
  std::vector<const InstanceResource*> enabled;
  for (const InstanceResource& resource : resources) {
    if (resource.enabled) enabled.push_back(&resource);
  }
  return enabled;
}

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The length 3 is given because the set ends in a NUL byte, which a plain literal would lose.
  // Names such as "a..b.jar" pass, while "a/b.jar" and "a\b.jar" do not.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Only the start of the name counts: "fabric-api-1.jar" is a match, "my-fabric-api.jar" is not. A
// folder that cannot be opened counts as having none.
bool has_fabric_api_jar(const fs::path& mods_dir) {
  std::error_code ec;
  fs::directory_iterator it(mods_dir, ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (utf8_lossy(it->path().filename().string()).starts_with("fabric-api")) return true;
  }
  return false;
}

// Gives the first file whose "primary" is the boolean true; the text "true" does not count. Null
// tells the caller to fall back on first_file_fallback.
const json::Value* find_primary_file(const json::Value* files) {
  if (files == nullptr || !files->is_array()) return nullptr;
  for (const json::Value& file : files->as_array()) {
    const json::Value* primary = member(&file, "primary");
    if (primary != nullptr && primary->is_bool() && primary->as_bool()) return &file;
  }
  return nullptr;
}

const json::Value* first_file_fallback(const json::Value* found, const json::Value& version) {
  if (found != nullptr) return found;
  const json::Value* files = member(&version, "files");
  if (files == nullptr || !files->is_array() || files->as_array().empty()) return nullptr;
  return &files->as_array().front();
}

Status install_instance_content(DownloadClient& client, const Endpoints& endpoints, const EventSink& events,
                                const ResourceDirSource& resource_dir, const Profile& profile,
                                const fs::path& game_dir, bool loader_set_up) {
  // Runs before the loader check, so listed resources are installed for a game without a loader
  // too.
  RETURN_IF_ERROR(install_resources(client, events, game_dir));
  if (!loader_set_up) return {};

  const fs::path mods_dir = game_dir / "mods";
  std::error_code ignored;
  fs::create_directories(mods_dir, ignored);
  emit_launch_progress(events, "mods", "Installing FenroClient...", 0.88);

  // An empty source becomes an error here, since calling an empty function object would throw.
  ASSIGN_OR_RETURN(fs::path resources,
                   resource_dir ? resource_dir() : Result<fs::path>(err("no resource folder")));
  const fs::path source = resources / "resources" / kProductModFile;
  std::error_code missing;
  // A jar that is not there is skipped without a log line. The error code form keeps exists from
  // throwing, and a failed check counts as not there.
  if (fs::exists(source, missing)) install_product_mod_copy(source, mods_dir);

  install_fabric_api(client, endpoints, events, profile, mods_dir);
  return {};
}

}  // namespace fenro
