#include "src/auth/device_code.h"

#include <fmt/format.h>

#include <chrono>
#include <utility>

#include "model/json.h"
#include "src/auth/redact.h"
#include "src/platform/http.h"
#include "src/platform/http_document.h"
#include "src/platform/log.h"

namespace fenro {

namespace {

constexpr std::chrono::milliseconds kPollTimeout{15000};
constexpr std::size_t kDeviceCodePreview = 500;
constexpr std::size_t kPollPreview = 200;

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
  Result<HttpResponse> response = http_send(request);
  if (!response) return err(fmt::format("Failed to request device code: {}", response.error()));
  Result<std::string> body = body_as_text(std::move(response->body));
  if (!body) return err(fmt::format("Failed to read device code response: {}", body.error()));

  // The answer carries the device code, which must not reach the log or the page's error box.
  std::string masked = mask_secrets(*body);
  logger("auth")->info("[Auth] Device code response (HTTP {}): {}", response->status,
                       preview_body_prefix(masked, kDeviceCodePreview));
  if (!is_success(response->status)) {
    return err(fmt::format("Microsoft returned HTTP {}: {}", response->status, masked));
  }
  Result<DeviceCodeResponse> record = json::from_text<DeviceCodeResponse>(*body);
  if (!record) {
    return err(fmt::format("Failed to parse device code response: {} \u2014 Body: {}", record.error(),
                           preview_body_prefix(masked, kDeviceCodePreview)));
  }
  return record;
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
  Result<HttpResponse> response = http_send(request);
  if (!response) return err(fmt::format("Failed to poll for token: {}", response.error()));
  Result<std::string> body = body_as_text(std::move(response->body));
  if (!body) return err(fmt::format("Failed to read response: {}", body.error()));

  // Masked before the cut, so a token split by the cut cannot leak either; an answer that echoes
  // the device code it was sent is masked too.
  log->info("[Auth] Poll response HTTP {}: {}", response->status,
            preview_body_prefix(mask_answer(*body, {device_code}), kPollPreview));

  if (is_success(response->status)) {
    log->info("[Auth] Token received! Starting full auth chain...");
    Result<MsTokenResponse> tokens = json::from_text<MsTokenResponse>(*body);
    if (!tokens) return err(fmt::format("Failed to parse token: {}", tokens.error()));
    return std::optional<MsTokenResponse>(std::move(*tokens));
  }

  Result<PollError> parsed = json::from_text<PollError>(*body);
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
