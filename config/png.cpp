/*
 * Encodes an RGBA image as a complete PNG file held in a string. encode_png checks the size, puts
 * a filter byte before each row, compresses the rows with zlib and writes the signature and three
 * chunks. put_chunk frames each chunk and uses put_u32 for its numbers.
 */
#include "config/png.h"

#include <zlib.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace fenro {

namespace {

// Most significant byte first, as PNG requires: 0x01020304 becomes the bytes 01 02 03 04.
void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// Length, type, data and the CRC-32 of type and data.
void put_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  std::string body(type);
  body.append(data);
  out.append(body);
  put_u32(out, static_cast<std::uint32_t>(
                   crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

std::string encode_png(const RgbaIcon& image) {
  // The signs are tested first, since a negative width would turn into a huge number when cast to
  // size_t.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return {};
  }
  // Each row starts with its filter type (0: none).
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  std::vector<Bytef> raw;
  raw.reserve((row + 1) * image.height);
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), image.rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
               image.rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
  }
  // compressBound gives the worst-case size; compress2 then replaces it with the real one, and
  // only that many bytes go into IDAT.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<Bytef> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }

  std::string header;
  put_u32(header, static_cast<std::uint32_t>(image.width));
  put_u32(header, static_cast<std::uint32_t>(image.height));
  // The explicit length is needed because the literal contains zero bytes, at which a plain C
  // string would end.
  header += std::string_view("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, filters, no interlace

  std::string out("\x89PNG\r\n\x1a\n", 8);
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", std::string_view(reinterpret_cast<const char*>(packed.data()), packed_size));
  put_chunk(out, "IEND", {});
  return out;
}

}  // namespace fenro
