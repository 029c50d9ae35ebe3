/*
 * Cuts a text into the pieces between white space by decoding one UTF-8 sequence at a time and
 * testing its code point. Other bytes are copied unchanged into the piece being built.
 */
#include "src/minecraft/utf8_text.h"

#include <cstddef>
#include <cstdint>

#include "model/utf8.h"

namespace fenro {
namespace {

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::vector<std::string> split_unicode_whitespace(std::string_view text) {
  std::vector<std::string> pieces;
  std::string current;
  std::size_t i = 0;
  while (i < text.size()) {
    const Utf8Sequence step = decode_utf8(text.substr(i));
    const bool blank = step.length != 0 && is_white_space(step.code_point);
    // A broken sequence has length 0, so its ill_formed_length moves the loop on instead.
    const std::size_t n = step.length != 0 ? step.length : step.ill_formed_length;
    if (blank) {
      if (!current.empty()) pieces.push_back(std::move(current));
      // A moved-from string holds unspecified text, so it is emptied before the next piece.
      current.clear();
    } else {
      current.append(text.substr(i, n));
    }
    i += n;
  }
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

}  // namespace fenro
