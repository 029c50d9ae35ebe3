/*
 * Drives the client over local sockets against fake servers, so that both what curl puts on the
 * wire and what http_send makes of an answer can be checked. A typical case registers a route on
 * the fixture's server, sends a request, and compares the response or the requests the server
 * recorded. The cases on limits use answers that stay silent, trickle or inflate, and the one on
 * memory reads this process's own figures from /proc, which ties it to Linux. The encoders,
 * find_header and decode_json are also tested on plain values without a server.
 */
#include "src/platform/http.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "tests/fakes/fake_server.h"
#include "tests/fakes/silent_server.h"

namespace fenro {

// A small record for decode_json to read. The specialisation below ties its members to JSON keys
// and marks both as required, which the failing bodies further down rely on.
struct VersionList {
  std::string latest;
  std::vector<std::string> versions;
};

template <>
struct json::Record<VersionList> {
  static constexpr std::string_view name = "VersionList";
  static constexpr auto fields = std::make_tuple(json::required("latest", &VersionList::latest),
                                                 json::required("versions", &VersionList::versions));
};

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Leaves everything but the address at its default: method GET, no time-out of its own and the
// standard TransferLimits.
HttpRequest get(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

// A port on 127.0.0.1 that nothing listens on: bound once to learn a free
// number, then closed again.
int unused_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the kernel to choose a free port, and getsockname then writes the chosen number
  // back into address.
  address.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

class HttpSendTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so routes and recorded requests do not carry
  // over from one test to the next.
  fakes::FakeServer server;
};

TEST_F(HttpSendTest, AnyStatusIsAResponseWithItsBodyAndHeaders) {
  struct Case {
    int status;
    std::string body;
  };
  for (const Case& c : {Case{200, "hello"}, Case{201, "made"}, Case{404, "no such thing"},
                        Case{500, "broken"}, Case{503, ""}}) {
    server.on("GET", "/thing", [c](const httplib::Request&, httplib::Response& response) {
      response.status = c.status;
      response.set_header("X-Answer", "forty-two");
      response.set_content(c.body, "application/octet-stream");
    });
    auto response = http_send(get(server.url("/thing")));
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->body, c.body);
    // The header was set as "X-Answer" and is looked up in lower case, so this also covers the
    // comparison without regard to case.
    EXPECT_EQ(find_header(response->headers, "x-answer"), "forty-two") << "status " << c.status;
  }
}

TEST_F(HttpSendTest, SendsMethodHeadersAndQuery) {
  server.serve("/profile", "{}");
  // http_send passes the address on as it stands, so the caller must have escaped it already; the
  // server turns "%20" back into a space.
  HttpRequest request = get(server.url("/profile?id=a%20b&x=1"));
  request.headers = {{"Authorization", "Bearer abc"}, {"x-xbl-contract-version", "2"}};
  auto response = http_send(request);
  ASSERT_TRUE(response.ok()) << response.error();

  auto seen = server.requests_to("/profile");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer abc");
  EXPECT_EQ(seen[0].header("x-xbl-contract-version"), "2");
  EXPECT_EQ(seen[0].param("id"), "a b");
  EXPECT_EQ(seen[0].param("x"), "1");
  // The test sets no such header itself: it comes from the decoding option in
  // apply_common_options.
  EXPECT_THAT(seen[0].header("Accept-Encoding"), HasSubstr("gzip"));
}

TEST_F(HttpSendTest, FormPostCarriesEncodedFields) {
  server.on("POST", "/token", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("{}", "application/json");
  });
  // The device code holds the very marks that separate form fields, and a real plus sign that must
  // not be read back as a space.
  auto response = http_send(form_post(
      server.url("/token"),
      {{"client_id", "c-1"}, {"scope", "XboxLive.signin offline_access"}, {"device_code", "a&b=c/d+e"}}));
  ASSERT_TRUE(response.ok()) << response.error();
  auto seen = server.requests_to("/token");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen[0].body, "client_id=c-1&scope=XboxLive.signin+offline_access&device_code=a%26b%3Dc%2Fd%2Be");
  // Reading the fields back through the server's own form parser shows that the encoding loses
  // nothing.
  EXPECT_EQ(seen[0].param("device_code"), "a&b=c/d+e");
  EXPECT_EQ(seen[0].param("scope"), "XboxLive.signin offline_access");
}

