#pragma once
// Reading a plugin call's arguments: the same "invalid args" answers as the application's commands,
// naming the full "plugin:<plugin>|<operation>".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/command_answer.h"
#include "model/json.h"
#include "model/result.h"
#include "model/result_macros.h"

namespace fenro {

struct PluginCall {
  std::string name;  // "plugin:fs|read_file"
  const json::Value& args;
};

// The member under `key`, or nullptr.
const json::Value* arg_member(const PluginCall& call, std::string_view key);

// Required argument; missing: "invalid args `{key}` for command `{name}`: command {name} missing
// required key {key}"; wrong kind: the reader's text in the same frame.
// The required argument itself, not a copy (byte arrays can be large); missing: the error above.
Result<const json::Value*> required_arg(const PluginCall& call, std::string_view key);

template <class T>
Result<T> read_arg(const PluginCall& call, std::string_view key) {
  ASSIGN_OR_RETURN(const json::Value* member, required_arg(call, key));
  auto read = json::from_value<T>(*member);
  if (!read) return invalid_args(call.name, key, read.error());
  return read;
}

// Optional argument: missing or null reads as `fallback`.
template <class T>
Result<T> read_arg_or(const PluginCall& call, std::string_view key, T fallback) {
  const json::Value* member = arg_member(call, key);
  if (member == nullptr || member->is_null()) return fallback;
  return read_arg<T>(call, key);
}

// A boolean of the optional "options" object; missing or null reads as `fallback`.
Result<bool> read_option(const PluginCall& call, std::string_view key, bool fallback);

// Byte data: an array of numbers 0..255.
Result<std::string> read_bytes_arg(const PluginCall& call, std::string_view key);

// A whole number that may be negative.
Result<std::int64_t> read_signed_arg(const PluginCall& call, std::string_view key);

// The resource id under "rid".
Result<std::uint32_t> read_rid(const PluginCall& call);

// The compact JSON answer of an operation.
inline Result<std::string> answer_value(const json::Value& value) { return json::to_compact(value); }

// Bytes as the array of numbers the page reads.
json::Value bytes_value(std::string_view bytes);

}  // namespace fenro
