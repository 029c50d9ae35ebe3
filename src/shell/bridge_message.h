#pragma once
// The texts that cross between the page and the shell (the page's side is
// ui/src/shell/core.ts):
//   page  -> shell  {"id": n, "cmd": name, "args": {...}}
//   shell -> page   {"id": n, "ok": true, "value": any} | {"id": n, "ok": false, "error": "text"}
//   shell -> page   {"event": name, "id": n, "payload": any}
// Pure functions, so every malformed call has a tested answer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/json.h"

namespace fenro {

// A call's text longer than this is refused unread.
inline constexpr std::size_t kMaxCallBytes = 8 * 1024 * 1024;

struct PageCall {
  json::Value id;  // the page's number for the call; null when the text carries none
  std::string cmd;
  json::Value args = json::Object{};
  // Empty when the call is well-formed; else why it is refused (answered with `id`):
  //   "call refused: {} bytes is more than the limit of 8388608" (the text is not read; its id is
  //                                        taken when the text begins {"id":<integer>, as the page writes it)
  //   "call refused: not JSON: {}"          (the reader's error; the id is taken as for the limit)
  //   "call refused: not a JSON object"
  //   "call refused: \"cmd\" is not a text"
  //   "invalid args for command {}: the arguments must be a JSON object"
  std::string error;
};

PageCall parse_page_call(std::string_view text);

// The reply texts; `value_json` is compact JSON (a command's or operation's result).
std::string reply_ok_detail(const json::Value& id, std::string_view value_json);
std::string reply_error_detail(const json::Value& id, std::string_view error);

// An event's text; `payload_json` is compact JSON.
std::string event_detail(std::string_view event, std::uint64_t id, std::string_view payload_json);

}  // namespace fenro
