/*
 * Reads typed values out of a plugin call's JSON arguments. The readers return either the value or
 * an invalid_args error naming the command and the key, so an operation can pass the failure
 * straight on. required_arg is the common first step for required keys, while read_option falls
 * back to a default.
 */
#include "src/shell/plugin_args.h"

#include "model/result_macros.h"

namespace fenro {

const json::Value* arg_member(const PluginCall& call, std::string_view key) { return call.args.find(key); }

// The pointer leads into call.args and is valid no longer than those arguments are.
Result<const json::Value*> required_arg(const PluginCall& call, std::string_view key) {
  const json::Value* member = arg_member(call, key);
  if (member == nullptr) {
    return invalid_args(call.name, key, "command " + call.name + " missing required key " + std::string(key));
  }
  return member;
}

// Missing and null are accepted at both levels, but a value of the wrong kind is an error and does
// not read as the fallback.
Result<bool> read_option(const PluginCall& call, std::string_view key, bool fallback) {
  const json::Value* options = arg_member(call, "options");
  if (options == nullptr || options->is_null()) return fallback;
  if (!options->is_object()) return invalid_args(call.name, "options", "expected an object");
  const json::Value* member = options->find(key);
  if (member == nullptr || member->is_null()) return fallback;
  if (!member->is_bool()) return invalid_args(call.name, "options." + std::string(key), "expected a boolean");
  return member->as_bool();
}

Result<std::string> read_bytes_arg(const PluginCall& call, std::string_view key) {
  ASSIGN_OR_RETURN(const json::Value* arg, required_arg(call, key));
  const json::Value& value = *arg;
  if (!value.is_array()) return invalid_args(call.name, key, "expected an array of bytes");
  std::string bytes;
  bytes.reserve(value.as_array().size());
  for (const json::Value& item : value.as_array()) {
    if (!item.is_u64() || item.as_u64() > 255) {
      return invalid_args(call.name, key, "expected an array of bytes (numbers 0 to 255)");
    }
    bytes.push_back(static_cast<char>(item.as_u64()));
  }
  return bytes;
}

Result<std::int64_t> read_signed_arg(const PluginCall& call, std::string_view key) {
  ASSIGN_OR_RETURN(const json::Value* arg, required_arg(call, key));
  const json::Value& value = *arg;
  if (value.is_i64()) return value.as_i64();
  // A value above INT64_MAX is refused here, since the cast would turn it negative.
  if (value.is_u64() && value.as_u64() <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(value.as_u64());
  }
  return invalid_args(call.name, key, "expected a whole number");
}

Result<std::uint32_t> read_rid(const PluginCall& call) { return read_arg<std::uint32_t>(call, "rid"); }

json::Value bytes_value(std::string_view bytes) {
  json::Array items;
  items.reserve(bytes.size());
  // Going through unsigned char makes byte 0xFF come out as 255 even where char is signed, which
  // read_bytes_arg accepts back.
  for (char c : bytes) items.emplace_back(std::uint64_t{static_cast<unsigned char>(c)});
  return json::Value(std::move(items));
}

}  // namespace fenro
