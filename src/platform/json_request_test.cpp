/*
 * Runs the request steps against a local fake server, both chained through fetch_json and called
 * singly. Each test registers an answer, sends a POST and compares the record or the complete
 * failure text. A recording mask stands in for the caller's `show`, so the tests can also tell how
 * often a body was shown and that the secret word in it was replaced. The record type and its JSON
 * description are declared first because the decoding templates need both.
 */
#include "src/platform/json_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/fakes/fake_server.h"

namespace fenro {
namespace {

// The record the tests decode; the defaulted equality lets a whole record be compared in one
// expectation.
struct Greeting {
  std::string word;
  std::uint64_t times = 0;

  friend bool operator==(const Greeting&, const Greeting&) = default;
};

}  // namespace

// A specialization must sit in a namespace enclosing the template, so the unnamed namespace is
// closed before it and reopened after. It must also come before the first use that would
// instantiate Record<Greeting>.
template <>
struct json::Record<Greeting> {
  static constexpr std::string_view name = "Greeting";
  static constexpr auto fields =
      std::make_tuple(json::required("word", &Greeting::word), json::required("times", &Greeting::times));
};

namespace {

// Positional, in step order: send, read, status, decode. The views point at string literals, so
// they stay valid for the whole run.
constexpr RequestTexts kGreetingTexts{"Greeting failed: {}", "Failed to read greeting: {}",
                                      "Greeting failed (HTTP {}): {}",
                                      "Failed to parse greeting: {} | Body: {}"};

// Stands for a caller's masking: every "hunter2" hidden, and a record of each body it was shown.
struct ShownBodies {
  std::vector<std::string> seen;
  // The returned function holds a pointer to this object, so the ShownBodies must outlive it.
  ShowBody show() {
    return [this](std::string_view body) {
      seen.emplace_back(body);
      std::string out(body);
      // Searching again from the start ends because each replacement shortens the text by four
      // characters.
      for (std::size_t at = out.find("hunter2"); at != std::string::npos; at = out.find("hunter2"))
        out.replace(at, 7, "***");
      return out;
    };
  }
};

class JsonRequestTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so answers and recorded requests do not carry
  // over from one test to another.
  fakes::FakeServer server;

  HttpRequest post(const std::string& path) {
    HttpRequest request;
    request.method = "POST";
    request.url = server.url(path);
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = R"({"hello":"hunter2"})";
    return request;
  }
  void answer(const std::string& path, int status, std::string body) {
    // Status and body are captured by copy because the handler runs after this function has
    // returned.
    server.on("POST", path, [status, body](const httplib::Request&, httplib::Response& response) {
      response.status = status;
      response.set_content(body, "application/json");
    });
  }
};

TEST_F(JsonRequestTest, SendsTheRequestAsGivenAndDecodesASuccessWithoutShowingTheBody) {
  // The `extra` member is not among the record's fields, so this also pins that unknown members do
  // not fail the decode.
  answer("/greet", 200, R"({"word":"hi","times":3,"extra":"hunter2"})");
  ShownBodies shown;
  Result<Greeting> greeting = fetch_json<Greeting>(post("/greet"), kGreetingTexts, shown.show());
  ASSERT_TRUE(greeting.ok()) << greeting.error();
  EXPECT_EQ(*greeting, (Greeting{"hi", 3}));
  // On success no failure text is built, so `show` is not called.
  EXPECT_TRUE(shown.seen.empty());

  const auto received = server.requests_to("/greet");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].header("Content-Type"), "application/json");
  EXPECT_EQ(received[0].body, R"({"hello":"hunter2"})");
}

