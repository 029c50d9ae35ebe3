#include "src/auth/device_code.h"

#include <fmt/format.h>

#include <chrono>
#include <utility>

#include "model/json.h"
#include "model/result_macros.h"
#include "src/auth/redact.h"
#include "src/platform/http.h"
#include "src/platform/http_document.h"
#include "src/platform/json_request.h"
#include "src/platform/log.h"

namespace fenro {

namespace {

constexpr std::chrono::milliseconds kPollTimeout{15000};
constexpr std::size_t kDeviceCodePreview = 500;
constexpr std::size_t kPollPreview = 200;

constexpr RequestTexts kDeviceCodeTexts{
    "Failed to request device code: {}", "Failed to read device code response: {}",
    "Microsoft returned HTTP {}: {}", "Failed to parse device code response: {} \u2014 Body: {}"};
// A non-success status is no failure of the poll: its body says how the sign-in stands.
constexpr RequestTexts kPollTexts{"Failed to poll for token: {}", "Failed to read response: {}", "",
                                  "Failed to parse token: {}"};

}  // namespace

std::string debug_optional_text(const std::optional<std::string>& text) {
  if (!text) return "None";
  return "Some(" + json::debug_quoted(*text) + ")";
}

Result<DeviceCodeResponse> ms_auth_start(const AuthSettings& settings) {
  // No time-out of its own: the limits of every transfer bound it.
  HttpRequest request =
      form_post(join_url(settings.endpoints.identity, "/consumers/oauth2/v2.0/devicecode"),
                {{"client_id", settings.oauth_client_id}, {"scope", std::string(kOAuthScope)}});
  request.limits = settings.endpoints.limits;
  ASSIGN_OR_RETURN(TextReply reply, send_for_text(request, kDeviceCodeTexts));

  // The answer carries the device code, which must not reach the log or the page's error box.
  const std::string masked = mask_secrets(reply.body);
  logger("auth")->info("[Auth] Device code response (HTTP {}): {}", reply.status,
                       preview_body_prefix(masked, kDeviceCodePreview));
  if (!is_success(reply.status)) return status_failure(reply, kDeviceCodeTexts.status, &mask_secrets);
  return decode_reply<DeviceCodeResponse>(reply, kDeviceCodeTexts.decode, [&masked](std::string_view) {
    return preview_body_prefix(masked, kDeviceCodePreview);
  });
}

Result<std::optional<MsTokenResponse>> ms_auth_poll(const AuthSettings& settings,
                                                    std::string_view device_code) {
  auto log = logger("auth");
  // Not even a part of the code: with it anyone who reads the log could finish this sign-in.
  log->info("[Auth] Polling for token (device_code={})", kSecretMask);

  HttpRequest request = form_post(join_url(settings.endpoints.identity, "/consumers/oauth2/v2.0/token"),
                                  {{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                                   {"client_id", settings.oauth_client_id},
                                   {"device_code", std::string(device_code)}});
  request.timeout = kPollTimeout;
  request.limits = settings.endpoints.limits;
  ASSIGN_OR_RETURN(TextReply reply, send_for_text(request, kPollTexts));

  // Masked before the cut, so a token split by the cut cannot leak either; an answer that echoes
  // the device code it was sent is masked too.
  log->info("[Auth] Poll response HTTP {}: {}", reply.status,
            preview_body_prefix(mask_answer(reply.body, {device_code}), kPollPreview));

  if (is_success(reply.status)) {
    log->info("[Auth] Token received! Starting full auth chain...");
    // The text quotes the reader's error alone, never the body.
    ASSIGN_OR_RETURN(MsTokenResponse tokens,
                     decode_reply<MsTokenResponse>(reply, kPollTexts.decode,
                                                   [](std::string_view) { return std::string(); }));
    return std::optional<MsTokenResponse>(std::move(tokens));
  }

  Result<PollError> parsed = json::from_text<PollError>(reply.body);
  PollError poll_error = parsed ? std::move(*parsed) : PollError{"unknown", std::nullopt};
  if (poll_error.error == "expired_token") return err("Login expired. Please try again.");
  if (poll_error.error == "authorization_pending" || poll_error.error == "slow_down") {
    log->debug("[Auth] Still waiting...");
    return std::optional<MsTokenResponse>();
  }
  const std::string code = mask_values(poll_error.error, {device_code});
  if (poll_error.error_description)
    *poll_error.error_description = mask_values(*poll_error.error_description, {device_code});
  std::string description = debug_optional_text(poll_error.error_description);
  log->warn("[Auth] Poll error: {} - {}", code, description);
  return err(fmt::format("Auth error: {} - {}", code, description));
}

}  // namespace fenro
