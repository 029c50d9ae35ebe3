#pragma once
// A profile's mods, resource packs and shader packs: the list lives only in
// <data>/instances/<profile id>/resources.json, guarded by no lock of the
// shared state.  Also the one check every use of a profile id as a folder name
// goes through.

#include <filesystem>
#include <string_view>
#include <vector>

#include "model/instance_resource.h"
#include "model/result.h"
#include "src/core/dispatch.h"

namespace fenro {

// True when the id is one plain folder name: not empty, not "." or "..", and
// without '/', '\\', ':' or NUL, so that it can never name a path of its own.
bool is_plain_folder_name(std::string_view name);

// Ok for a plain folder name; else the error "Invalid profile id: {}".
Status check_profile_id(std::string_view profile_id);

// Ok for a plain folder name; else the error "Invalid version id: {}".  A game version names the
// folder its client jar and natives go to, and it comes from outside (a profile, an imported pack,
// the version manifest).
Status check_version_id(std::string_view version_id);

// <data_dir>/instances/<profile_id>; check the id first.
std::filesystem::path instance_dir(const std::filesystem::path& data_dir, std::string_view profile_id);

// The list in file order; an empty list when the file does not exist.  Errors
// are the cause's own text (system error or JSON reader error), nothing in front.
Result<std::vector<InstanceResource>> get_instance_resources(const std::filesystem::path& data_dir,
                                                             std::string_view profile_id);

// Creates the instance folder as needed and writes the list whole.  Errors are
// the cause's own text.
Status save_instance_resources(const std::filesystem::path& data_dir, std::string_view profile_id,
                               const std::vector<InstanceResource>& resources);

// get_instance_resources, save_instance_resources.
void register_instance_resource_commands(CommandTable& table);

}  // namespace fenro
