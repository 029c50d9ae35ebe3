/*
 * Plain value types whose json_record ties JSON keys to members and so drives both reading and
 * writing. A key is required unless its member is a std::optional, which is empty when the key is
 * missing or null and is written back as null. Keys that a record does not list are skipped, so
 * extra keys in an answer do no harm. The field order in json_record is the order of writing and
 * of the array form.
 */
#pragma once
// The answers of the sign-in services: the Microsoft identity platform's
// device-code, token and error answers, the Xbox Live / XSTS answer, and the
// Minecraft services login and game profile.  Keys are the services' own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"

namespace fenro {

struct DeviceCodeResponse {
  std::string user_code;
  // Sent with each poll of the token endpoint, unlike user_code, which the person types in at the
  // page.
  std::string device_code;
  // One of the two key names must be there, and both together count as a duplicate. It is written
  // as verification_uri whichever was read.
  std::string verification_uri;
  // A lifetime in seconds, not a point in time.
  std::uint64_t expires_in = 0;
  // Seconds to wait between polls. Reading accepts 0 and sets no minimum.
  std::uint64_t interval = 0;
  std::optional<std::string> message;

  friend bool operator==(const DeviceCodeResponse&, const DeviceCodeResponse&) = default;
  static constexpr auto json_record() {
    return json::record(
        "DeviceCodeResponse", json::field("user_code", &DeviceCodeResponse::user_code),
        json::field("device_code", &DeviceCodeResponse::device_code),
        // Some answers name the page "verification_url"; both fill the one field.
        json::with_alias(json::field("verification_uri", &DeviceCodeResponse::verification_uri),
                         "verification_url"),
        json::field("expires_in", &DeviceCodeResponse::expires_in),
        json::field("interval", &DeviceCodeResponse::interval),
        json::field("message", &DeviceCodeResponse::message));
  }
};

// The token endpoint's answer while the device-code sign-in is not done (or has failed).
struct PollError {
  // Kept as text, so a code the program does not know still reads.
  std::string error;
  std::optional<std::string> error_description;

  friend bool operator==(const PollError&, const PollError&) = default;
  static constexpr auto json_record() {
    return json::record("PollError", json::field("error", &PollError::error),
                        json::field("error_description", &PollError::error_description));
  }
};

struct MsTokenResponse {
  std::string access_token;
  // OAuth 2.0 leaves the refresh token optional, so an answer without one is complete.
  std::optional<std::string> refresh_token;
  std::string token_type;
  // Seconds counted from the answer, so whoever stores the token must also note when it came.
  std::uint64_t expires_in = 0;

  friend bool operator==(const MsTokenResponse&, const MsTokenResponse&) = default;
  static constexpr auto json_record() {
    return json::record("MsTokenResponse", json::field("access_token", &MsTokenResponse::access_token),
                        json::field("refresh_token", &MsTokenResponse::refresh_token),
                        json::field("token_type", &MsTokenResponse::token_type),
                        json::field("expires_in", &MsTokenResponse::expires_in));
  }
};

struct XuiClaim {
  std::string uhs;

  friend bool operator==(const XuiClaim&, const XuiClaim&) = default;
  static constexpr auto json_record() { return json::record("XuiClaim", json::field("uhs", &XuiClaim::uhs)); }
};

// Mirrors the nesting of the JSON, where the claims list sits one object deeper than the token.
struct DisplayClaims {
  // An empty list reads without error, so check the size before taking the first entry.
  std::vector<XuiClaim> xui;

  friend bool operator==(const DisplayClaims&, const DisplayClaims&) = default;
  static constexpr auto json_record() {
    return json::record("DisplayClaims", json::field("xui", &DisplayClaims::xui));
  }
};

// Xbox Live user authentication and XSTS authorization answer alike.
struct XboxLiveResponse {
  // Its key is "Token" with a capital; a lower-case "token" is skipped as unknown and the field
  // reported missing.
  std::string token;
  DisplayClaims display_claims;

  friend bool operator==(const XboxLiveResponse&, const XboxLiveResponse&) = default;
  static constexpr auto json_record() {
    return json::record("XboxLiveResponse", json::field("Token", &XboxLiveResponse::token),
                        json::field("DisplayClaims", &XboxLiveResponse::display_claims));
  }
};

struct McAuthResponse {
  std::string access_token;
  std::string token_type;
  std::uint64_t expires_in = 0;

  friend bool operator==(const McAuthResponse&, const McAuthResponse&) = default;
  static constexpr auto json_record() {
    return json::record("McAuthResponse", json::field("access_token", &McAuthResponse::access_token),
                        json::field("token_type", &McAuthResponse::token_type),
                        json::field("expires_in", &McAuthResponse::expires_in));
  }
};

// Both keys are required, so one skin without a variant makes the whole profile fail to read.
struct McSkin {
  std::string url;
  std::string variant;

  friend bool operator==(const McSkin&, const McSkin&) = default;
  static constexpr auto json_record() {
    return json::record("McSkin", json::field("url", &McSkin::url), json::field("variant", &McSkin::variant));
  }
};

struct McProfile {
  std::string id;
  std::string name;
  // An empty optional means the key was missing or null; a present but empty list means the answer
  // held []. Check for a value before walking the list.
  std::optional<std::vector<McSkin>> skins;

  friend bool operator==(const McProfile&, const McProfile&) = default;
  static constexpr auto json_record() {
    return json::record("McProfile", json::field("id", &McProfile::id), json::field("name", &McProfile::name),
                        json::field("skins", &McProfile::skins));
  }
};

}  // namespace fenro