// Every answer that is no record: the failing step's own text, quoting only the shown body.
TEST_F(JsonRequestTest, EachFailingStepGivesItsTextWithTheShownBody) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string error;
  };
  // The positions can be checked by hand. In the wrong record, column 18 is the closing brace,
  // where `times` is found to be missing. In the wrong type, column 27 is the closing quote of
  // "many". In the last body nine bytes precede \xff, so its offset is 9. That case ends in the
  // read step, before there is any text to show.
  const Case cases[] = {
      {"error status", 403, R"({"error":"denied for hunter2"})",
       R"(Greeting failed (HTTP 403): {"error":"denied for ***"})"},
      // The status comes first: an error page is not decoded.
      {"error status, no JSON", 500, "<html>hunter2</html>", "Greeting failed (HTTP 500): <html>***</html>"},
      {"not JSON", 200, "hunter2", "Failed to parse greeting: expected value at line 1 column 1 | Body: ***"},
      {"wrong record", 200, R"({"word":"hunter2"})",
       R"(Failed to parse greeting: missing field `times` at line 1 column 18 | Body: {"word":"***"})"},
      {"wrong type", 201, R"({"word":"hi","times":"many"})",
       R"(Failed to parse greeting: invalid type: string "many", expected u64 at line 1 column 27 | Body: {"word":"hi","times":"many"})"},
      {"not UTF-8", 200, std::string("{\"word\":\"\xff\"}"),
       "Failed to read greeting: response body is not valid UTF-8 (invalid byte at offset 9)"},
  };
  for (const Case& c : cases) {
    // The same path is registered again for each case, so the loop relies on the newest answer
    // being the one served.
    answer("/greet", c.status, c.body);
    ShownBodies shown;
    Result<Greeting> greeting = fetch_json<Greeting>(post("/greet"), kGreetingTexts, shown.show());
    ASSERT_FALSE(greeting.ok()) << c.name;
    EXPECT_EQ(greeting.error(), c.error) << c.name;
    // The body is shown once for a text that quotes it, never for one that does not.
    EXPECT_EQ(shown.seen.size(), c.error.find("Failed to read") == 0 ? 0u : 1u) << c.name;
  }
}

TEST_F(JsonRequestTest, TransportFailuresAndTheRequestsOwnTimeLimitGiveTheSendText) {
  server.on("POST", "/slow", [](const httplib::Request&, httplib::Response& response) {
    // The handler waits 1500 ms against a client limit of 200 ms, a margin wide enough for a slow
    // test machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    response.set_content(R"({"word":"late","times":1})", "application/json");
  });
  HttpRequest slow = post("/slow");
  slow.timeout = std::chrono::milliseconds(200);
  ShownBodies shown;
  Result<Greeting> late = fetch_json<Greeting>(slow, kGreetingTexts, shown.show());
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), "Greeting failed: error sending request for url (" + server.url("/slow") +
                              "): operation timed out");

  std::string nowhere;
  {
    // The inner scope destroys this server before the request is sent, leaving an address where
    // the send is expected to fail.
    fakes::FakeServer gone;
    nowhere = gone.url("/greet");
  }
  HttpRequest refused = post("/greet");
  refused.url = nowhere;
  Result<TextReply> reply = send_for_text(refused, kGreetingTexts);
  ASSERT_FALSE(reply.ok());
  // rfind with position 0 tests for a prefix; the transport's own reason after it is left
  // unpinned.
  EXPECT_EQ(reply.error().rfind("Greeting failed: error sending request for url (" + nowhere + "): ", 0), 0u)
      << reply.error();
  EXPECT_TRUE(shown.seen.empty());
}

// The steps one by one, for callers that look at the status themselves before the rest.
TEST_F(JsonRequestTest, StepsOneByOneLeaveTheStatusToTheCaller) {
  answer("/greet", 404, R"({"error":"hunter2 not found"})");
  Result<TextReply> reply = send_for_text(post("/greet"), kGreetingTexts);
  ASSERT_TRUE(reply.ok()) << reply.error();
  // A 404 is still a successful send_for_text: only transport and text failures are errors at that
  // step.
  EXPECT_EQ(reply->status, 404);
  EXPECT_EQ(reply->body, R"({"error":"hunter2 not found"})");

  ShownBodies shown;
  EXPECT_EQ(status_failure(*reply, kGreetingTexts.status, shown.show()).text,
            R"(Greeting failed (HTTP 404): {"error":"*** not found"})");
  // read_reply checks the status before decoding, so it gives the same text as the direct call
  // above.
  Result<Greeting> read = read_reply<Greeting>(*reply, kGreetingTexts, shown.show());
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), R"(Greeting failed (HTTP 404): {"error":"*** not found"})");

  // A decode text may leave the body out; it is then still the reader's error alone.
  Result<Greeting> decoded = decode_reply<Greeting>(*reply, "Bad greeting: {}", shown.show());
  ASSERT_FALSE(decoded.ok());
  // decode_reply does not look at the status, so the 404 body goes straight to the reader. Column
  // 29 is its closing brace, reached without a `word` member. The shown body is still passed to
  // fmt, which ignores an argument the pattern does not use.
  EXPECT_EQ(decoded.error(), "Bad greeting: missing field `word` at line 1 column 29");

  // A reply built by hand is enough here, since read_reply works on the status and text alone.
  const TextReply good{200, R"({"word":"yo","times":2})"};
  Result<Greeting> greeting = read_reply<Greeting>(good, kGreetingTexts, shown.show());
  ASSERT_TRUE(greeting.ok()) << greeting.error();
  EXPECT_EQ(*greeting, (Greeting{"yo", 2}));
}

}  // namespace
}  // namespace fenro
