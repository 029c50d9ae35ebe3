#pragma once
// UTF-8: the one check of well-formed text every layer uses (archive entry names, service replies,
// stored files, program output, the JSON reader and writer).  Well-formed means no overlong forms,
// no surrogates and nothing above U+10FFFF.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace fenro {

// One step of decoding.
struct Utf8Sequence {
  std::size_t length = 0;   // 1 to 4; 0 when the text starts with no well-formed sequence
  char32_t code_point = 0;  // when length > 0
  // When length == 0: how many bytes one replacement character stands for, the longest start of a
  // sequence that could still have been well-formed (at least 1).
  std::size_t ill_formed_length = 0;
};

// Decodes the sequence at the start of `text`, which must not be empty.  Inline: the JSON reader
// runs it on every byte above ASCII.
inline Utf8Sequence decode_utf8(std::string_view text) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {1, lead, 0};
  std::size_t length;
  char32_t code_point;
  unsigned char low = 0x80, high = 0xbf;  // allowed range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code_point = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code_point = lead & 0x0f;
    if (lead == 0xe0) low = 0xa0;   // overlong
    if (lead == 0xed) high = 0x9f;  // surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xf0) low = 0x90;   // overlong
    if (lead == 0xf4) high = 0x8f;  // above U+10FFFF
  } else {
    return {0, 0, 1};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= text.size()) return {0, 0, k};
    const unsigned char next = byte(k);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf)) return {0, 0, k};
    code_point = (code_point << 6) | (next & 0x3f);
  }
  return {length, code_point, 0};
}

// The length (1 to 4) of the well-formed sequence at the start of `text`; 0 when it starts with
// none, or is empty.
inline std::size_t utf8_sequence_length(std::string_view text) {
  return text.empty() ? 0 : decode_utf8(text).length;
}

// Offset of the first byte that starts no well-formed sequence, or npos when `text` is well-formed.
std::size_t first_invalid_utf8(std::string_view text);

// True when `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// `bytes` with every ill-formed sequence replaced by U+FFFD; each maximal prefix of a sequence that
// could have been valid becomes one replacement character, and so does every other stray byte.
std::string utf8_lossy(std::string_view bytes);

// A path as text for logs, messages and command lines: its bytes, made well-formed by `utf8_lossy`.
std::string path_text(const std::filesystem::path& path);

}  // namespace fenro
