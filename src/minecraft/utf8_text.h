#pragma once
// Text helpers for what the launch reads from outside the JSON documents:
// program output, environment values, paths and the profile's argument texts.

#include <string>
#include <string_view>
#include <vector>

namespace fenro {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD; each maximal
// prefix of a sequence that could have been valid becomes one replacement
// character, and so does every other stray byte.
std::string utf8_lossy(std::string_view bytes);

// The non-empty pieces of `text` between runs of Unicode white space (the
// White_Space property: ASCII blanks and controls \t \n \v \f \r, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
// Bytes that are not valid UTF-8 never count as white space.
std::vector<std::string> split_unicode_whitespace(std::string_view text);

}  // namespace fenro
