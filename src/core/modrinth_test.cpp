/*
 * Runs the Modrinth lookup against a fake HTTP server and checks both sides: the request that goes
 * out and the answer that comes back. Most tests go through the backend command, whose API address
 * SetUp points at the server; the transport failure and the URL tests call the functions directly.
 * Requests are compared in raw form, because decoded parameters would hide how the values were
 * encoded.
 */
#include "src/core/modrinth.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "tests/fakes/fake_server.h"
#include "tests/testing/core/core_testing.h"

namespace fenro {
namespace {

// Two versions as the API lists them; the answer is the first, members in sorted order.
constexpr const char* kTwoVersions =
    R"([{"name":"Sodium 0.6","id":"v2","files":[{"url":"https://cdn/x.jar","primary":true,"filename":"x.jar"}],)"
    R"("game_versions":["1.21.4"],"loaders":["fabric"],"downloads":12},{"id":"v1","files":[]}])";
// Sorting applies at every depth, so "filename" also moves to the front inside `files`; the order
// of array elements stays.
constexpr const char* kFirstVersion =
    R"({"downloads":12,"files":[{"filename":"x.jar","primary":true,"url":"https://cdn/x.jar"}],)"
    R"("game_versions":["1.21.4"],"id":"v2","loaders":["fabric"],"name":"Sodium 0.6"})";

class ModrinthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BackendOptions options = testing::test_backend_options(dir.path() / "data");
    // The address must be set before the backend is built, since the options are moved into it.
    options.endpoints.modrinth_api = server.base_url();
    backend = std::make_unique<Backend>(std::move(options));
  }

  // Answers GETs of `path` with `status` and `body`, keeping each request's raw target.
  void answer(const std::string& path, int status, std::string body) {
    server.on("GET", path,
              [this, status, body](const httplib::Request& request, httplib::Response& response) {
                // The handler runs on a thread of the server, not on the test's, so both sides
                // take the lock to use `targets`.
                std::lock_guard lock(mutex);
                targets.push_back(request.target);
                response.status = status;
                response.set_content(body, "application/json");
              });
  }

  CommandAnswer resolve(const std::string& slug, const std::string& mc_version, const std::string& loader) {
    // Building the arguments as a JSON object escapes the values, so slugs and versions with
    // quotes arrive intact.
    json::Object args{{"slug", slug}, {"mcVersion", mc_version}, {"loaderType", loader}};
    return backend->call("resolve_modrinth_version", json::to_compact(json::Value(args)));
  }

  std::vector<std::string> seen_targets() {
    std::lock_guard lock(mutex);
    return targets;
  }

  testing::ScratchDir dir;
  fakes::FakeServer server;
  std::unique_ptr<Backend> backend;
  std::mutex mutex;
  std::vector<std::string> targets;
};

TEST_F(ModrinthTest, AsksForTheProjectsVersionsAndAnswersTheFirstUnchanged) {
  answer("/v2/project/sodium/version", 200, kTwoVersions);
  EXPECT_EQ(resolve("sodium", "1.21.4", "fabric"), (CommandAnswer{true, kFirstVersion}));

  // The brackets of each filter travel as they are and its quotes as %22; the decoded parameters
  // checked below are plain JSON arrays.
  EXPECT_THAT(seen_targets(),
              ::testing::ElementsAre(
                  "/v2/project/sodium/version?game_versions=[%221.21.4%22]&loaders=[%22fabric%22]"));
  auto requests = server.requests_to("/v2/project/sodium/version");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // The number is the project version, so this line has to change along with it.
  EXPECT_EQ(requests[0].header("User-Agent"), "FenroClient/0.1.0");
  EXPECT_EQ(requests[0].param("game_versions"), R"(["1.21.4"])");
  EXPECT_EQ(requests[0].param("loaders"), R"(["fabric"])");
}

TEST_F(ModrinthTest, LoadersFilterIsEmptyOnlyForVanillaExactly) {
  answer("/v2/project/iris/version", 200, kTwoVersions);
  ASSERT_TRUE(resolve("iris", "1.20.1", "vanilla").ok);
  // The comparison is case-sensitive: "Vanilla" is sent as the name of a loader and does not lift
  // the filter.
  ASSERT_TRUE(resolve("iris", "1.20.1", "Vanilla").ok);
  ASSERT_TRUE(resolve("iris", "1.20.1", "neoforge").ok);
  EXPECT_THAT(seen_targets(),
              ::testing::ElementsAre(
                  "/v2/project/iris/version?game_versions=[%221.20.1%22]&loaders=[]",
                  "/v2/project/iris/version?game_versions=[%221.20.1%22]&loaders=[%22Vanilla%22]",
                  "/v2/project/iris/version?game_versions=[%221.20.1%22]&loaders=[%22neoforge%22]"));
}

