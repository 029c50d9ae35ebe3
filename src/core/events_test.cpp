/*
 * Checks how an EventSink wraps different callables: one that returns nothing counts as delivered,
 * one that returns a Status can fail. deliver_event hands that outcome to its caller, emit_event
 * drops it, and an empty sink takes any event and reports success.
 */
#include "src/core/events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fenro {
namespace {

TEST(EventSink, ASinkThatReturnsNothingAlwaysDelivers) {
  std::vector<std::string> seen;
  EventSink sink = [&](std::string_view event, std::string_view payload) {
    seen.push_back(std::string(event) + "=" + std::string(payload));
  };
  ASSERT_TRUE(static_cast<bool>(sink));
  EXPECT_TRUE(deliver_event(sink, "auth-progress", "\"Signing in...\"").ok());
  emit_event(sink, "launch:error", "\"Minecraft crashed with exit code: 1\"");
  // The payload reaches the sink as JSON text, so the quotes around a string are part of what is
  // recorded.
  EXPECT_EQ(seen, (std::vector<std::string>{"auth-progress=\"Signing in...\"",
                                            "launch:error=\"Minecraft crashed with exit code: 1\""}));
}

TEST(EventSink, AFailedDeliveryIsReportedByDeliverAndIgnoredByEmit) {
  int calls = 0;
  EventSink sink = [&](std::string_view, std::string_view) -> Status {
    ++calls;
    return err("the window is closed");
  };
  Status sent = deliver_event(sink, "launch:progress", "{}");
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error(), "the window is closed");
  emit_event(sink, "launch:error", "\"x\"");  // no failure escapes
  // The failure of the first delivery does not switch the sink off: emit_event still called it.
  EXPECT_EQ(calls, 2);
}

TEST(EventSink, NoSinkDropsEventsQuietly) {
  EventSink none;
  EXPECT_FALSE(static_cast<bool>(none));
  EXPECT_TRUE(deliver_event(none, "launch:progress", "{}").ok());
  EventSink null_sink = nullptr;
  EXPECT_FALSE(static_cast<bool>(null_sink));
  emit_event(null_sink, "auth-progress", "\"x\"");
}

}  // namespace
}  // namespace fenro
