// Build-time generator of the application's icons for the desktop's icon theme: the icon
// drawn at 32, 128 and 256 pixels as PNG files and the page's vector favicon, named after
// the application's identifier, in the hicolor layout that `cmake --install` copies under
// share/icons.
//
//   fenro_app_icons <output folder> <favicon.svg>
//
// writes <output>/hicolor/{32x32,128x128,256x256}/apps/<identifier>.png and
// <output>/hicolor/scalable/apps/<identifier>.svg; exits 1 with a message when it cannot.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "config/app_context.h"
#include "config/png.h"

namespace fs = std::filesystem;

namespace {

bool write_file(const fs::path& path, const std::string& bytes) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "fenro_app_icons: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fenro_app_icons <output folder> <favicon.svg>\n");
    return 1;
  }
  const fs::path hicolor = fs::path(argv[1]) / "hicolor";
  const std::string name = fenro::AppConfiguration{}.identifier;
  for (int size : {32, 128, 256}) {
    std::string png = fenro::encode_png(fenro::render_app_icon(size));
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    if (png.empty() || !write_file(hicolor / folder / "apps" / (name + ".png"), png)) return 1;
  }
  std::ifstream svg(argv[2], std::ios::binary);
  std::string vector;
  if (svg) vector.assign(std::istreambuf_iterator<char>(svg), std::istreambuf_iterator<char>());
  if (vector.empty()) {
    std::fprintf(stderr, "fenro_app_icons: cannot read %s\n", argv[2]);
    return 1;
  }
  return write_file(hicolor / "scalable" / "apps" / (name + ".svg"), vector) ? 0 : 1;
}
