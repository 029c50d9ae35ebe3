#pragma once
// Whether anybody looks at the window, as the page is told of it: the event
// "window:state" with {"focused": <it is the active window>, "visible": <it is
// shown, neither minimised nor withdrawn>}, sent whenever either changes.  The
// page rests its animations while the window is unfocused or hidden; it also
// sees its own focus and visibility, this is the window manager's word on it.

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "src/shell/event_channel.h"

namespace fenro {

inline constexpr std::string_view kWindowStateEvent = "window:state";

struct WindowAttention {
  bool focused = false;
  bool visible = false;
  friend bool operator==(const WindowAttention&, const WindowAttention&) = default;
};

// {"focused":<bool>,"visible":<bool>}
std::string window_state_json(WindowAttention attention);

// What the page hears of the window's attention, and what it was last told.
struct WindowStateWatch {
  std::shared_ptr<EventChannel> events;
  std::optional<WindowAttention> told;
};

// Connects to the main window's focus and state changes (main thread); `watch` must outlive
// the window.
void watch_window_state(GtkWidget* window, WindowStateWatch& watch);

}  // namespace fenro
