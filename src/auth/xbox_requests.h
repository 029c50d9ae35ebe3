#pragma once
// The four requests that turn a Microsoft access token into a game account:
// Xbox Live user authentication, XSTS authorization, the game-services login
// and the game profile; and the chain that runs them in that order.
//
// Each request sends one fresh transfer with a 30-second time-out and fails
// with its own fixed text; nothing is retried.  Bodies quoted in a failure
// text have their token values masked, and so has the secret the request
// carried wherever the answer echoes it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/account.h"
#include "model/auth_documents.h"
#include "model/result.h"
#include "src/platform/endpoints.h"

namespace fenro {

struct XboxLiveAuth {
  std::string token;      // the Xbox Live user token
  std::string user_hash;  // "uhs" of the first user claim
};

Result<XboxLiveAuth> authenticate_xbox_live(const Endpoints& endpoints, std::string_view ms_access_token);

// The XSTS answer; its token is the XSTS token.
Result<XboxLiveResponse> authorize_xsts(const Endpoints& endpoints, std::string_view xbox_live_token);

Result<McAuthResponse> login_with_xbox(const Endpoints& endpoints, std::string_view user_hash,
                                       std::string_view xsts_token);

Result<McProfile> fetch_minecraft_profile(const Endpoints& endpoints, std::string_view game_access_token);

// The message of an XSTS "XErr" code.
std::string xsts_error_message(std::uint64_t xerr, std::string_view xbox_web_site_host);

// What the chain logs as it goes (the sign-in and the token refresh word it differently): the line
// before each of the four steps, and the line after each of the first three; `done[0]` may show
// the start of the user hash ({}).  The line after the profile is the same for both.
struct ChainWording {
  std::array<std::string_view, 4> starting;
  std::array<std::string_view, 3> done;
};

// The token refresh's wording.
extern const ChainWording kRefreshChainWording;

// The whole chain for a Microsoft access token, logging each step on the
// "auth" target; `before_step`, when given, is called with the step's index (0 to 3) before
// its line is logged.  `refresh_token` is only carried into the result.  The first
// failing step ends the chain with its text, every secret of the chain masked.
Result<AuthResult> run_xbox_chain(const Endpoints& endpoints, std::string_view ms_access_token,
                                  std::string_view refresh_token,
                                  const ChainWording& wording = kRefreshChainWording,
                                  const std::function<void(std::size_t step)>& before_step = {});

}  // namespace fenro
