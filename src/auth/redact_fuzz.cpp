// Fuzz target for the cutting and masking of service answers: any bytes a
// service sends are cut without splitting a character and masked without
// crashing, and masking what is already masked changes nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/auth/redact.h"

namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t n = size == 0 ? 0 : data[0] % 64;

  std::string preview = fenro::preview_body_prefix(input, n);
  if (preview.size() > n || input.substr(0, preview.size()) != preview) std::abort();
  // A shorter cut only steps back over at most three continuation bytes to a
  // character's first byte.
  if (preview.size() < n && preview.size() < input.size()) {
    if (n - preview.size() > 3 || is_continuation(input[preview.size()])) std::abort();
    for (std::size_t k = preview.size() + 1; k <= n && k < input.size(); ++k) {
      if (!is_continuation(input[k])) std::abort();
    }
  }

  std::string masked = fenro::mask_secrets(input);
  if (fenro::mask_secrets(masked) != masked) std::abort();
  return 0;
}
