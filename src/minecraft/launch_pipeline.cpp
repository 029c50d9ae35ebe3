#include "src/minecraft/launch_pipeline.h"

#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "model/result_macros.h"
#include "model/utf8.h"
#include "src/auth/token_refresh.h"
#include "src/core/instance_resources.h"
#include "src/minecraft/asset_layout.h"
#include "src/minecraft/assets.h"
#include "src/minecraft/launch_events.h"
#include "src/minecraft/natives.h"
#include "src/minecraft/utf8_text.h"
#include "src/minecraft/versions.h"
#include "src/modloaders/fabric.h"
#include "src/platform/beneath.h"
#include "src/platform/download.h"
#include "src/platform/io_error.h"
#include "src/platform/log.h"

namespace fenro {

namespace fs = std::filesystem;

namespace {

// Vanilla profiles run through the Fabric loader too, with the launcher's own mod.
bool sets_up_loader(LoaderType type) { return type == LoaderType::vanilla || type == LoaderType::fabric; }

Status create_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return err(io_error_text(ec.value()));
  return {};
}

// `folder`, which lies below `base`, made folder by folder beneath it (make_folder_beneath): a
// link on the way that leads out of `base` is refused with the walk's text.
Status create_folder_beneath(const fs::path& base, const fs::path& folder) {
  ASSIGN_OR_RETURN(FolderBeneath made, make_folder_beneath(base, names_below(folder, base)));
  if (made.error != 0) return err(io_error_text(made.error));
  return {};
}

// The game files of a launch, listed before any of them is fetched, with what
// one check of the disk found (1: in place).  A list that could not be made
// keeps its error for its own stage, so a launch still fails in stage order.
struct GameFiles {
  DownloadItem client;
  Result<std::vector<DownloadItem>> libraries;
  Result<AssetList> assets;
  bool client_in_place = false;
  std::vector<char> libraries_in_place;
  std::vector<char> assets_in_place;
};

// The client, the libraries and the asset objects are checked in one pool: a
// warm launch hashes them all side by side instead of one stage after another.
GameFiles check_game_files(DownloadClient& client, const VersionJson& version, const LaunchFolders& folders,
                           const Endpoints& endpoints, const std::string& os_name, std::uint32_t threads) {
  const DownloadInfo& jar = version.downloads.client;
  GameFiles files{DownloadItem{jar.url, folders.client_jar.string(), jar.sha1, jar.size, std::nullopt,
                               folders.versions_dir.string()},
                  collect_library_downloads(version, folders.libraries_dir, endpoints.libraries, os_name),
                  load_asset_list(client, version.asset_index, folders.assets_dir, endpoints.assets),
                  false,
                  {},
                  {}};
  std::vector<const DownloadItem*> all{&files.client};
  if (files.libraries) {
    for (const DownloadItem& item : *files.libraries) all.push_back(&item);
  }
  if (files.assets) {
    for (const DownloadItem& item : files.assets->objects) all.push_back(&item);
  }
  const std::vector<char> in_place = check_in_place(all, threads);
  auto at = in_place.begin();
  files.client_in_place = *at++ != 0;
  if (files.libraries) {
    files.libraries_in_place.assign(at, at + static_cast<std::ptrdiff_t>(files.libraries->size()));
    at += static_cast<std::ptrdiff_t>(files.libraries->size());
  }
  if (files.assets) files.assets_in_place.assign(at, in_place.end());
  return files;
}

// A launch still under way when the back end begins to shut down ends at its next step: the steps
// that only warn when they fail (the token refresh, natives, the launcher's mod, Fabric API) would
// otherwise let it go on and start a game after its window has closed.
Status still_wanted(const Endpoints& endpoints) {
  if (!endpoints.limits.stopping()) return {};
  logger("launch")->info("[Launch] The launcher is shutting down; the launch ends before the game starts");
  return err(std::string(kShuttingDownText));
}

LaunchOptions fill_launch_options(const Profile& profile, const Account& account,
                                  const LaunchFolders& folders, const VersionJson& version,
                                  std::string java_path, const std::string& client_id,
                                  std::filesystem::path game_assets) {
  LaunchOptions options;
  options.java_path = std::move(java_path);
  options.jvm_args = split_unicode_whitespace(profile.jvm_args);
  options.game_args = split_unicode_whitespace(profile.game_args);
  options.game_dir = folders.game_dir;
  options.natives_dir = folders.natives_dir;
  options.username = account.username;
  options.uuid = account.uuid;
  options.access_token = account.access_token;
  options.xuid = account.xuid;
  options.client_id = client_id;
  options.version_name = profile.mc_version;
  options.assets_dir = folders.assets_dir;
  options.game_assets = std::move(game_assets);
  options.asset_index = version.asset_index.id;
  options.memory_mb = profile.memory_mb;
  options.resolution_width = profile.resolution_width;
  options.resolution_height = profile.resolution_height;
  return options;
}

}  // namespace

