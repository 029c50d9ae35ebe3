#pragma once
// Where the page may go and what it may open.  The page lives at the app's own origin,
// app://localhost/; no frame of it may navigate anywhere else (about:blank and about:srcdoc
// aside), and addresses leave the window only through the system's default handler after
// the checks below.  Pure functions: the window asks them for every decision.

#include <string>
#include <string_view>

namespace fenro {

inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppOrigin = "app://localhost";
// The address the main window opens: "/" of the page's origin.
inline constexpr std::string_view kStartAddress = "app://localhost/";

// True for "app://localhost" followed by nothing, "/", "?" or "#".
bool is_app_address(std::string_view uri);

// A navigation of any frame: allowed for the app's own origin, "about:blank" and
// "about:srcdoc"; refused for every other address (other sites, file:// from a drop, data:).
bool navigation_allowed(std::string_view uri);

// The shell plugin's open check: the address matches
// "^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+" (\w: an ASCII letter, digit or "_"; "." any
// character but a line end).
bool address_matches_open_pattern(std::string_view address);

// What a request for a new window (window.open, a target="_blank" link) does: only http(s)
// addresses that pass the open check go to the system's browser; nothing opens in the shell.
bool new_window_goes_to_browser(std::string_view uri);

// "scheme://host[:port]" of an http(s) address, or "" when it is none (or holds characters
// that have no place in a header: space, ";", ",", quotes, control characters).
std::string http_origin_of(std::string_view url);

}  // namespace fenro
