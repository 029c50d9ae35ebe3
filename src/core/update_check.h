#pragma once
// The update check: asks the maker's update server for its manifest and tells
// the page whether it names a version other than the running one.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "model/result.h"
#include "model/update_info.h"
#include "src/core/dispatch.h"
#include "src/platform/transfer_limits.h"

namespace fenro {

inline constexpr std::string_view kUpdateManifestPath = "/raveruro/version.json";
inline constexpr std::chrono::milliseconds kUpdateCheckTimeout{10'000};

struct UpdateCheck {
  std::string manifest_url;
  std::string current_version;
  std::chrono::milliseconds timeout = kUpdateCheckTimeout;
  TransferLimits limits;
};

// The manifest's address on the update server (`server` without the path; a trailing "/" is dropped).
std::string update_manifest_url(std::string_view server);

// The manifest's record when its version differs (byte for byte) from the current one, none when it
// is the same or the server answers a status outside 200 to 299.  Errors:
// "Failed to check updates: {}" (transport) and "Failed to parse update info: {}" (body).
Result<std::optional<UpdateInfo>> check_for_updates(const UpdateCheck& check);

// check_for_updates, against the update server of the state's endpoints and this build's version.
void register_update_command(CommandTable& table);

}  // namespace fenro
