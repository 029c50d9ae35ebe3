#pragma once
// Where events for the page go: the event's name and its payload as compact JSON text.  The
// back end emits through one, the shell delivers what it gets to the page and reports a
// delivery it could not make (e.g. "the window is closed"); tests record them.

#include <concepts>
#include <cstddef>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "model/result.h"

namespace fenro {

// A callable (event, payload_json) -> Status.  A callable that returns nothing
// counts as one that always delivers.  Empty by default.
class EventSink {
 public:
  using Fn = std::function<Status(std::string_view event, std::string_view payload_json)>;

  EventSink() = default;
  EventSink(std::nullptr_t) {}
  template <class F>
  requires std::invocable<F&, std::string_view, std::string_view> &&
      (!std::same_as<std::remove_cvref_t<F>, EventSink>)EventSink(F f) {
    if constexpr (std::is_void_v<std::invoke_result_t<F&, std::string_view, std::string_view>>) {
      fn_ = [f = std::move(f)](std::string_view event, std::string_view payload) mutable -> Status {
        f(event, payload);
        return {};
      };
    } else {
      fn_ = std::move(f);
    }
  }

  explicit operator bool() const { return static_cast<bool>(fn_); }
  Status operator()(std::string_view event, std::string_view payload_json) const {
    return fn_(event, payload_json);
  }

 private:
  Fn fn_;
};

// Sends the event; the delivery's failure, if any.  A missing sink drops the
// event and counts as delivered (nobody listens).
inline Status deliver_event(const EventSink& sink, std::string_view event, std::string_view payload_json) {
  if (!sink) return {};
  return sink(event, payload_json);
}

// Sends the event when a sink is set; a failed delivery is ignored.
inline void emit_event(const EventSink& sink, std::string_view event, std::string_view payload_json) {
  (void)deliver_event(sink, event, payload_json);
}

}  // namespace fenro
