/*
 * Steps through bytes with decode_utf8, either to find the first step that yields no well-formed
 * sequence or to copy the text with U+FFFD put at each such step.
 */
#include "model/utf8.h"

namespace fenro {

std::size_t first_invalid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = decode_utf8(text.substr(i)).length;
    if (length == 0) return i;
    i += length;
  }
  return std::string_view::npos;
}

bool is_valid_utf8(std::string_view text) { return first_invalid_utf8(text) == std::string_view::npos; }

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Sequence step = decode_utf8(bytes.substr(i));
    if (step.length == 0) {
      out += "\xEF\xBF\xBD";
      // At least 1 here, so the loop always moves on: after "ok", a cut-short F0 9F 8E gives 3 and
      // one replacement.
      i += step.ill_formed_length;
    } else {
      out.append(bytes.substr(i, step.length));
      i += step.length;
    }
  }
  return out;
}

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace fenro
