#pragma once
// Steps every sign-in request shares: the address and reading the answer's
// body as text.

#include <string>
#include <string_view>

#include "model/result.h"

namespace fenro {

// The body as UTF-8 text, or the reason it is not (the "read" failure of a
// request).
Result<std::string> body_as_text(std::string body);

// "https://host/" + "/path" without a doubled slash.
std::string join_url(std::string_view base, std::string_view path);

}  // namespace fenro
