/*
 * Turns a Microsoft access token into a game access token and player profile through four requests
 * made in order: Xbox Live, XSTS, game login and profile. Each step needs what an earlier one
 * returned: the Xbox Live token goes to XSTS, the user hash and XSTS token go to the login, and
 * the login's token opens the profile. run_xbox_chain drives the steps, stops at the first failure
 * and collects each token so that later error texts can be masked. Each request function also
 * masks the token it sent itself.
 */
#include "src/auth/xbox_requests.h"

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

// Applies to each request, not to the chain as a whole: four requests in a row may take up to 4 x
// 30 = 120 seconds.
constexpr std::chrono::milliseconds kRequestTimeout{30000};

// The order of the four texts matters: sending failed, reading failed, bad status, parsing failed.
// The first two take an error, the third the status and body, and the fourth an error and the
// body.
constexpr RequestTexts kXboxLiveTexts{"Xbox Live auth failed: {}", "Failed to read Xbox Live response: {}",
                                      "Xbox Live auth failed (HTTP {}): {}",
                                      "Failed to parse Xbox Live response: {} \u2014 Body: {}"};
constexpr RequestTexts kXstsTexts{"XSTS auth failed: {}", "Failed to read XSTS response: {}",
                                  "XSTS auth failed (HTTP {}): {}",
                                  "Failed to parse XSTS response: {} \u2014 Body: {}"};
constexpr RequestTexts kLoginTexts{"MC login failed: {}", "Failed to read MC login response: {}",
                                   "Minecraft login failed (HTTP {}): {}",
                                   "Failed to parse MC login response: {} \u2014 Body: {}"};
constexpr RequestTexts kProfileTexts{"Failed to get MC profile: {}", "Failed to read MC profile response: {}",
                                     "Failed to get MC profile (HTTP {}): {}",
                                     "Failed to parse MC profile: {} \u2014 Body: {}"};

// Every request of the chain runs under the same time-out and the endpoints' transfer limits.
HttpRequest timed(HttpRequest request, const TransferLimits& limits) {
  request.timeout = kRequestTimeout;
  request.limits = limits;
  return request;
}

// Builds a POST without a time-out or limits, so callers pass the result through timed().
HttpRequest json_request(std::string url, const json::Value& body, bool with_accept) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers.emplace_back("Content-Type", "application/json");
  if (with_accept) request.headers.emplace_back("Accept", "application/json");
  // The generic value's members are kept in byte order, so the body's keys are sorted.
  request.body = json::to_compact(body);
  return request;
}

// The XSTS refusal code of an error body: a non-negative integer "XErr" member.
std::optional<std::uint64_t> xsts_error_code(std::string_view body) {
  // A body that is not JSON, or not an object, is no error here: the caller falls back to the
  // general status message.
  Result<json::Value> value = json::parse(body);
  if (!value || !value->is_object()) return std::nullopt;
  const json::Value* xerr = value->find("XErr");
  if (xerr == nullptr || !xerr->is_u64()) return std::nullopt;
  return xerr->as_u64();
}

}  // namespace

// Maps the code's distance from the base to a text: 2148916238 gives 5, the child account message.
// 2148916234 gives 1, which has no case and ends in the default, as does 2148916232, which wraps
// to a huge number.
std::string xsts_error_message(std::uint64_t xerr, std::string_view xbox_web_site_host) {
  // Codes are numbered from 2148916233; the difference wraps for smaller codes.
  switch (xerr - 2148916233u) {
    case 0:
      return fmt::format("This Microsoft account has no Xbox account. Please create one at {} first.",
                         xbox_web_site_host);
    case 2:
      return "Xbox Live is not available in your country/region.";
    case 3:
    case 4:
      return fmt::format("Adult verification needed. Please sign in at {}.", xbox_web_site_host);
    case 5:
      return "This is a child account. A parent must add this account to a Microsoft family.";
    default:
      return "Unknown Xbox error.";
  }
}

