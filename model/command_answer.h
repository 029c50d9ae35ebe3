#pragma once
// The answer to one call of the page, by the shell or by the back end: ok with the result as
// compact JSON text, or not ok with the error text unchanged (the window sends it as a JSON
// string).

#include <functional>
#include <string>
#include <string_view>

#include "model/result.h"

namespace fenro {

struct CommandAnswer {
  bool ok = false;
  std::string text;
  friend bool operator==(const CommandAnswer&, const CommandAnswer&) = default;
};
using AnswerFn = std::function<void(CommandAnswer)>;

// "Command {} not found": the answer for a name nobody has code for.
inline std::string not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

// "invalid args `{key}` for command `{name}`: {reason}": an argument is missing or of the
// wrong kind.
inline Error invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  return err("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
             "`: " + std::string(reason));
}

}  // namespace fenro
