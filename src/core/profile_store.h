#pragma once
// The game profiles: the list in the shared state, its copy in profiles.json,
// and the page's profile commands.

#include <string>
#include <string_view>
#include <vector>

#include "model/profile.h"
#include "model/result.h"
#include "src/core/app_state.h"
#include "src/core/dispatch.h"

namespace fenro {

// Takes the profiles lock and holds it while the whole list is written to
// profiles.json.  Errors: "Failed to serialize profiles: {}" or
// "Failed to write profiles: {}".  Call it without holding the profiles lock.
Status save_profiles(AppState& state);

// Removes every profile whose id equals `id` byte for byte; the rest keep their order.
void remove_profiles_with_id(std::vector<Profile>& profiles, std::string_view id);

std::vector<Profile> get_profiles(AppState& state);

// Appends the profile with a new id and creation time, saves, and gives the
// stored profile.  A failed save keeps the profile in memory.
Result<Profile> create_profile(AppState& state, Profile profile);

// Replaces the first profile with the same id (none matching is no error), then saves.
Status update_profile(AppState& state, const Profile& profile);

// Removes every profile with the id (its instance folder stays on disk), then saves.
Status delete_profile(AppState& state, const std::string& id);

// get_profiles, create_profile, update_profile, delete_profile.
void register_profile_commands(CommandTable& table);

}  // namespace fenro
