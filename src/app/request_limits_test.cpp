// No command waits for ever: every request a command sends, pointed at a
// server that takes the connection and never answers, ends with a clear error
// soon after its (shortened) limit; and shutting the back end down while such
// a call runs ends it at once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "src/app/application.h"
#include "src/core/backend.h"
#include "tests/fakes/fake_game_services.h"
#include "tests/fakes/fake_sign_in_services.h"
#include "tests/fakes/silent_server.h"
#include "tests/testing/core/core_testing.h"

namespace fenro {
namespace {

using ::testing::StartsWith;
using Clock = std::chrono::steady_clock;

// The expected error text spells this limit out as "1 s", so the two must change together.
constexpr auto kStall = std::chrono::milliseconds(1000);

// The silent server does accept connections, so the stall limit is the one expected to end a call.
// The rate window is twice as long, which leaves the stall to fire first.
TransferLimits short_limits() {
  TransferLimits limits;
  limits.connect = std::chrono::milliseconds(1000);
  limits.stall = kStall;
  limits.rate_window = std::chrono::milliseconds(2000);
  return limits;
}

class RequestLimitsTest : public ::testing::Test {
 protected:
  // Every service on the fakes, the sign-in ones on their own fakes.
  Endpoints endpoints() const {
    // The game fakes fill the whole record first, then the four sign-in addresses are replaced. A
    // command that makes several requests needs working services up to the one under test.
    Endpoints e = game.endpoints();
    const Endpoints s = sign_in.endpoints();
    e.identity = s.identity;
    e.xbox_user_auth = s.xbox_user_auth;
    e.xsts = s.xsts;
    e.game_services = s.game_services;
    e.limits = short_limits();
    return e;
  }

  // Returned by pointer so that a test can destroy the back end at a moment of its choosing. The
  // registrars add the sign-in, version and launch commands to the core's own.
  std::unique_ptr<Backend> make_backend(Endpoints e) {
    BackendOptions options = testing::test_backend_options(dir.path() / "data");
    options.endpoints = std::move(e);
    options.registrars = subsystem_registrars();
    return std::make_unique<Backend>(std::move(options));
  }

  // Fixture members outlive the locals of a test body, so the folder and the servers are still
  // there while a test's back end shuts down.
  testing::ScratchDir dir;
  fakes::FakeGameServices game;
  testing::FakeSignInServices sign_in;
  fakes::SilentServer silent;
};

// The pointer to member lets one test body redirect a different address for each row.
struct SilentCase {
  std::string name;
  std::string command;
  std::string args;
  std::string Endpoints::*service;  // the one service that never answers
  std::string path;                 // the request's path there
  std::string prefix;               // the command's own text before the client's
};

// The case's name in ctest's list and in failure messages (instead of a byte dump).
void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

class SilentServiceTest : public RequestLimitsTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentServiceTest, CommandAnswersAClearErrorSoonAfterTheStallLimit) {
  const SilentCase& c = GetParam();
  Endpoints e = endpoints();
  // Only this one address changes. In the "Xsts" row, for example, the Xbox Live step before it is
  // still answered by its fake.
  e.*c.service = silent.base_url();
  auto backend = make_backend(e);

  // A steady clock cannot jump when the system time is adjusted, so the bounds below measure real
  // waiting.
  const auto start = Clock::now();
  const CommandAnswer answer = backend->call(c.command, c.args);
  const auto took = Clock::now() - start;

