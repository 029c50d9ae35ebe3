// Feeds arbitrary bytes to the ZIP reader: open, list, look up and read every
// entry under a small size bound.  Nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "src/platform/zip/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto reader = fenro::zip::ZipReader::open_bytes(std::string(reinterpret_cast<const char*>(data), size));
  if (!reader) return 0;
  for (std::size_t i = 0; i < reader->size(); ++i) {
    const auto& entry = reader->entry(i);
    (void)reader->find(entry.name);
    (void)entry.is_dir();
    (void)entry.is_symlink();
    (void)fenro::is_valid_utf8(entry.name);
    if (!reader->check(i)) continue;
    auto content = reader->read(i, 1 << 20);
    if (content && content->size() != entry.uncompressed_size) __builtin_trap();
  }
  return 0;
}