Result<LaunchFolders> launch_folders(const fs::path& data_dir, const Profile& profile) {
  RETURN_IF_ERROR(check_version_id(profile.mc_version));
  LaunchFolders folders;
  folders.versions_dir = data_dir / "versions";
  folders.version_dir = folders.versions_dir / profile.mc_version;
  folders.client_jar = folders.version_dir / (profile.mc_version + ".jar");
  folders.natives_dir = folders.version_dir / "natives";
  folders.libraries_dir = data_dir / "libraries";
  folders.assets_dir = data_dir / "assets";
  folders.instances_dir = data_dir / "instances";
  if (profile.game_dir.empty()) {
    RETURN_IF_ERROR(check_profile_id(profile.id));
    folders.game_dir = folders.instances_dir / profile.id;
  } else {
    folders.game_dir = folders.instances_dir / profile.game_dir;
  }
  return folders;
}

Status run_launch_pipeline(const LaunchEnvironment& environment, const EventSink& events, AppState& state,
                           std::string_view profile_id) {
  const fs::path data_dir = state.data_dir;
  const Endpoints& endpoints = state.endpoints;
  // The run's connections: every download of this launch goes through them.
  DownloadClient client(endpoints.limits);

  std::optional<Profile> profile =
      state.profiles.with([&](std::vector<Profile>& profiles) -> std::optional<Profile> {
        for (const Profile& candidate : profiles) {
          if (candidate.id == profile_id) return candidate;
        }
        return std::nullopt;
      });
  if (!profile) return err("Profile not found");

  std::optional<Account> active =
      state.accounts.with([](std::vector<Account>& accounts) -> std::optional<Account> {
        for (const Account& candidate : accounts) {
          if (candidate.is_active) return candidate;
        }
        return std::nullopt;
      });
  if (!active) return err("No active account");

  emit_launch_progress(events, "auth", "Refreshing authentication...", 0.0);
  ASSIGN_OR_RETURN(Account account, refresh_launch_account(state, *active, environment.oauth_client_id));
  RETURN_IF_ERROR(still_wanted(endpoints));

  const Settings settings = state.settings.copy();

  emit_launch_progress(events, "versions", "Fetching version info...", 0.0);
  ASSIGN_OR_RETURN(VersionJson version, fetch_game_version(endpoints, profile->mc_version));

  bool loader_set_up = sets_up_loader(profile->loader_type);
  if (loader_set_up) {
    emit_launch_progress(events, "fabric",
                         profile->loader_type == LoaderType::fabric ? "Setting up Fabric loader..."
                                                                    : "Setting up FenroClient...",
                         0.05);
    ASSIGN_OR_RETURN(std::optional<std::string> loader, find_fabric_loader(*profile, endpoints));
    if (loader) {
      ASSIGN_OR_RETURN(FabricVersionJson fabric,
                       fetch_fabric_profile(endpoints, profile->mc_version, *loader));
      merge_fabric_profile(version, fabric);
    } else if (profile->loader_type == LoaderType::fabric) {
      return err(std::string(kNoFabricLoaderText));
    } else {
      // Older game versions have no Fabric loader; the launcher's mod and Fabric API need one.
      logger("launch")->info(
          "[Launch] Fabric has no loader for Minecraft {}: starting it as plain vanilla, without the "
          "FenroClient mod and Fabric API",
          utf8_lossy(profile->mc_version));
      loader_set_up = false;
    }
  }

  ASSIGN_OR_RETURN(LaunchFolders folders, launch_folders(data_dir, *profile));
  for (const fs::path* folder : {&folders.version_dir, &folders.libraries_dir, &folders.assets_dir,
                                 &folders.game_dir, &folders.natives_dir}) {
    // The version's folders are named by its id, a name from outside: made beneath the versions folder.
    const bool by_version_id = folder == &folders.version_dir || folder == &folders.natives_dir;
    RETURN_IF_ERROR(by_version_id ? create_folder_beneath(folders.versions_dir, *folder)
                                  : create_folder(*folder));
  }

  emit_launch_progress(events, "client", "Downloading client...", 0.1);
  GameFiles files =
      check_game_files(client, version, folders, endpoints, environment.os_name, settings.download_threads);
  if (!files.client_in_place) {
    RETURN_IF_ERROR(fetch_item(client, files.client).status);
  }

  emit_launch_progress(events, "libraries", "Downloading libraries...", 0.3);
  ASSIGN_OR_RETURN(auto libraries, std::move(files.libraries));
  RETURN_IF_ERROR(download_missing(client, libraries, files.libraries_in_place, settings.download_threads,
                                   [&](std::size_t done, std::size_t total) {
                                     emit_launch_progress(events, library_download_progress(done, total));
                                   }));

  emit_launch_progress(events, "natives", "Extracting natives...", 0.52);
  extract_natives(version, folders.libraries_dir, folders.natives_dir, environment.os_name);
  RETURN_IF_ERROR(still_wanted(endpoints));

  emit_launch_progress(events, "assets", "Downloading assets...", 0.5);
  ASSIGN_OR_RETURN(auto assets, std::move(files.assets));
  RETURN_IF_ERROR(download_missing(client, assets.objects, files.assets_in_place, settings.download_threads,
                                   [&](std::size_t done, std::size_t total) {
                                     emit_launch_progress(events, asset_download_progress(done, total));
                                   }));
  ASSIGN_OR_RETURN(fs::path game_assets, prepare_game_assets(assets.index, version.asset_index.id,
                                                             folders.assets_dir, folders.game_dir));

  RETURN_IF_ERROR(install_instance_content(client, endpoints, events, environment.resource_dir, *profile,
                                           folders.game_dir, loader_set_up));
  RETURN_IF_ERROR(still_wanted(endpoints));

  emit_launch_progress(events, "java", "Finding Java...", 0.85);
  const JavaSearch search = environment.java_search ? environment.java_search() : JavaSearch{};
  ASSIGN_OR_RETURN(std::string java, choose_launch_java(profile->java_path, profile->mc_version, search,
                                                        environment.java_probes.get()));

  emit_launch_progress(events, "launching", "Starting Minecraft...", 0.95);
  const LaunchOptions options = fill_launch_options(*profile, account, folders, version, std::move(java),
                                                    environment.oauth_client_id, std::move(game_assets));
  ASSIGN_OR_RETURN(std::string classpath,
                   build_classpath(version, folders.libraries_dir, folders.client_jar, environment.os_name,
                                   environment.classpath_separator));
  const std::vector<std::string> jvm_arguments =
      build_jvm_arguments(version, options, classpath, environment.os_name);
  const std::vector<std::string> game_arguments = build_game_arguments(version, options);
  RETURN_IF_ERROR(still_wanted(endpoints));
  ASSIGN_OR_RETURN(StartedGame game, start_game(options, version.main_class, jvm_arguments, game_arguments));
  // Shutting down began while the game was being started: it is ended again at once (the process
  // is killed when it is let go), so no game outlives a launch the launcher gave up.
  RETURN_IF_ERROR(still_wanted(endpoints));

  emit_launch_progress(events, "running", "Minecraft is running!", 1.0, game.pid);
  // Handed over only after the last report, so a game that ends at once is
  // still reported after "running".
  std::shared_ptr<GameWatchers> watchers =
      environment.watchers ? environment.watchers : std::make_shared<GameWatchers>();
  watchers->watch(std::move(game.process), events, options.access_token);
  return {};
}

}  // namespace fenro
