/*
 * Keeps the list of profiles in the shared state and its copy in profiles.json in step. The page's
 * commands read their arguments, call the functions here and turn the outcome into an answer. Each
 * change edits the list in memory first and then writes the whole list out, so a failed write
 * reports an error but does not undo the edit.
 */
#include "src/core/profile_store.h"

#include "model/json.h"
#include "model/result_macros.h"
#include "src/platform/atomic_file.h"

namespace fenro {

Status save_profiles(AppState& state) {
  return state.profiles.with([&](std::vector<Profile>& profiles) -> Status {
    // Writing the program's own records cannot fail, so "Failed to serialize
    // profiles" never arises here.
    std::string text = json::to_pretty(profiles);
    Status written = write_file_atomic(state.data_dir / "profiles.json", text);
    if (!written) return err("Failed to write profiles: " + written.error());
    return {};
  });
}

void remove_profiles_with_id(std::vector<Profile>& profiles, std::string_view id) {
  std::erase_if(profiles, [&](const Profile& profile) { return profile.id == id; });
}

std::vector<Profile> get_profiles(AppState& state) { return state.profiles.copy(); }

Result<Profile> create_profile(AppState& state, Profile profile) {
  Profile stored = state.profiles.with([&](std::vector<Profile>& profiles) {
    profile.id = state.ids.new_id();
    profile.created = format_rfc3339(state.ids.now());
    profiles.push_back(profile);
    return profile;
  });
  // The save takes the lock itself, so it must come after the block above has let go of it.
  // Another command may change the list in between; that change is then saved too, and `stored`
  // still holds the profile as it was appended.
  RETURN_IF_ERROR(save_profiles(state));
  return stored;
}

Status update_profile(AppState& state, const Profile& profile) {
  state.profiles.with([&](std::vector<Profile>& profiles) {
    for (Profile& held : profiles) {
      if (held.id == profile.id) {
        // The whole record is replaced, `created` included.
        held = profile;
        break;
      }
    }
  });
  return save_profiles(state);
}

Status delete_profile(AppState& state, const std::string& id) {
  state.profiles.with([&](std::vector<Profile>& profiles) { remove_profiles_with_id(profiles, id); });
  return save_profiles(state);
}

void register_profile_commands(CommandTable& table) {
  table.add("get_profiles", [](const CommandContext& call) { return answer_json(get_profiles(call.state)); });
  table.add("create_profile", [](const CommandContext& call) -> Result<std::string> {
    // A missing or malformed argument returns here, before the list or the file is touched.
    ASSIGN_OR_RETURN(auto profile, read_arg<Profile>(call, "profile"));
    ASSIGN_OR_RETURN(auto created, create_profile(call.state, std::move(profile)));
    return answer_json(created);
  });
  table.add("update_profile", [](const CommandContext& call) -> Result<std::string> {
    ASSIGN_OR_RETURN(auto profile, read_arg<Profile>(call, "profile"));
    return answer_status(update_profile(call.state, profile));
  });
  table.add("delete_profile", [](const CommandContext& call) -> Result<std::string> {
    ASSIGN_OR_RETURN(auto id, read_arg<std::string>(call, "id"));
    return answer_status(delete_profile(call.state, id));
  });
}

}  // namespace fenro