TEST_F(ModrinthTest, ValuesCannotChangeThePathOrAddParameters) {
  // A slug with a slash and a query of its own, and a version that tries to close the filter early.
  answer("/v2/project/../admin?x=1#/version", 200, kTwoVersions);
  // In the slug, "/" becomes %2F, "?" %3F, "=" %3D and "#" %23, so it stays one path segment; the
  // dots need no encoding. The fake server matches the decoded path, which is why the answer is
  // set up under the plain slug.
  EXPECT_TRUE(resolve("../admin?x=1#", R"(1.21"]&loaders=["forge)", "fabric").ok);
  EXPECT_THAT(seen_targets(),
              ::testing::ElementsAre("/v2/project/..%2Fadmin%3Fx%3D1%23/version?game_versions=[%22"
                                     "1.21%22%5D%26loaders%3D%5B%22forge%22]&loaders=[%22fabric%22]"));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The "&loaders=" inside the version went out as %26loaders%3D, so it is still part of the first
  // value and adds no third parameter.
  EXPECT_EQ(requests[0].params.size(), 2u);
  EXPECT_EQ(requests[0].param("game_versions"), R"(["1.21"]&loaders=["forge"])");
  EXPECT_EQ(requests[0].param("loaders"), R"(["fabric"])");
}

TEST_F(ModrinthTest, TheBodyDecidesWhateverTheStatus) {
  // A 500 with a list succeeds, and a 200 with an empty list, a web page or a cut-off array fails.
  // The elements need not be objects: [1,"two",null] answers 1.
  struct Case {
    int status;
    std::string body;
    CommandAnswer expected;
  } cases[] = {
      {200, "[]", {false, "No compatible version found"}},
      {500, R"([{"id":"only","b":null,"a":[]}])", {true, R"({"a":[],"b":null,"id":"only"})"}},
      {404,
       R"({"error":"not_found","description":"The requested item(s) were not found"})",
       {false, "error decoding response body"}},
      {200, "<html>Service Unavailable</html>", {false, "error decoding response body"}},
      {200, R"([{"id":"v1"},)", {false, "error decoding response body"}},
      {200, R"([1,"two",null])", {true, "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    answer("/v2/project/sodium/version", c.status, c.body);
    EXPECT_EQ(resolve("sodium", "1.21.4", "fabric"), c.expected);
  }
}

TEST_F(ModrinthTest, TransportFailureAnswersTheClientsTextAlone) {
  std::string gone;
  {
    // The server lives only for this block. Its address stays well formed, but nothing listens
    // there when the request is sent.
    fakes::FakeServer closed;
    gone = closed.base_url();
  }
  auto answer = resolve_modrinth_version(gone, "FenroClient/0.1.0", {"sodium", "1.21.4", "fabric"});
  ASSERT_FALSE(answer.ok());
  // Only the start is compared, because the cause after the last colon comes from the connection
  // attempt.
  EXPECT_THAT(answer.error(), ::testing::StartsWith("error sending request for url (" + gone +
                                                    "/v2/project/sodium/version?game_versions=[%221.21.4%22]"
                                                    "&loaders=[%22fabric%22]): "));
}

TEST(ModrinthVersionsUrl, BuiltOnTheConfiguredApi) {
  EXPECT_EQ(modrinth_versions_url(Endpoints{}.modrinth_api, {"sodium", "1.21.4", "fabric"}),
            "https://api.modrinth.com/v2/project/sodium/"
            "version?game_versions=[%221.21.4%22]&loaders=[%22fabric%22]");
  // The slash at the end of the base is trimmed, so the path does not begin with "//v2", and the
  // space in the slug becomes %20.
  EXPECT_EQ(modrinth_versions_url("http://127.0.0.1:9/", {"a b", "1.8.9", "vanilla"}),
            "http://127.0.0.1:9/v2/project/a%20b/version?game_versions=[%221.8.9%22]&loaders=[]");
}

}  // namespace
}  // namespace fenro