TEST_F(HttpSendTest, JsonPostAndBareBodies) {
  // Echoes the body, so the response shows whether the JSON arrived byte for byte.
  server.on("POST", "/login", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(request.body, "application/json");
  });
  auto response = http_send(json_post(server.url("/login"), R"({"identityToken":"XBL3.0 x=1;t"})"));
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->body, R"({"identityToken":"XBL3.0 x=1;t"})");
  auto seen = server.requests_to("/login");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].header("Accept"), "application/json");

  // A body without a Content-Type goes out without one: curl's own form type
  // must not be slipped in.
  HttpRequest bare = get(server.url("/login"));
  bare.method = "POST";
  bare.body = "raw";
  ASSERT_TRUE(http_send(bare).ok());
  seen = server.requests_to("/login");
  // The server goes on recording, so the JSON request stays at index 0 and the bare one is at
  // index 1.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].body, "raw");
  EXPECT_FALSE(seen[1].has_header("Content-Type"));
  EXPECT_FALSE(seen[1].has_header("Expect"));
}

TEST_F(HttpSendTest, OtherMethodsAreSentAsAsked) {
  for (std::string method : {"PUT", "DELETE", "PATCH"}) {
    server.on(method, "/item", [](const httplib::Request& request, httplib::Response& response) {
      // The answer names the method as the server saw it: "PUT:data" for a PUT, "DELETE:" for the
      // DELETE without a body.
      response.set_content(request.method + ":" + request.body, "text/plain");
    });
    HttpRequest request = get(server.url("/item"));
    request.method = method;
    // The empty DELETE takes the path through http_send that sets only the method, while PUT and
    // PATCH also hand over post data and must still not arrive as POST.
    request.body = method == "DELETE" ? "" : "data";
    auto response = http_send(request);
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->body, method + ":" + request.body);
  }
}

TEST_F(HttpSendTest, FollowsRedirectsAndKeepsOnlyTheFinalHeaders) {
  server.on("GET", "/old", [](const httplib::Request&, httplib::Response& response) {
    // Set on the first hop only. collect_header drops it when the status line of the second
    // response arrives.
    response.set_header("X-Hop", "first");
    response.set_redirect("/new", 302);
  });
  server.serve("/new", "moved here");
  auto response = http_send(get(server.url("/old")));
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, "moved here");
  EXPECT_EQ(find_header(response->headers, "X-Hop"), std::nullopt);
  EXPECT_EQ(server.count("/new"), 1u);
}

TEST_F(HttpSendTest, EndlessRedirectsEndWithAnError) {
  server.on("GET", "/loop", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/loop", 302);
  });
  auto response = http_send(get(server.url("/loop")));
  ASSERT_FALSE(response.ok());
  EXPECT_THAT(response.error(), StartsWith("error sending request for url (" + server.url("/loop") + "): "));
  // The first request plus the ten redirects that curl is allowed to follow make eleven at most.
  EXPECT_LE(server.count("/loop"), 11u);
}

TEST_F(HttpSendTest, CompressedAnswersArriveDecoded) {
  // httplib compresses text answers when the client accepts it.
  std::string text(20000, 'a');
  server.serve("/big.json", text, 200, "application/json");
  auto response = http_send(get(server.url("/big.json")));
  ASSERT_TRUE(response.ok()) << response.error();
  // The header still tells how the answer travelled although the body is already decoded, which
  // proves that compression took place at all.
  EXPECT_TRUE(find_header(response->headers, "Content-Encoding").has_value());
  EXPECT_EQ(response->body, text);
}

TEST_F(HttpSendTest, TimeOutIsReportedAsSuch) {
  server.on("GET", "/slow", [](const httplib::Request&, httplib::Response& response) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    response.set_content("late", "text/plain");
  });
  HttpRequest request = get(server.url("/slow"));
  // Far shorter than the 1500 ms the handler sleeps, so the answer cannot win the race.
  request.timeout = std::chrono::milliseconds(200);
  auto response = http_send(request);
  ASSERT_FALSE(response.ok());
  // The whole text is compared: a cut by the document deadline would add a detail in brackets, so
  // this one must come from the request's own time-out.
  EXPECT_EQ(response.error(),
            "error sending request for url (" + server.url("/slow") + "): operation timed out");
}

