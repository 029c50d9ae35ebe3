#include "src/platform/io_error.h"

#include <fmt/format.h>

#include <cstring>

namespace fenro {

std::string io_error_text(int errnum) {
  char buffer[256];
  // The GNU strerror_r returns a pointer that may or may not be `buffer`.
  const char* text = strerror_r(errnum, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", text, errnum);
}

}  // namespace fenro
