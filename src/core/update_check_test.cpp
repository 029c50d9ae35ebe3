/*
 * Drives the update check against a local fake server and compares both the answer and the log
 * lines. Most tests go through the back end's check_for_updates command, with the fake server's
 * address put into the endpoints before the back end is built. The transport test calls the
 * function directly, because the command offers no way to shorten the time-out. Together they
 * cover the same version, a differing version, a failed status, an undecodable body and a failed
 * request, and a last test pins how the manifest's address is put together.
 */
#include "src/core/update_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "src/platform/log.h"
#include "tests/fakes/fake_server.h"
#include "tests/testing/core/core_testing.h"

namespace fenro {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Spelled out rather than taken from kUpdateManifestPath, so a change to that constant makes these
// tests fail.
constexpr const char* kPath = "/raveruro/version.json";

class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BackendOptions options = testing::test_backend_options(dir.path() / "data");
    // Must be set before the options are moved into the back end, as the command reads the
    // server's address from the back end's state.
    options.endpoints.update_server = server.base_url();
    backend = std::make_unique<Backend>(std::move(options));
  }

  // The command as the page calls it, against the fake update server.
  CommandAnswer check_command() { return backend->call("check_for_updates"); }

  testing::ScratchDir dir;
  fakes::FakeServer server;
  // Declared last and so destroyed first, while the server and the data folder it was set up with
  // still exist.
  std::unique_ptr<Backend> backend;
};

TEST_F(UpdateCheckTest, SameVersionAnswersNullAndAsksWithoutHeadersOfItsOwn) {
  // The served version equals the running one, which the command takes from launcher_version(); a
  // build with another version would fail here.
  server.serve(kPath, R"({"version":"0.1.0","download_url":"https://example.invalid/d"})", 200,
               "application/json");
  LogCapture capture;
  EXPECT_EQ(check_command(), (CommandAnswer{true, "null"}));
  EXPECT_THAT(capture.lines(), ElementsAre("[info] [update] [Update] Up to date (0.1.0)"));

  auto requests = server.requests_to(kPath);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_FALSE(requests[0].has_header("User-Agent"));
  EXPECT_FALSE(requests[0].has_header("Authorization"));
}

// The comparison is of bytes, not of version order: the older 0.0.9, a leading "v" and a trailing
// space all count as different. The answer is written anew from the decoded record, so unknown
// keys vanish, the key order is fixed and an absent changelog becomes null.
TEST_F(UpdateCheckTest, AnyOtherVersionTextAnswersTheRecordWithOnlyItsThreeKeys) {
  struct Case {
    std::string manifest;
    std::string answer;
    std::string version;
  } cases[] = {
      {R"({"version":"0.2.0","download_url":"https://d/2","changelog":"Faster","released":"2025","x":[1]})",
       R"({"version":"0.2.0","download_url":"https://d/2","changelog":"Faster"})", "0.2.0"},
      {R"({"download_url":"https://d/0","version":"0.0.9"})",
       R"({"version":"0.0.9","download_url":"https://d/0","changelog":null})", "0.0.9"},
      {R"({"version":"v0.1.0","download_url":"u","changelog":null})",
       R"({"version":"v0.1.0","download_url":"u","changelog":null})", "v0.1.0"},
      {R"({"version":"0.1.0 ","download_url":"u"})",
       R"({"version":"0.1.0 ","download_url":"u","changelog":null})", "0.1.0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    server.serve(kPath, c.manifest, 200, "application/json");
    // A fresh capture for each case, so the single expected line cannot be mixed up with those of
    // earlier cases.
    LogCapture capture;
    EXPECT_EQ(check_command(), (CommandAnswer{true, c.answer}));
    EXPECT_THAT(capture.lines(), ElementsAre("[info] [update] [Update] New version available: " + c.version +
                                             " (current: 0.1.0)"));
  }
}

// The status is checked before the body is decoded and before anything is logged, so a failed
// status gives the same null answer as an up-to-date launcher, only without the log line.
TEST_F(UpdateCheckTest, StatusOutsideSuccessAnswersNullWithoutLogging) {
  for (int status : {404, 500, 503}) {
    SCOPED_TRACE(status);
    // Even a readable manifest counts for nothing when the status says the request failed.
    server.fail_with_status(kPath, status, R"({"version":"9.9.9","download_url":"u"})");
    LogCapture capture;
    EXPECT_EQ(check_command(), (CommandAnswer{true, "null"}));
    EXPECT_THAT(capture.lines(), IsEmpty());
  }
}

TEST_F(UpdateCheckTest, UnreadableManifestsAnswerTheDecodingError) {
  // In order: not JSON, a missing download_url, a number as version, text after the object, a
  // repeated key and an empty body. All come with status 200, so they get past the status check
  // and fail in decoding.
  for (std::string body : {
           std::string("<!DOCTYPE html><html><body>Not here</body></html>"),
           std::string(R"({"version":"0.2.0"})"),
           std::string(R"({"version":2,"download_url":"u"})"),
           std::string(R"({"version":"0.2.0","download_url":"u"} x)"),
           std::string(R"({"version":"0.2.0","version":"0.3.0","download_url":"u"})"),
           std::string(""),
       }) {
    SCOPED_TRACE(body);
    server.serve(kPath, body, 200, "text/html");
    LogCapture capture;
    EXPECT_EQ(check_command(),
              (CommandAnswer{false, "Failed to parse update info: error decoding response body"}));
    EXPECT_THAT(capture.lines(), IsEmpty());
  }
}

TEST_F(UpdateCheckTest, TransportFailuresAnswerTheClientsText) {
  // A server that stops answering runs into the time-out (shortened here; the command uses 10 s).
  server.stall(kPath, std::chrono::seconds(20), "{", 100);
  UpdateCheck check{update_manifest_url(server.base_url()), "0.1.0", std::chrono::milliseconds(300), {}};
  auto timed_out = check_for_updates(check);
  ASSERT_FALSE(timed_out.ok());
  EXPECT_EQ(timed_out.error(), "Failed to check updates: error sending request for url (" +
                                   server.url(kPath) + "): operation timed out");

  // Nobody listens on a port whose server has gone.
  std::string gone;
  {
    // The inner scope ends this server before the request is made; its address has to be read
    // while it still exists.
    fakes::FakeServer closed;
    gone = update_manifest_url(closed.base_url());
  }
  LogCapture capture;
  auto refused = check_for_updates(UpdateCheck{gone, "0.1.0", kUpdateCheckTimeout, {}});
  ASSERT_FALSE(refused.ok());
  // Only the start of the message is compared; the cause that follows the address is left open.
  EXPECT_THAT(
      refused.error(),
      ::testing::StartsWith("Failed to check updates: error sending request for url (" + gone + "): "));
  EXPECT_THAT(capture.lines(), IsEmpty());
}

// Without dropping the trailing slash, the second address would have "//raveruro" after the port.
TEST(UpdateManifestUrl, PathOnTheConfiguredServer) {
  EXPECT_EQ(kUpdateCheckTimeout, std::chrono::seconds(10));
  EXPECT_EQ(update_manifest_url(Endpoints{}.update_server),
            "https://updates.fenroclient.invalid/raveruro/version.json");
  EXPECT_EQ(update_manifest_url("http://127.0.0.1:8080/"), "http://127.0.0.1:8080/raveruro/version.json");
}

}  // namespace
}  // namespace fenro
