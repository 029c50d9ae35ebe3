#pragma once
// The launch: from a profile id to a running game.  Takes copies of the
// profile, the active account and the settings, refreshes the account's
// tokens, brings every game file to disk, installs the instance content,
// picks Java and starts the game, reporting each stage as "launch:progress".

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "model/profile.h"
#include "model/result.h"
#include "src/auth/auth_settings.h"
#include "src/core/app_state.h"
#include "src/core/events.h"
#include "src/minecraft/game_process.h"
#include "src/minecraft/instance_content.h"
#include "src/minecraft/java.h"
#include "src/minecraft/libraries.h"

namespace fenro {

// What a launch needs of the application besides the shared state.  The
// defaults describe this program on this system; tests put their own in.
struct LaunchEnvironment {
  // Sent with the token refresh and to the game.
  std::string oauth_client_id = built_in_oauth_client_id();
  // The folder whose "resources" folder holds the launcher's own mod.
  ResourceDirSource resource_dir = application_resource_dir;
  // Where Java is looked for when a profile names none; asked on every launch.
  std::function<JavaSearch()> java_search = java_search_from_environment;
  // What the runtimes found there answered, kept for the program's life (the
  // launch and the detect_java command share it).
  std::shared_ptr<JavaProbeCache> java_probes = std::make_shared<JavaProbeCache>();
  // The system the version documents' rules are read for, and its class-path separator.
  std::string os_name = std::string(kHostOsName);
  std::string classpath_separator = std::string(kClasspathSeparator);
  // Watches every started game until it ends.
  std::shared_ptr<GameWatchers> watchers = std::make_shared<GameWatchers>();
};

// The folders of one launch.
struct LaunchFolders {
  std::filesystem::path versions_dir;   // data/versions: what a version id names stays beneath it
  std::filesystem::path version_dir;    // data/versions/<mc_version>
  std::filesystem::path client_jar;     // version_dir/<mc_version>.jar
  std::filesystem::path natives_dir;    // version_dir/natives
  std::filesystem::path libraries_dir;  // data/libraries
  std::filesystem::path assets_dir;     // data/assets
  std::filesystem::path instances_dir;  // data/instances
  // instances/<game_dir> when the profile names one (an absolute one stands
  // for itself), else instances/<profile id>.
  std::filesystem::path game_dir;
};

// Error: "Invalid profile id: {}" when the game folder would be named after an
// id that is not one plain folder name.
Result<LaunchFolders> launch_folders(const std::filesystem::path& data_dir, const Profile& profile);

// The whole launch; success once the game has started (its end is reported by
// its watcher).  Errors are the failing stage's text; after a failure no
// further event is sent.  Once the back end is shutting down (the endpoints'
// stop flag), the launch ends at its next step with
// "cancelled: the launcher is shutting down" and starts no game.
Status run_launch_pipeline(const LaunchEnvironment& environment, const EventSink& events, AppState& state,
                           std::string_view profile_id);

}  // namespace fenro
