/*
 * Connects the page's sign-in commands to the functions that do the work: a handler reads its
 * arguments, makes one call and turns the result into JSON. The first argument or call that fails
 * ends the handler with that error.
 */
#include "src/auth/auth_commands.h"

#include <optional>
#include <string>

#include "model/result_macros.h"
#include "src/auth/device_code.h"
#include "src/auth/sign_in.h"

namespace fenro {

void register_auth_commands(CommandTable& table, std::string oauth_client_id) {
  // The id is captured by value because the handlers stay in the table after this function has
  // returned. The addresses are taken from the state at each call.
  auto settings_for = [oauth_client_id](const CommandContext& call) {
    return AuthSettings{call.state.endpoints, oauth_client_id};
  };

  table.add("ms_auth_start", [settings_for](const CommandContext& call) -> Result<std::string> {
    ASSIGN_OR_RETURN(DeviceCodeResponse started, ms_auth_start(settings_for(call)));
    return answer_json(started);
  });

  table.add("ms_auth_poll", [settings_for](const CommandContext& call) -> Result<std::string> {
    ASSIGN_OR_RETURN(std::string device_code, read_arg<std::string>(call, "deviceCode"));
    ASSIGN_OR_RETURN(std::optional<MsTokenResponse> polled, ms_auth_poll(settings_for(call), device_code));
    // A pending sign-in is a success with no tokens, so the page gets null and not an error.
    if (!polled) return answer_null();
    return answer_json(*polled);
  });

  table.add("ms_auth_complete", [](const CommandContext& call) -> Result<std::string> {
    ASSIGN_OR_RETURN(std::string access_token, read_arg<std::string>(call, "accessToken"));
    ASSIGN_OR_RETURN(std::string refresh_token, read_arg<std::string>(call, "refreshToken"));
    ASSIGN_OR_RETURN(AuthResult result,
                     ms_auth_complete(call.state, call.events, access_token, refresh_token));
    return answer_json(result);
  });
}

}  // namespace fenro
