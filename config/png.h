#pragma once
// PNG files of the application's icon, for the desktop's icon theme: 8-bit RGBA, not
// interlaced, one IDAT chunk compressed with zlib.

#include <string>

#include "config/app_context.h"

namespace fenro {

// The PNG file of `image` (rows top to bottom, 4 bytes a pixel).  An image whose pixel
// buffer does not hold width x height x 4 bytes, or whose size is not positive, gives ""
// (as does zlib running out of memory).
std::string encode_png(const RgbaIcon& image);

}  // namespace fenro
