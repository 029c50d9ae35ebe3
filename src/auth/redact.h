#pragma once
// Cutting and masking of service answers before they reach a log line or an
// error text: a sign-in answer can carry tokens and device codes, and neither
// may leave the process through the log or the page.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// Secrets shorter than this are not looked for by mask_values: a text that short is no secret
// worth guarding, and masking it would garble every answer it happens to occur in.
inline constexpr std::size_t kMinMaskedSecret = 8;

// `text` with every occurrence of each of `secrets` (the secrets a request carried: a device code,
// a token) replaced by kSecretMask: as it is, and as it reads inside a JSON string (quotes,
// backslashes and control characters escaped, "/" written either way).  For an answer that echoes
// what it was sent, in its error description or anywhere else.
std::string mask_values(std::string_view text, const std::vector<std::string_view>& secrets);

// mask_values over mask_secrets: every secret member's value and every secret the request carried.
std::string mask_answer(std::string_view body, const std::vector<std::string_view>& secrets);

// mask_answer with the one secret a request carried, as a function of the body: what a failure
// text may quote of that request's answer.  `secret` is a view that must outlive the function.
std::function<std::string(std::string_view)> answer_mask(std::string_view secret);

}  // namespace fenro
