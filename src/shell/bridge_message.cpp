#include "src/shell/bridge_message.h"

#include <utility>

namespace fenro {

namespace {

// The id of a call too large or not fit to read, when the text begins as the page writes it:
// {"id":<integer>, (so the refusal still reaches the caller's promise).
json::Value leading_call_id(std::string_view text) {
  constexpr std::string_view start = "{\"id\":";
  if (!text.starts_with(start)) return nullptr;
  std::size_t end = text.find_first_of(",}", start.size());
  if (end == std::string_view::npos || end - start.size() > 20) return nullptr;
  auto id = json::parse(text.substr(start.size(), end - start.size()));
  if (!id || !(id->is_u64() || id->is_i64())) return nullptr;
  return std::move(id).value();
}

}  // namespace

PageCall parse_page_call(std::string_view text) {
  PageCall call;
  if (text.size() > kMaxCallBytes) {
    call.id = leading_call_id(text);
    call.error = "call refused: " + std::to_string(text.size()) + " bytes is more than the limit of " +
                 std::to_string(kMaxCallBytes);
    return call;
  }
  auto parsed = json::parse(text);
  if (!parsed) {
    // JSON that the page's own writer made and our reader refuses (a lone surrogate in a text from
    // outside) still reaches its caller, so the page's promise settles.
    call.id = leading_call_id(text);
    call.error = "call refused: not JSON: " + parsed.error();
    return call;
  }
  if (!parsed->is_object()) {
    call.error = "call refused: not a JSON object";
    return call;
  }
  json::Object& object = parsed->as_object();
  if (auto id = object.find("id"); id != object.end() && (id->second.is_u64() || id->second.is_i64())) {
    call.id = id->second;
  }
  auto cmd = object.find("cmd");
  if (cmd == object.end() || !cmd->second.is_string()) {
    call.error = "call refused: \"cmd\" is not a text";
    return call;
  }
  call.cmd = cmd->second.as_string();
  auto args = object.find("args");
  if (args != object.end() && !args->second.is_null()) {
    if (!args->second.is_object()) {
      call.error = "invalid args for command " + call.cmd + ": the arguments must be a JSON object";
      return call;
    }
    call.args = std::move(args->second);
  }
  return call;
}

std::string reply_ok_detail(const json::Value& id, std::string_view value_json) {
  std::string out = "{\"id\":" + json::to_compact(id) + ",\"ok\":true,\"value\":";
  out += value_json.empty() ? std::string_view("null") : value_json;
  out += '}';
  return out;
}

std::string reply_error_detail(const json::Value& id, std::string_view error) {
  return "{\"id\":" + json::to_compact(id) +
         ",\"ok\":false,\"error\":" + json::to_compact(std::string(error)) + "}";
}

std::string event_detail(std::string_view event, std::uint64_t id, std::string_view payload_json) {
  std::string out = "{\"event\":" + json::to_compact(std::string(event)) + ",\"id\":" + std::to_string(id) +
                    ",\"payload\":";
  out += payload_json.empty() ? std::string_view("null") : payload_json;
  out += '}';
  return out;
}

}  // namespace fenro