  EXPECT_FALSE(answer.ok);
  // The text is the command's prefix, then the client's message with the full address, then the
  // reason. An empty prefix means the command passes the client's message on unchanged.
  EXPECT_EQ(answer.text, c.prefix + "error sending request for url (" + silent.url(c.path) +
                             "): operation timed out (no data received for 1 s)");
  // With a limit of 1 s the call must take from 1 s to just under 4 s: not giving up early, yet
  // leaving slack for a slow machine.
  EXPECT_GE(took, kStall);
  EXPECT_LT(took, kStall + std::chrono::seconds(3));
}

// The three ms_auth_complete rows send the same arguments and move the silent service one step
// further along the chain, so the prefix tells which step failed. The two identity rows share an
// address and differ by path. In the Modrinth row the quotes are percent-encoded but the brackets
// are not, and "vanilla" gives an empty loader list.
INSTANTIATE_TEST_SUITE_P(
    EveryCallSite, SilentServiceTest,
    ::testing::Values(SilentCase{"VersionManifest", "fetch_versions", "{}", &Endpoints::version_manifest,
                                 "/mc/game/version_manifest_v2.json", "Failed to fetch version manifest: "},
                      SilentCase{"FabricLoaderList", "fetch_fabric_versions", R"({"mcVersion":"1.21.4"})",
                                 &Endpoints::fabric_meta, "/v2/versions/loader/1.21.4",
                                 "Failed to fetch Fabric versions: "},
                      SilentCase{"UpdateCheck", "check_for_updates", "{}", &Endpoints::update_server,
                                 "/raveruro/version.json", "Failed to check updates: "},
                      SilentCase{"ModrinthLookup", "resolve_modrinth_version",
                                 R"({"slug":"sodium","mcVersion":"1.21.4","loaderType":"vanilla"})",
                                 &Endpoints::modrinth_api,
                                 "/v2/project/sodium/version?game_versions=[%221.21.4%22]&loaders=[]", ""},
                      SilentCase{"DeviceCode", "ms_auth_start", "{}", &Endpoints::identity,
                                 "/consumers/oauth2/v2.0/devicecode", "Failed to request device code: "},
                      SilentCase{"TokenPoll", "ms_auth_poll", R"({"deviceCode":"DC"})", &Endpoints::identity,
                                 "/consumers/oauth2/v2.0/token", "Failed to poll for token: "},
                      SilentCase{"XboxLive", "ms_auth_complete", R"({"accessToken":"A","refreshToken":"R"})",
                                 &Endpoints::xbox_user_auth, "/user/authenticate", "Xbox Live auth failed: "},
                      SilentCase{"Xsts", "ms_auth_complete", R"({"accessToken":"A","refreshToken":"R"})",
                                 &Endpoints::xsts, "/xsts/authorize", "XSTS auth failed: "},
                      SilentCase{"GameServicesLogin", "ms_auth_complete",
                                 R"({"accessToken":"A","refreshToken":"R"})", &Endpoints::game_services,
                                 "/authentication/login_with_xbox", "MC login failed: "}),
    [](const auto& info) { return info.param.name; });

TEST_F(RequestLimitsTest, ShuttingDownEndsARunningRequestAtOnce) {
  // Limits long enough that only the shutdown can end the call.
  Endpoints e = endpoints();
  e.limits = TransferLimits{};
  e.version_manifest = silent.base_url();
  auto backend = make_backend(e);

  // The callback holds this promise by reference. It is declared after the back end and would be
  // destroyed before it, so the explicit reset below must come before the scope ends.
  std::promise<CommandAnswer> answered;
  backend->call_async("fetch_versions", "{}",
                      [&](CommandAnswer answer) { answered.set_value(std::move(answer)); });
  // Gives the request time to get under way, so that the shutdown meets a running call and not one
  // still waiting to start.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  const auto start = Clock::now();
  backend.reset();
  // Times the destructor itself, which has to interrupt the call instead of waiting for it.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  // Blocks until the callback has delivered, so a cancelled call must still be answered.
  const CommandAnswer answer = answered.get_future().get();
  EXPECT_FALSE(answer.ok);
  EXPECT_THAT(answer.text, StartsWith("Failed to fetch version manifest: error sending request for url ("));
  EXPECT_THAT(answer.text, ::testing::EndsWith("cancelled: the launcher is shutting down"));
}

}  // namespace
}  // namespace fenro
