#pragma once
// Events from the back end to the page ("auth-progress", "launch:progress",
// "launch:error"): the event's name and its payload as compact JSON text.
// The window delivers them to the page; tests record them.

#include <functional>
#include <string_view>

namespace fenro {

using EventSink = std::function<void(std::string_view event, std::string_view payload_json)>;

// Sends the event when a sink is set; a missing sink drops it.
inline void emit_event(const EventSink& sink, std::string_view event, std::string_view payload_json) {
  if (sink) sink(event, payload_json);
}

}  // namespace fenro