Result<XboxLiveAuth> authenticate_xbox_live(const Endpoints& endpoints, std::string_view ms_access_token) {
  // The access token goes into the ticket behind "d=".
  json::Object properties{{"AuthMethod", "RPS"},
                          {"RpsTicket", fmt::format("d={}", ms_access_token)},
                          {"SiteName", endpoints.xbox_live_site_name}};
  json::Object body{{"Properties", std::move(properties)},
                    {"RelyingParty", endpoints.xbox_live_relying_party},
                    {"TokenType", "JWT"}};
  ASSIGN_OR_RETURN(
      XboxLiveResponse parsed,
      fetch_json<XboxLiveResponse>(
          timed(json_request(join_url(endpoints.xbox_user_auth, "/user/authenticate"), body, true),
                endpoints.limits),
          kXboxLiveTexts, answer_mask(ms_access_token)));
  // A successful answer may still list no user. This check has to come before front(), which is
  // undefined on an empty list.
  if (parsed.display_claims.xui.empty()) return err("No Xbox user hash found");
  return XboxLiveAuth{std::move(parsed.token), std::move(parsed.display_claims.xui.front().uhs)};
}

// Sends and reads in two steps instead of using fetch_json, because a refusal's body has to be
// searched for an XErr code before the general error handling sees it.
Result<XboxLiveResponse> authorize_xsts(const Endpoints& endpoints, std::string_view xbox_live_token) {
  json::Object properties{{"SandboxId", "RETAIL"}, {"UserTokens", json::Array{json::Value(xbox_live_token)}}};
  json::Object body{{"Properties", std::move(properties)},
                    {"RelyingParty", endpoints.game_services_relying_party},
                    {"TokenType", "JWT"}};
  ASSIGN_OR_RETURN(TextReply reply,
                   send_for_text(timed(json_request(join_url(endpoints.xsts, "/xsts/authorize"), body, true),
                                       endpoints.limits),
                                 kXstsTexts));
  if (!is_success(reply.status)) {
    // With a code, the message is built from the code alone and the body is not quoted. A 401 with
    // XErr 2148916235 gives "XSTS error (2148916235): Xbox Live is not available in your
    // country/region."
    if (std::optional<std::uint64_t> code = xsts_error_code(reply.body)) {
      return err(
          fmt::format("XSTS error ({}): {}", *code, xsts_error_message(*code, endpoints.xbox_web_site_host)));
    }
  }
  // Reached by successful answers and also by failed ones without a usable code, which get the
  // HTTP status text.
  return read_reply<XboxLiveResponse>(reply, kXstsTexts, answer_mask(xbox_live_token));
}

Result<McAuthResponse> login_with_xbox(const Endpoints& endpoints, std::string_view user_hash,
                                       std::string_view xsts_token) {
  // The hash comes from the Xbox Live step and the token from XSTS: hash 123 and token T give
  // "XBL3.0 x=123;T".
  json::Object body{{"identityToken", fmt::format("XBL3.0 x={};{}", user_hash, xsts_token)}};
  // The false leaves out the Accept header that the two requests before this one send.
  return fetch_json<McAuthResponse>(
      timed(json_request(join_url(endpoints.game_services, "/authentication/login_with_xbox"), body, false),
            endpoints.limits),
      kLoginTexts, answer_mask(xsts_token));
}

Result<McProfile> fetch_minecraft_profile(const Endpoints& endpoints, std::string_view game_access_token) {
  HttpRequest request;
  request.method = "GET";
  request.url = join_url(endpoints.game_services, "/minecraft/profile");
  request.headers.emplace_back("Authorization", fmt::format("Bearer {}", game_access_token));
  ASSIGN_OR_RETURN(TextReply reply,
                   send_for_text(timed(std::move(request), endpoints.limits), kProfileTexts));
  // Has to be checked before read_reply, which would report 404 with the general status text like
  // any other failure.
  if (reply.status == 404) {
    return err("This Microsoft account does not own Minecraft. Please purchase the game first.");
  }
  return read_reply<McProfile>(reply, kProfileTexts, answer_mask(game_access_token));
}

