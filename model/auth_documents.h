#pragma once
// The answers of the sign-in services: the Microsoft identity platform's
// device-code, token and error answers, the Xbox Live / XSTS answer, and the
// Minecraft services login and game profile.  Keys are the services' own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/json.h"

namespace fenro {

struct DeviceCodeResponse {
  std::string user_code;
  std::string device_code;
  std::string verification_uri;
  std::uint64_t expires_in = 0;
  std::uint64_t interval = 0;
  std::optional<std::string> message;

  friend bool operator==(const DeviceCodeResponse&, const DeviceCodeResponse&) = default;
};

// The token endpoint's answer while the device-code sign-in is not done (or has failed).
struct PollError {
  std::string error;
  std::optional<std::string> error_description;

  friend bool operator==(const PollError&, const PollError&) = default;
};

struct MsTokenResponse {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::string token_type;
  std::uint64_t expires_in = 0;

  friend bool operator==(const MsTokenResponse&, const MsTokenResponse&) = default;
};

struct XuiClaim {
  std::string uhs;

  friend bool operator==(const XuiClaim&, const XuiClaim&) = default;
};

struct DisplayClaims {
  std::vector<XuiClaim> xui;

  friend bool operator==(const DisplayClaims&, const DisplayClaims&) = default;
};

// Xbox Live user authentication and XSTS authorization answer alike.
struct XboxLiveResponse {
  std::string token;
  DisplayClaims display_claims;

  friend bool operator==(const XboxLiveResponse&, const XboxLiveResponse&) = default;
};

struct McAuthResponse {
  std::string access_token;
  std::string token_type;
  std::uint64_t expires_in = 0;

  friend bool operator==(const McAuthResponse&, const McAuthResponse&) = default;
};

struct McSkin {
  std::string url;
  std::string variant;

  friend bool operator==(const McSkin&, const McSkin&) = default;
};

struct McProfile {
  std::string id;
  std::string name;
  std::optional<std::vector<McSkin>> skins;

  friend bool operator==(const McProfile&, const McProfile&) = default;
};

template <>
struct json::Record<DeviceCodeResponse> {
  static constexpr std::string_view name = "DeviceCodeResponse";
  static constexpr auto fields = std::make_tuple(
      json::required("user_code", &DeviceCodeResponse::user_code),
      json::required("device_code", &DeviceCodeResponse::device_code),
      // Some answers name the page "verification_url"; both fill the one field.
      json::with_alias(json::required("verification_uri", &DeviceCodeResponse::verification_uri),
                       "verification_url"),
      json::required("expires_in", &DeviceCodeResponse::expires_in),
      json::required("interval", &DeviceCodeResponse::interval),
      json::optional("message", &DeviceCodeResponse::message));
};

template <>
struct json::Record<PollError> {
  static constexpr std::string_view name = "PollError";
  static constexpr auto fields =
      std::make_tuple(json::required("error", &PollError::error),
                      json::optional("error_description", &PollError::error_description));
};

template <>
struct json::Record<MsTokenResponse> {
  static constexpr std::string_view name = "MsTokenResponse";
  static constexpr auto fields =
      std::make_tuple(json::required("access_token", &MsTokenResponse::access_token),
                      json::optional("refresh_token", &MsTokenResponse::refresh_token),
                      json::required("token_type", &MsTokenResponse::token_type),
                      json::required("expires_in", &MsTokenResponse::expires_in));
};

template <>
struct json::Record<XuiClaim> {
  static constexpr std::string_view name = "XuiClaim";
  static constexpr auto fields = std::make_tuple(json::required("uhs", &XuiClaim::uhs));
};

template <>
struct json::Record<DisplayClaims> {
  static constexpr std::string_view name = "DisplayClaims";
  static constexpr auto fields = std::make_tuple(json::required("xui", &DisplayClaims::xui));
};

template <>
struct json::Record<XboxLiveResponse> {
  static constexpr std::string_view name = "XboxLiveResponse";
  static constexpr auto fields =
      std::make_tuple(json::required("Token", &XboxLiveResponse::token),
                      json::required("DisplayClaims", &XboxLiveResponse::display_claims));
};

template <>
struct json::Record<McAuthResponse> {
  static constexpr std::string_view name = "McAuthResponse";
  static constexpr auto fields =
      std::make_tuple(json::required("access_token", &McAuthResponse::access_token),
                      json::required("token_type", &McAuthResponse::token_type),
                      json::required("expires_in", &McAuthResponse::expires_in));
};

template <>
struct json::Record<McSkin> {
  static constexpr std::string_view name = "McSkin";
  static constexpr auto fields =
      std::make_tuple(json::required("url", &McSkin::url), json::required("variant", &McSkin::variant));
};

template <>
struct json::Record<McProfile> {
  static constexpr std::string_view name = "McProfile";
  static constexpr auto fields =
      std::make_tuple(json::required("id", &McProfile::id), json::required("name", &McProfile::name),
                      json::optional("skins", &McProfile::skins));
};

}  // namespace fenro
