#pragma once
// Splitting the profile's argument texts and the versions' argument lines at white space.  The
// UTF-8 checks and the lossy decoding of program output, environment values and paths are
// model/utf8.h's.

#include <string>
#include <string_view>
#include <vector>

namespace fenro {

// The non-empty pieces of `text` between runs of Unicode white space (the
// White_Space property: ASCII blanks and controls \t \n \v \f \r, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
// Bytes that are not valid UTF-8 never count as white space.
std::vector<std::string> split_unicode_whitespace(std::string_view text);

}  // namespace fenro