namespace {

// The secrets a sign-in chain holds so far (the Microsoft tokens, then each token a step gave):
// any later answer may echo one of them, so every failed step's text is masked with all of them
// before it is logged or shown, on top of the step's own masking.  Views of texts that outlive it.
class ChainSecrets {
 public:
  ChainSecrets(std::string_view ms_access_token, std::string_view refresh_token)
      : held_{ms_access_token, refresh_token} {}
  // Keeps a view, not a copy, so the string behind it must stay alive and unmoved for as long as
  // masked() may be called.
  void add(std::string_view secret) { held_.push_back(secret); }
  // `text` (a failed step's) with every held secret masked.
  Error masked(std::string_view text) const { return err(mask_values(text, held_)); }

 private:
  std::vector<std::string_view> held_;
};

// The skin an account takes from its profile: the first skin's address.
std::optional<std::string> first_skin_url(const McProfile& profile) {
  // A missing list and an empty one both mean that the account has no skin.
  if (!profile.skins || profile.skins->empty()) return std::nullopt;
  return profile.skins->front().url;
}

}  // namespace

// Four starting lines but only three done lines: run_xbox_chain writes the last one itself, since
// it shows the profile's name and id. The first done line needs one placeholder, for the user
// hash.
const ChainWording kRefreshChainWording{
    {"[Auth] Step 1/4: Xbox Live authentication...", "[Auth] Step 2/4: XSTS authorization...",
     "[Auth] Step 3/4: Minecraft login...", "[Auth] Step 4/4: Fetching Minecraft profile..."},
    {"[Auth] Step 1/4: Xbox Live OK (uhs={}...)", "[Auth] Step 2/4: XSTS OK",
     "[Auth] Step 3/4: Minecraft login OK"}};

// The refresh token is not sent anywhere by the chain. It is held for masking and copied into the
// result, so the caller decides which one is kept.
Result<AuthResult> run_xbox_chain(const Endpoints& endpoints, std::string_view ms_access_token,
                                  std::string_view refresh_token, const ChainWording& wording,
                                  const std::function<void(std::size_t step)>& before_step) {
  auto log = logger("auth");
  // Steps count from 0 to 3 and index wording.starting. The callback may be empty; if set, it runs
  // before the step's log line and request.
  auto starting = [&](std::size_t step) {
    if (before_step) before_step(step);
    log->info(wording.starting[step]);
  };
  ChainSecrets held{ms_access_token, refresh_token};
  starting(0);
  Result<XboxLiveAuth> xbox = authenticate_xbox_live(endpoints, ms_access_token);
  if (!xbox) return held.masked(xbox.error());
  // Each token is added as soon as it arrives, before the next request, because the next answer
  // may already echo it. By the profile step five values are held: the two Microsoft tokens and
  // one from each of the three steps before.
  held.add(xbox->token);
  // The format is chosen by the caller at run time, so it cannot be checked when compiling. The
  // hash is passed through a prefix of 4 and not logged in full.
  log->info(fmt::runtime(wording.done[0]), preview_body_prefix(xbox->user_hash, 4));

  starting(1);
  Result<XboxLiveResponse> xsts = authorize_xsts(endpoints, xbox->token);
  if (!xsts) return held.masked(xsts.error());
  held.add(xsts->token);
  log->info(wording.done[1]);

  starting(2);
  Result<McAuthResponse> login = login_with_xbox(endpoints, xbox->user_hash, xsts->token);
  if (!login) return held.masked(login.error());
  held.add(login->access_token);
  log->info(wording.done[2]);

  starting(3);
  Result<McProfile> profile = fetch_minecraft_profile(endpoints, login->access_token);
  if (!profile) return held.masked(profile.error());
  std::optional<std::string> skin = first_skin_url(*profile);
  log->info("[Auth] Step 4/4: Profile OK \u2014 {} ({})", profile->name, profile->id);

  // Moving out of login and xbox is possible only here, after the last call to held.masked(),
  // since held has views into their strings. The user hash ends up as the account's xuid.
  return AuthResult{{profile->id, profile->name, std::move(skin)},
                    std::move(login->access_token),
                    std::string(refresh_token),
                    std::move(xbox->user_hash)};
}

}  // namespace fenro
