#pragma once
// The page's file-system scope: which paths the fs operations (and the store and image files)
// may touch.

#include <filesystem>
#include <optional>
#include <string_view>

#include "model/result.h"
#include "src/shell/plugins.h"

namespace fenro {

// `path` (absolute) with every symbolic link that exists on the way followed and ".." parts folded
// in the order the system would; nullopt for a loop of links (more than 40).
std::optional<std::filesystem::path> follow_links(const std::filesystem::path& path);

// The page's path as the operations use it (absolute, ".." folded), when it lies in the scope of
// `env`: its folded form and its followed form (follow_links) each match an allow entry and no
// deny entry. Otherwise "forbidden path: {}" with `given` unchanged (also for a relative path).
Result<std::filesystem::path> scoped_path(const PluginEnv& env, std::string_view given);

}  // namespace fenro