// The limits every request runs under, each against the answer that trips it.
TEST_F(HttpSendTest, LimitsEndSilentTricklingAndStoppedRequestsWithTheirReason) {
  fakes::SilentServer silent;
  // At one byte per step this answer needs about 20 s and the steady one about 8 s or more, so
  // neither can be complete before its limit strikes.
  server.trickle("/trickle", std::chrono::milliseconds(200), std::string(100, 'x'));
  // A few hundred bytes a second (fewer on a loaded machine): above the minimum rate of 32 that
  // the cases below set, for longer than their deadline.
  server.trickle("/steady", std::chrono::milliseconds(2), std::string(4000, 'x'));
  // Already set before the request starts, so the transfer has to end through the flag although
  // the server stays silent.
  auto stopped = std::make_shared<std::atomic<bool>>(true);
  struct Case {
    std::string name;
    std::string url;
    TransferLimits limits;
    std::string reason;
    std::optional<std::chrono::milliseconds> timeout{};
  };
  // A stall limit of 30 s is far beyond the length of a case, which leaves only the rate or the
  // deadline to end it. The expected texts also fix the units: 2000 ms reads "2 s", while 1500 ms
  // stays in milliseconds.
  const std::vector<Case> cases = {
      {"never answers", silent.url("/doc"),
       TransferLimits{.stall = std::chrono::milliseconds(700), .stop = {}},
       "operation timed out (no data received for 700 ms)"},
      // A byte every 200 ms never stalls; 1000 ms bring 5 bytes, far below the minimum rate.
      {"trickles", server.url("/trickle"),
       TransferLimits{
           .stall = std::chrono::seconds(30), .rate_window = std::chrono::milliseconds(1000), .stop = {}},
       "operation too slow ("},
      {"stopped", silent.url("/doc"), TransferLimits{.stop = stopped},
       "cancelled: the launcher is shutting down"},
      // A document trickled just above the minimum rate ends at its deadline, not at its size limit.
      {"trickles above the minimum rate", server.url("/steady"),
       TransferLimits{.stall = std::chrono::seconds(30),
                      .rate_window = std::chrono::milliseconds(1000),
                      .min_rate = 32,
                      .document_deadline = std::chrono::milliseconds(2000),
                      .stop = {}},
       "operation timed out (no whole answer within 2 s)"},
      // A request's own longer time-out does not lift the deadline.
      {"own time-out longer than the deadline", server.url("/steady"),
       TransferLimits{.stall = std::chrono::seconds(30),
                      .rate_window = std::chrono::milliseconds(1000),
                      .min_rate = 32,
                      .document_deadline = std::chrono::milliseconds(1500),
                      .stop = {}},
       "operation timed out (no whole answer within 1500 ms)", std::chrono::seconds(30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest request = get(c.url);
    request.limits = c.limits;
    request.timeout = c.timeout;
    const auto start = std::chrono::steady_clock::now();
    auto response = http_send(request);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(response.ok());
    // Only the beginning is compared, because the text for a slow transfer is given here just up
    // to its opening bracket.
    EXPECT_THAT(response.error(), StartsWith("error sending request for url (" + c.url + "): " + c.reason));
    // The longest limit that should strike is 2 s. The bound leaves room for a loaded machine, yet
    // fails if the 30 s stall limit or time-out were what ended the request.
    EXPECT_LT(took, std::chrono::seconds(4));
  }
}

// Peak resident size of this process in KiB, since the last reset_peak_rss().
long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The label is six characters long; stol skips the blanks after it and stops at the unit.
    // Without such a line the result is -1, which the caller has to check.
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}
// The stream is a temporary, so the write is flushed and the file closed by the end of the
// statement.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }
long current_rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // Read in the same way as the peak, with -1 again when the line is absent.
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

// `size` zero bytes, gzip-compressed (about a thousandth of their size).
std::string gzip_of_zeros(std::size_t size) {
  z_stream stream{};
  // For zlib, 31 is the largest window size, 15, plus 16 to ask for a gzip wrapper, which matches
  // the Content-Encoding the test sends.
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY), Z_OK);
  const std::string chunk(1 << 20, '\0');
  std::string out;
  std::string buffer(1 << 16, '\0');
  // The same 1 MiB chunk is fed again and again, so 1 GiB takes 1024 rounds of input without ever
  // being held in memory. New input is set only once deflate has used up the last.
  for (std::size_t left = size; left > 0 || stream.avail_in > 0;) {
    if (stream.avail_in == 0) {
      const std::size_t take = std::min(left, chunk.size());
      // next_in may be declared without const, but deflate only reads from it.
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
      stream.avail_in = static_cast<uInt>(take);
      left -= take;
    }
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    deflate(&stream, Z_NO_FLUSH);
    out.append(buffer.data(), buffer.size() - stream.avail_out);
  }
  int rc;
  do {
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    // Z_FINISH has to be repeated with fresh output space as long as it returns Z_OK; at the end
    // of the stream it returns Z_STREAM_END and the loop stops.
    rc = deflate(&stream, Z_FINISH);
    out.append(buffer.data(), buffer.size() - stream.avail_out);
  } while (rc == Z_OK);
  deflateEnd(&stream);
  return out;
}

