/*
 * Takes the encoder's output apart again and compares it with the source image.
 * decode_png_for_test walks the chunks, checks their CRCs and inflates the pixel data, and the
 * first test compares the header and each row with what went in. The second test passes images
 * that the encoder must answer with an empty string.
 */
#include "config/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fenro {
namespace {

std::uint32_t png_u32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  // The cast to an unsigned byte prevents sign extension, which would overwrite the higher bytes
  // for values from 0x80 up. at() throws if the file is cut short.
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes.at(at + i));
  return value;
}

struct DecodedPng {
  std::vector<std::string> chunk_types;
  std::string header;
  std::vector<std::uint8_t> rows;  // inflated IDAT: filter byte + pixels per row
};

// Walks the chunks (checking each CRC) and inflates the image data.
DecodedPng decode_png_for_test(const std::string& png) {
  DecodedPng decoded;
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::string packed;
  for (std::size_t at = 8; at < png.size();) {
    std::uint32_t length = png_u32(png, at);
    std::string type = png.substr(at + 4, 4);
    std::string data = png.substr(at + 8, length);
    // The CRC covers the type and the data but not the length field.
    std::string typed = png.substr(at + 4, 4 + length);
    EXPECT_EQ(png_u32(png, at + 8 + length),
              crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())))
        << type;
    decoded.chunk_types.push_back(type);
    if (type == "IHDR") decoded.header = data;
    if (type == "IDAT") packed += data;
    // Length, type and CRC take 4 bytes each, so the 13 data bytes of IHDR move the position by
    // 25, from 8 to 33.
    at += 12 + length;
  }
  // Room for the inflated rows: a 128 x 128 image needs (128 x 4 + 1) x 128 = 65664 bytes.
  // uncompress sets `size` to the real count, to which the buffer is then cut.
  uLongf size = 1 << 20;
  decoded.rows.resize(size);
  EXPECT_EQ(uncompress(decoded.rows.data(), &size, reinterpret_cast<const Bytef*>(packed.data()),
                       static_cast<uLong>(packed.size())),
            Z_OK);
  decoded.rows.resize(size);
  return decoded;
}

TEST(Png, HoldsTheImageAsRgbaRowsInValidChunks) {
  RgbaIcon small{2, 3, {}};
  // The 24 bytes run 0, 11, 22 up to 253 without a repeat, so swapped channels or rows would be
  // noticed.
  for (int i = 0; i < 2 * 3 * 4; ++i) small.rgba.push_back(static_cast<std::uint8_t>(i * 11));
  for (const RgbaIcon& image : {small, render_app_icon(128)}) {
    SCOPED_TRACE(image.width);
    DecodedPng decoded = decode_png_for_test(encode_png(image));
    EXPECT_EQ(decoded.chunk_types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    ASSERT_EQ(decoded.header.size(), 13u);
    EXPECT_EQ(png_u32(decoded.header, 0), static_cast<std::uint32_t>(image.width));
    EXPECT_EQ(png_u32(decoded.header, 4), static_cast<std::uint32_t>(image.height));
    EXPECT_EQ(decoded.header.substr(8), std::string("\x08\x06\x00\x00\x00", 5));  // 8-bit RGBA
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    ASSERT_EQ(decoded.rows.size(), (row + 1) * image.height);
    for (int y = 0; y < image.height; ++y) {
      EXPECT_EQ(decoded.rows[y * (row + 1)], 0) << "row " << y << " has no filter";
      // The + 1 skips the filter byte. At width 2 a stored row takes 9 bytes, so the pixels of row
      // 1 are bytes 10 to 17.
      std::vector<std::uint8_t> pixels(decoded.rows.begin() + y * (row + 1) + 1,
                                       decoded.rows.begin() + (y + 1) * (row + 1));
      std::vector<std::uint8_t> expected(image.rgba.begin() + y * row, image.rgba.begin() + (y + 1) * row);
      ASSERT_EQ(pixels, expected) << "row " << y;
    }
  }
}

TEST(Png, RefusesAnImageWhosePixelsDoNotFitItsSize) {
  // The second image is one byte short of 16. The last has a buffer that does fit 0 x 0, so only
  // the rule that sizes are positive refuses it.
  for (const RgbaIcon& bad : {RgbaIcon{}, RgbaIcon{2, 2, std::vector<std::uint8_t>(15)},
                              RgbaIcon{-1, 4, std::vector<std::uint8_t>(16)}, RgbaIcon{0, 0, {}}}) {
    EXPECT_EQ(encode_png(bad), "") << bad.width << " x " << bad.height;
  }
}

}  // namespace
}  // namespace fenro
