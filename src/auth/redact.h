#pragma once
// Cutting and masking of service answers before they reach a log line or an
// error text: a sign-in answer can carry tokens and device codes, and neither
// may leave the process through the log or the page.

#include <cstddef>
#include <string>
#include <string_view>

namespace fenro {

// The first min(n, size) bytes of `text`; when byte n falls inside a UTF-8
// sequence the cut moves back to the start of that character, so a UTF-8
// text gives whole characters.
std::string preview_body_prefix(std::string_view text, std::size_t n);

// What replaces a secret value.
inline constexpr std::string_view kSecretMask = "***";

// `body` with the text value of every member named "access_token",
// "refresh_token", "id_token", "Token" or "device_code" replaced by
// kSecretMask, at any depth.  Works on whatever the service sent: text that is
// not JSON is scanned the same way, and an unterminated value is masked to the
// end.
std::string mask_secrets(std::string_view body);

}  // namespace fenro
