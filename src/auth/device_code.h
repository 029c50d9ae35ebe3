#pragma once
// The device-code sign-in with the Microsoft identity platform: asking for a
// device code and polling the token endpoint once.  Nothing is kept between
// calls; the device code travels through the page.

#include <optional>
#include <string>
#include <string_view>

#include "model/auth_documents.h"
#include "model/result.h"
#include "src/auth/auth_settings.h"

namespace fenro {

Result<DeviceCodeResponse> ms_auth_start(const AuthSettings& settings);

// The tokens once the user has signed in; none while the sign-in is still
// pending ("authorization_pending", "slow_down").
Result<std::optional<MsTokenResponse>> ms_auth_poll(const AuthSettings& settings,
                                                    std::string_view device_code);

// The debug form of an optional text: None, or Some("...") with quotes,
// backslashes and control characters escaped.
std::string debug_optional_text(const std::optional<std::string>& text);

}  // namespace fenro
