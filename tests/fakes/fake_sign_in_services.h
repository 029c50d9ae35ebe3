/*
 * Imitates a complete sign-in, from the device code through the token exchanges to the profile.
 * Each FakeService wraps a FakeServer and turns a list of replies into a handler with its own
 * queue. FakeSignInServices gives its four services successful replies on construction, and
 * endpoints() points the client at their ports. The reply bodies embed the values in `secrets`, so
 * tests can look for known strings in what the client sends, stores or prints.
 */
#pragma once
// Test support: the four sign-in services (identity platform, Xbox Live user
// authentication, XSTS, game services) as separate HTTP servers on 127.0.0.1,
// each answering from canned replies and recording every request.

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "src/platform/endpoints.h"
#include "tests/fakes/fake_server.h"

namespace fenro::testing {

struct Canned {
  int status = 200;
  std::string body;
};

// One service on its own port, answering each path from a list of canned
// replies in turn (the last one keeps answering).
class FakeService {
 public:
  std::string url() const { return server_.base_url(); }

  // `replies` must not be empty, since the handler reads front() on every request. Replies of 400,
  // 400 and 200 answer 400, 400, 200 and then 200 for good. Another call for the same method and
  // path starts afresh with a new queue.
  void answer(const std::string& method, const std::string& path, std::vector<Canned> replies) {
    // Dispatch copies the handler for each request, so the queue is held by pointer; a queue
    // stored by value would start again from the first reply every time.
    auto queue = std::make_shared<Queue>();
    queue->replies.assign(replies.begin(), replies.end());
    server_.on(method, path, [queue](const httplib::Request&, httplib::Response& response) {
      // Parallel requests run this on different worker threads; the lock gives each its own turn
      // in the queue.
      std::lock_guard lock(queue->mutex);
      Canned reply = queue->replies.front();
      if (queue->replies.size() > 1) queue->replies.pop_front();
      response.status = reply.status;
      response.set_content(reply.body, "application/json");
    });
  }
  void answer(const std::string& method, const std::string& path, Canned reply) {
    answer(method, path, std::vector<Canned>{std::move(reply)});
  }

  // Covers all paths of this service in order of arrival, including requests that got 404.
  std::vector<fakes::RecordedRequest> requests() const { return server_.requests(); }

 private:
  struct Queue {
    std::mutex mutex;
    std::deque<Canned> replies;
  };
  fakes::FakeServer server_;
};

// The tokens the fakes issue, distinct enough that a leak is easy to find.
struct IssuedSecrets {
  std::string device_code = "DEVICECODE-c4f1e2d3b4a5968778695a4b3c2d1e0f";
  std::string ms_access_token = "MSACCESS-EwBwA8l6BAAU-secret-7f3a";
  std::string ms_refresh_token = "MSREFRESH-M.C105_BL2-secret-19be";
  std::string ms_id_token = "MSIDTOKEN-eyJ0eXAiOiJKV1Qi-secret";
  std::string xbl_token = "XBLTOKEN-eyJlbmMiOiJBMTI4Q0JDK-secret";
  std::string xsts_token = "XSTSTOKEN-eyJlbmMiOiJBMTI4Q0JD-secret";
  std::string mc_access_token = "MCACCESS-eyJraWQiOiJhYzg0YSIs-secret";

  // A token added above must be listed here too, or searches that rely on this list will miss it.
  std::vector<std::string> all() const {
    return {device_code, ms_access_token, ms_refresh_token, ms_id_token,
            xbl_token,   xsts_token,      mc_access_token};
  }
};

inline constexpr const char* kUserHash = "1234567890123456789";
inline constexpr const char* kProfileId = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
inline constexpr const char* kProfileName = "Steve_Fenro";
inline constexpr const char* kSkinUrl = "http://textures.minecraft.net/texture/abc123";
// The em dash the sign-in steps put between an error and the body that caused it.
inline const std::string kDash = "\u2014";

// The four services, answering a successful sign-in until told otherwise.
class FakeSignInServices {
 public:
  // The bodies are built here from the current `secrets`. Changing a secret later leaves these
  // replies as they are until answer() is called again with a new body.
  FakeSignInServices() {
    identity.answer("POST", "/consumers/oauth2/v2.0/devicecode", Canned{200, device_code_body()});
    // The token is granted on the first poll; a test of the waiting phase has to queue pending
    // replies ahead of it.
    identity.answer("POST", "/consumers/oauth2/v2.0/token", Canned{200, token_body()});
    xbox_live.answer("POST", "/user/authenticate", Canned{200, xbox_body(secrets.xbl_token, kUserHash)});
    // The user hash differs from the kUserHash in the Xbox Live reply, so a test can tell which of
    // the two the client passed on.
    xsts.answer("POST", "/xsts/authorize", Canned{200, xbox_body(secrets.xsts_token, "99999")});
    game_services.answer("POST", "/authentication/login_with_xbox", Canned{200, login_body()});
    game_services.answer("GET", "/minecraft/profile", Canned{200, profile_body()});
  }

  // Only the four URLs change from run to run, with the ports; the site, relying party and host
  // names are fixed strings that tests can compare with.
  Endpoints endpoints() const {
    Endpoints e;
    e.identity = identity.url();
    e.xbox_user_auth = xbox_live.url();
    e.xsts = xsts.url();
    e.game_services = game_services.url();
    e.xbox_live_site_name = "user.auth.example.test";
    e.xbox_live_relying_party = "http://auth.example.test";
    e.game_services_relying_party = "rp://games.example.test/";
    e.xbox_web_site_host = "xbox.example.test";
    return e;
  }

  // The secrets are joined into the JSON without escaping, here and in the other bodies, so a
  // quote or backslash in one would break the reply.
  std::string device_code_body() const {
    return R"({"user_code":"FENRO123","device_code":")" + secrets.device_code +
           R"(","verification_uri":"https://microsoft.com/link","expires_in":900,"interval":5,)"
           R"("message":"To sign in, enter the code FENRO123"})";
  }
  std::string token_body() const {
    return R"({"token_type":"bearer","scope":"XboxLive.signin XboxLive.offline_access","expires_in":3600,)"
           R"("ext_expires_in":3600,"access_token":")" +
           secrets.ms_access_token + R"(","refresh_token":")" + secrets.ms_refresh_token +
           R"(","id_token":")" + secrets.ms_id_token + R"("})";
  }
  static std::string xbox_body(const std::string& token, const std::string& uhs) {
    return R"({"IssueInstant":"2026-01-01T00:00:00.0000000Z","NotAfter":"2026-01-15T00:00:00.0000000Z",)"
           R"("Token":")" +
           token + R"(","DisplayClaims":{"xui":[{"uhs":")" + uhs + R"("}]}})";
  }
  std::string login_body() const {
    return R"({"username":"c0ffee","roles":[],"access_token":")" + secrets.mc_access_token +
           R"(","token_type":"Bearer","expires_in":86400})";
  }
  // Two skins are listed, and kSkinUrl belongs to the ACTIVE one; a client that picks the wrong
  // entry shows the other URL.
  static std::string profile_body() {
    return std::string(R"({"id":")") + kProfileId + R"(","name":")" + kProfileName +
           R"(","skins":[{"id":"s1","state":"ACTIVE","url":")" + kSkinUrl +
           R"(","variant":"CLASSIC"},{"id":"s2","state":"INACTIVE","url":"http://textures.example/second",)"
           R"("variant":"SLIM"}],"capes":[]})";
  }

  IssuedSecrets secrets;
  FakeService identity;
  FakeService xbox_live;
  FakeService xsts;
  FakeService game_services;
};

}  // namespace fenro::testing
