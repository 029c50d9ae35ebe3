#pragma once
// Completing a sign-in: the Xbox Live / XSTS / game-services chain for a
// Microsoft token, reported to the page step by step as "auth-progress", and
// the new account stored as the one active account.

#include <string_view>

#include "model/account.h"
#include "model/result.h"
#include "src/core/app_state.h"
#include "src/core/events.h"

namespace fenro {

inline constexpr std::string_view kAuthProgressEvent = "auth-progress";

// Runs the four requests against state.endpoints.  On success the account
// replaces any earlier one with the same uuid, becomes the only active one and
// the list is saved.  A failing request leaves the accounts untouched; a
// failing save keeps the changed list in memory and fails with the save's text.
Result<AuthResult> ms_auth_complete(AppState& state, const EventSink& events,
                                    std::string_view ms_access_token, std::string_view ms_refresh_token);

}  // namespace fenro
