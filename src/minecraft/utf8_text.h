#pragma once
// Text helpers for what the launch reads from outside the JSON documents:
// program output, environment values, paths and the profile's argument texts.

#include <string>
#include <string_view>
#include <vector>

#include "model/utf8.h"  // is_valid_utf8 and utf8_lossy, which the launch uses with these

namespace fenro {

// The non-empty pieces of `text` between runs of Unicode white space (the
// White_Space property: ASCII blanks and controls \t \n \v \f \r, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
// Bytes that are not valid UTF-8 never count as white space.
std::vector<std::string> split_unicode_whitespace(std::string_view text);

}  // namespace fenro
