/*
 * Drives the image operations the way a page does: it creates an image from raw bytes, encoded
 * bytes or a file, keeps the id from the answer, and reads pixels and size back through that id.
 * The encoded input is a tiny PNG made in memory, so no fixture file is needed. Refusals are
 * compared by their full error text.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <string>

#include "src/shell/plugin_args.h"
#include "tests/testing/shell/plugin_testing.h"

namespace fenro {
namespace {

using testing::PluginTest;

class ImagePluginTest : public PluginTest {
 protected:
  // Gives 0 when the answer is not JSON or not an unsigned whole number.
  std::uint64_t rid_of(const std::string& answer) {
    auto rid = json::parse(answer);
    return rid && rid->is_u64() ? rid->as_u64() : 0;
  }
};

// A 2 x 1 PNG without alpha: a red and a blue pixel.
std::string red_blue_png() {
  // FALSE leaves out the alpha channel, so decoding has to add it.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 2, 1);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const guchar rgb[] = {255, 0, 0, 0, 0, 255};
  // With a single row, the six bytes lie next to each other and row padding plays no part.
  std::copy(std::begin(rgb), std::end(rgb), pixels);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
  // PNG data contains zero bytes, so the length must be given. The library allocated `buffer`,
  // which is why it goes back through g_free.
  std::string png(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return png;
}

TEST_F(ImagePluginTest, RawRgbaIsHeldAndAnswered) {
  const std::string rgba("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  std::uint64_t rid = rid_of(ok("image", "new", {{"rgba", bytes_value(rgba)}, {"width", 1}, {"height", 2}}));
  EXPECT_EQ(ok("image", "size", {{"rid", rid}}), R"({"height":2,"width":1})");
  EXPECT_EQ(ok("image", "rgba", {{"rid", rid}}), "[1,2,3,4,5,6,7,8]");
  // The same 8 bytes fit 1x2 but not 2x2, which needs 2 * 2 * 4 = 16.
  EXPECT_EQ(fails("image", "new", {{"rgba", bytes_value(rgba)}, {"width", 2}, {"height", 2}}),
            "image data has 8 bytes, 2x2 needs 16");
  EXPECT_EQ(ok("resources", "close", {{"rid", rid}}), "null");
  EXPECT_EQ(fails("image", "size", {{"rid", rid}}), "resource " + std::to_string(rid) + " not found");
}

TEST_F(ImagePluginTest, EncodedImagesAreDecodedToRgba) {
  // Each pixel gains an alpha of 255, which the source did not have.
  const std::string expected = "[255,0,0,255,0,0,255,255]";
  std::uint64_t from_bytes = rid_of(ok("image", "from_bytes", {{"bytes", bytes_value(red_blue_png())}}));
  EXPECT_EQ(ok("image", "rgba", {{"rid", from_bytes}}), expected);
  EXPECT_EQ(ok("image", "size", {{"rid", from_bytes}}), R"({"height":1,"width":2})");

  testing::write_text(app_data() / "icon.png", red_blue_png());
  std::uint64_t from_path = rid_of(ok("image", "from_path", {{"path", in_app_data("icon.png")}}));
  EXPECT_EQ(ok("image", "rgba", {{"rid", from_path}}), expected);

  EXPECT_EQ(fails("image", "from_bytes", {{"bytes", bytes_value("not an image")}}),
            "failed to decode image: Unrecognized image file format");
  // The file exists and is a valid image, so only its place outside the scope can cause the
  // refusal.
  const std::string outside = (scratch_.path() / "icon.png").string();
  testing::write_text(outside, red_blue_png());
  EXPECT_EQ(fails("image", "from_path", {{"path", outside}}), "forbidden path: " + outside);
  const std::string missing = in_app_data("none.png");
  EXPECT_EQ(fails("image", "from_path", {{"path", missing}}),
            "failed to read file " + missing + ": No such file or directory (os error 2)");
}

}  // namespace
}  // namespace fenro