TEST_F(HttpSendTest, ADocumentThatInflatesPastTheLimitFailsWithMemoryBounded) {
  // About 1 MB on the wire, 1 GiB once decoded.
  const std::string bomb = gzip_of_zeros(std::size_t{1} << 30);
  // Below 2 MiB on the wire, the answer is well within the 32 MiB limit, so only counting decoded
  // bytes can make the request fail.
  ASSERT_LT(bomb.size(), 2u << 20);
  server.on("GET", "/bomb.json", [&](const httplib::Request&, httplib::Response& response) {
    // Sent as it is: httplib does not compress an octet stream again.
    response.set_header("Content-Encoding", "gzip");
    response.set_content(bomb, "application/octet-stream");
  });
  // Measured after the compressed data has been built, so that its memory is part of the starting
  // figure and not of the growth.
  const long before = current_rss_kib();
  reset_peak_rss();
  auto response = http_send(get(server.url("/bomb.json")));
  const long peak = peak_rss_kib();
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error(), "error sending request for url (" + server.url("/bomb.json") +
                                  "): response body exceeds the limit of " +
                                  std::to_string(TransferLimits{}.max_document_bytes) + " bytes");
  // Both readers give -1 when they find no figure, and the difference below would then mean
  // nothing.
  ASSERT_GT(before, 0);
  ASSERT_GT(peak, 0);
  // The limit (32 MiB) and its string's growth, not the gigabyte.
  EXPECT_LT(peak - before, 128 * 1024) << "peak grew by " << (peak - before) << " KiB";

  // A real-sized document well under the limit still arrives whole.
  const std::string big(3 << 20, 'a');
  server.serve("/big.txt", big, 200, "text/plain");
  auto whole = http_send(get(server.url("/big.txt")));
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole->body.size(), big.size());
}

TEST(HttpTransportTest, RefusedConnectionNamesTheUrl) {
  std::string url = "http://127.0.0.1:" + std::to_string(unused_port()) + "/x";
  auto response = http_send(get(url));
  ASSERT_FALSE(response.ok());
  EXPECT_THAT(response.error(), StartsWith("error sending request for url (" + url + "): "));
  // The text must be longer than its fixed beginning, that is, some cause has to follow the colon;
  // its wording is left to curl.
  EXPECT_GT(response.error().size(), ("error sending request for url (" + url + "): ").size());
}

TEST_F(HttpSendTest, OnlyHttpAndHttpsAreSpoken) {
  // The ftp and gopher addresses use the port of the running server, so a connection would succeed
  // if the scheme were let through.
  for (std::string url :
       {std::string("file:///etc/hostname"), "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x",
        "gopher://127.0.0.1:" + std::to_string(server.port()) + "/x"}) {
    auto response = http_send(get(url));
    ASSERT_FALSE(response.ok()) << url;
    EXPECT_THAT(response.error(), StartsWith("error sending request for url (" + url + "): "));
  }
  // A redirect cannot lead there either.
  server.on("GET", "/to-file", [](const httplib::Request&, httplib::Response& response) {
    // Tests the separate protocol list for redirects, since the first address is plain http and
    // passes the other one.
    response.set_redirect("file:///etc/hostname", 302);
  });
  auto response = http_send(get(server.url("/to-file")));
  ASSERT_FALSE(response.ok());
  EXPECT_THAT(response.error(),
              StartsWith("error sending request for url (" + server.url("/to-file") + "): "));
  EXPECT_EQ(server.count("/x"), 0u);
}

