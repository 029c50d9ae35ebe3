#pragma once
// The one decoding step every check of UTF-8 text here is built on.

#include <cstddef>
#include <string_view>

namespace fenro {

// The length (1 to 4) of the well-formed UTF-8 sequence at the start of `text`: no overlong forms,
// no surrogates, nothing above U+10FFFF.  0 when it starts with none, or is empty.
std::size_t utf8_sequence_length(std::string_view text);

}  // namespace fenro
