/*
 * Keeps a profile's resource list as one JSON file and turns ids into folder names. Reading and
 * saving both check the profile id before they build a path from it, so a refused id touches no
 * file. The two commands decode their arguments, pass on the data folder from the shared state and
 * turn the result into an answer.
 */
#include "src/core/instance_resources.h"

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "model/json.h"
#include "model/result_macros.h"
#include "model/utf8.h"
#include "src/core/create_dirs.h"
#include "src/platform/atomic_file.h"

namespace fenro {

bool is_plain_folder_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The length 4 keeps the NUL in the set; without it the view would end before the NUL and "a\0b"
  // would pass.
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

Status check_profile_id(std::string_view profile_id) {
  if (!is_plain_folder_name(profile_id)) return err("Invalid profile id: " + std::string(profile_id));
  return {};
}

Status check_version_id(std::string_view version_id) {
  if (!is_plain_folder_name(version_id)) return err("Invalid version id: " + std::string(version_id));
  return {};
}

// Joining an absolute path drops everything before it, and ".." climbs out, so an unchecked id
// could lead outside the data folder.
std::filesystem::path instance_dir(const std::filesystem::path& data_dir, std::string_view profile_id) {
  return data_dir / "instances" / std::filesystem::path(std::string(profile_id));
}

Result<std::vector<InstanceResource>> get_instance_resources(const std::filesystem::path& data_dir,
                                                             std::string_view profile_id) {
  RETURN_IF_ERROR(check_profile_id(profile_id));
  std::filesystem::path path = instance_dir(data_dir, profile_id) / "resources.json";
  // Whatever makes stat fail counts as "no file": a plain file in place of the instances folder
  // also gives an empty list.
  struct stat info {};
  // No file yet (or no folder): the profile has never saved resources.
  if (::stat(path.c_str(), &info) != 0) return std::vector<InstanceResource>{};
  ASSIGN_OR_RETURN(auto text, read_file(path));
  if (!is_valid_utf8(text)) return err("stream did not contain valid UTF-8");
  return json::from_text<std::vector<InstanceResource>>(text);
}

Status save_instance_resources(const std::filesystem::path& data_dir, std::string_view profile_id,
                               const std::vector<InstanceResource>& resources) {
  RETURN_IF_ERROR(check_profile_id(profile_id));
  std::filesystem::path folder = instance_dir(data_dir, profile_id);
  // On a profile's first save the folder does not exist yet, so it has to come before the file.
  RETURN_IF_ERROR(create_dirs(folder));
  return write_file_atomic(folder / "resources.json", json::to_pretty(resources));
}

void register_instance_resource_commands(CommandTable& table) {
  table.add("get_instance_resources", [](const CommandContext& call) -> Result<std::string> {
    ASSIGN_OR_RETURN(auto profile_id, read_arg<std::string>(call, "profileId"));
    ASSIGN_OR_RETURN(auto resources, get_instance_resources(call.state.data_dir, profile_id));
    return answer_json(resources);
  });
  table.add("save_instance_resources", [](const CommandContext& call) -> Result<std::string> {
    ASSIGN_OR_RETURN(auto profile_id, read_arg<std::string>(call, "profileId"));
    ASSIGN_OR_RETURN(auto resources, read_arg<std::vector<InstanceResource>>(call, "resources"));
    return answer_status(save_instance_resources(call.state.data_dir, profile_id, resources));
  });
}

}  // namespace fenro