// Restores an environment variable when the test ends.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied at once, because a later setenv may overwrite or release the text getenv points to.
    if (const char* old = std::getenv(name)) old_ = old;
    // A null value removes the variable for the length of the scope.
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // A variable that was absent before is removed again, not left behind with an empty value.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the string literals used below
  // do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(HttpSendTest, HonoursTheProxyVariable) {
  // The fake server plays the proxy. Names under .invalid are reserved and never resolve, so an
  // answer can only have come through it.
  ScopedEnv proxy("http_proxy", server.base_url().c_str());
  // An exception list inherited from the environment could bypass the proxy, so both spellings are
  // cleared.
  ScopedEnv no_proxy("no_proxy", nullptr);
  ScopedEnv no_proxy_upper("NO_PROXY", nullptr);
  auto response = http_send(get("http://service.example.invalid/path"));
  ASSERT_TRUE(response.ok()) << response.error();
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  // A client sends a proxy the full address in the request line, which is why the host shows up in
  // the recorded path.
  EXPECT_THAT(seen[0].path, HasSubstr("service.example.invalid/path"));
}

TEST(DecodeJsonTest, ReadsTheBodyOrSaysOnlyThatItCouldNot) {
  HttpResponse good{200, R"({"latest":"1.21.4","versions":["1.21.4","1.21.3"]})", {}};
  auto list = decode_json<VersionList>(good);
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ(list->latest, "1.21.4");
  EXPECT_EQ(list->versions, (std::vector<std::string>{"1.21.4", "1.21.3"}));

  // Whatever the reader objects to, its own words stay out of the message.
  for (std::string body : {std::string(""), std::string("<html>502 Bad Gateway</html>"),
                           std::string(R"({"latest":"1"})"), std::string(R"({"latest":1,"versions":[]})"),
                           std::string(R"({"latest":"1","versions":[],"latest":"2"})"),
                           std::string(R"({"latest":"1","versions":[]} trailing)")}) {
    // The bodies are, in order: empty, not JSON, short of a required key, of the wrong type, with
    // a repeated key, and with text after the closing brace.
    auto decoded = decode_json<VersionList>(HttpResponse{200, body, {}});
    ASSERT_FALSE(decoded.ok()) << body;
    EXPECT_EQ(decoded.error(), "error decoding response body") << body;
  }
}

TEST_F(HttpSendTest, DecodesACompressedJsonAnswer) {
  std::string versions;
  // Builds "0","1" and so on up to "499", with a comma before each number but the first.
  for (int i = 0; i < 500; ++i) versions += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
  server.serve("/versions", R"({"latest":"499","versions":[)" + versions + "]}", 200, "application/json");
  auto response = http_send(get(server.url("/versions")));
  ASSERT_TRUE(response.ok()) << response.error();
  auto list = decode_json<VersionList>(*response);
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ(list->versions.size(), 500u);
  // The last element shows that the decoded body was not cut short.
  EXPECT_EQ(list->versions.back(), "499");
}

TEST(UrlEncodeTest, KeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(url_encode("AZaz09-._~"), "AZaz09-._~");
  // The percent sign is escaped too, as "%25", so text that already looks encoded is encoded once
  // more.
  EXPECT_EQ(url_encode("1.21.4 pre/1?&=+#%"), "1.21.4%20pre%2F1%3F%26%3D%2B%23%25");
  // One character of two UTF-8 bytes becomes two escapes, since the encoder works byte by byte.
  EXPECT_EQ(url_encode("\xC3\xA4"), "%C3%A4");
  EXPECT_EQ(url_encode(""), "");
}

TEST(FormBodyTest, EncodesNamesAndValues) {
  EXPECT_EQ(form_body({}), "");
  // An empty value keeps its equals sign.
  EXPECT_EQ(form_body({{"a", ""}}), "a=");
  // Form encoding treats two marks the opposite way to url_encode: it escapes '~' and keeps '*'.
  EXPECT_EQ(form_body({{"grant type", "x~y*z"}, {"k", "\xC3\xA4"}}), "grant+type=x%7Ey*z&k=%C3%A4");
}

TEST(FindHeaderTest, MatchesNamesWithoutCaseAndTakesTheFirst) {
  HttpHeaders headers = {{"Content-Type", "a"}, {"content-type", "b"}, {"X", ""}};
  EXPECT_EQ(find_header(headers, "CONTENT-TYPE"), "a");
  // A header with an empty value is found, which differs from the nullopt of a missing one.
  EXPECT_EQ(find_header(headers, "x"), "");
  // The beginning of a name is no match, because iequals compares the lengths as well.
  EXPECT_EQ(find_header(headers, "Content"), std::nullopt);
}

}  // namespace
}  // namespace fenro
