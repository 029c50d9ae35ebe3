#pragma once
// The scripts the shell puts into the page's top frame before the page's own script runs.
//
// The bridge script runs in an isolated script world (kBridgeWorld), the only world where
// the message handler exists: the page talks to it through DOM events carrying JSON text
// ("fenro:call" in, "fenro:reply" and "fenro:event" out), so a script of another frame or
// origin never gets a handle on the shell.  It also carries the shell plugin's handler for
// target="_blank" links and the drag-region handler (an element carrying data-drag-region:
// a single primary press starts moving the window, a double press toggles maximize).
//
// The page-world script gives the page its outside addresses (window.__FENRO_ENDPOINTS__)
// and replaces window.alert (a native message, returns at once) and window.confirm (a
// native question; returns a promise of the answer).  Its calls use negative ids, which
// the page's own IPC module never uses.

#include <string>
#include <string_view>
#include <vector>

namespace fenro {

inline constexpr std::string_view kBridgeWorld = "fenro-bridge";
inline constexpr std::string_view kMessageHandler = "fenro";
// The bridge script's function that dispatches a batch of event texts in order.
inline constexpr std::string_view kDeliverFunction = "__fenroDeliverEvents";

std::string bridge_script();

// `endpoints_script` is the assignment of window.__FENRO_ENDPOINTS__ (page_server.h).
std::string page_world_script(std::string_view endpoints_script);

// The script run in the bridge world that dispatches the given event texts, in order.
std::string deliver_events_script(const std::vector<std::string>& details);

}  // namespace fenro
