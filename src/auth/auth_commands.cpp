#include "src/auth/auth_commands.h"

#include <optional>
#include <utility>

#include "src/auth/device_code.h"
#include "src/auth/sign_in.h"

namespace fenro {

void register_auth_commands(CommandTable& table, std::string oauth_client_id) {
  auto settings_for = [oauth_client_id](const CommandContext& call) {
    return AuthSettings{call.state.endpoints, oauth_client_id};
  };

  table.add("ms_auth_start", [settings_for](const CommandContext& call) -> Result<std::string> {
    Result<DeviceCodeResponse> started = ms_auth_start(settings_for(call));
    if (!started) return std::move(started).take_error();
    return answer_json(*started);
  });

  table.add("ms_auth_poll", [settings_for](const CommandContext& call) -> Result<std::string> {
    Result<std::string> device_code = read_arg<std::string>(call, "deviceCode");
    if (!device_code) return std::move(device_code).take_error();
    Result<std::optional<MsTokenResponse>> polled = ms_auth_poll(settings_for(call), *device_code);
    if (!polled) return std::move(polled).take_error();
    if (!*polled) return answer_null();
    return answer_json(**polled);
  });

  table.add("ms_auth_complete", [](const CommandContext& call) -> Result<std::string> {
    Result<std::string> access_token = read_arg<std::string>(call, "accessToken");
    if (!access_token) return std::move(access_token).take_error();
    Result<std::string> refresh_token = read_arg<std::string>(call, "refreshToken");
    if (!refresh_token) return std::move(refresh_token).take_error();
    Result<AuthResult> result = ms_auth_complete(call.state, call.events, *access_token, *refresh_token);
    if (!result) return std::move(result).take_error();
    return answer_json(*result);
  });
}

}  // namespace fenro
