// Feeds arbitrary bytes to the DEFLATE/Deflate64 inflater: the first byte picks the
// mode, the rest is the stream.  Output is bounded through the sink, as the ZIP
// reader bounds it.  Nothing may crash, hang or leak, and for plain DEFLATE the
// result must agree with zlib's.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "src/platform/zip/inflate.h"

namespace {

constexpr std::size_t kBound = 1 << 20;

// zlib's verdict: true with the output when the stream ends within the bound.
bool zlib_inflate(const std::uint8_t* data, std::size_t size, std::string& out, bool& over_bound) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  out.assign(kBound + 1, '\0');
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int ret = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  over_bound = out.size() > kBound;
  inflateEnd(&z);
  return ret == Z_STREAM_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto mode = (data[0] & 1) != 0 ? fenro::zip::InflateMode::deflate64 : fenro::zip::InflateMode::deflate;
  std::size_t pos = 1;
  std::string output;
  bool over_bound = false;
  fenro::Status st = fenro::zip::inflate(
      mode,
      [&](unsigned char* buffer, std::size_t capacity) -> fenro::Result<std::size_t> {
        // Uneven pieces exercise refills in the middle of codes.
        std::size_t n = std::min({capacity, size - pos, std::size_t{1} + (pos % 13)});
        std::copy_n(data + pos, n, buffer);
        pos += n;
        return n;
      },
      [&](std::string_view chunk) -> fenro::Status {
        if (output.size() + chunk.size() > kBound) {
          over_bound = true;
          return fenro::err("output bound reached");
        }
        output.append(chunk);
        return {};
      });
  if (mode == fenro::zip::InflateMode::deflate && !over_bound) {
    std::string expected;
    bool zlib_over = false;
    bool zlib_ok = zlib_inflate(data + 1, size - 1, expected, zlib_over);
    if (!zlib_over && (zlib_ok != st.ok() || (zlib_ok && expected != output))) __builtin_trap();
  }
  return 0;
}
