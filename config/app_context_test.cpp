/*
 * Pins the values that generate_app_context, render_app_icon and parse_semver return, so a change
 * to the product's fixed settings has to be made here as well. The context tests build a fresh
 * context from an asset table and read its fields. The icon tests index straight into the RGBA
 * buffer, first at 32 pixels and then at other sizes through scaled coordinates. Size checks use
 * ASSERT so that a wrong count ends the test before an element is read.
 */
#include "config/app_context.h"

#include <gtest/gtest.h>

namespace fenro {
namespace {

TEST(AppContext, CarriesTheApplicationsFixedConfiguration) {
  AppContext context = generate_app_context(AssetTable{});
  const AppConfiguration& config = context.configuration;
  EXPECT_EQ(config.product_name, "FenroClient");
  EXPECT_EQ(config.version, "0.1.0");
  EXPECT_EQ(config.identifier, "dev.orlimet.fenroclient");
  EXPECT_EQ(config.build.frontend_dist, "../dist");
  // The order of the icons counts too, since vectors compare element by element. The extra
  // parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(config.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.icns", "icons/icon.ico"}));
  ASSERT_EQ(config.plugins.size(), 1u);
  EXPECT_EQ(config.plugins.at("shell"), json::Value(json::Object{{"open", true}}));
  EXPECT_TRUE(shell_open_allowed(config));
}

TEST(AppContext, HasOneFramelessTransparentMainWindow) {
  AppContext context = generate_app_context(AssetTable{});
  ASSERT_EQ(context.configuration.windows.size(), 1u);
  const WindowSettings& main = context.configuration.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_TRUE(main.create);
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "FenroClient");
  EXPECT_EQ(main.width, 1200);
  EXPECT_EQ(main.height, 750);
  EXPECT_EQ(main.min_width, 900);
  EXPECT_EQ(main.min_height, 600);
  // The upper limits must be absent, which is different from being present with the value 0.
  EXPECT_FALSE(main.max_width.has_value());
  EXPECT_FALSE(main.max_height.has_value());
  EXPECT_TRUE(main.center);
  EXPECT_FALSE(main.decorations);
  EXPECT_TRUE(main.transparent);
  EXPECT_TRUE(main.resizable);
  EXPECT_TRUE(main.visible);
  EXPECT_FALSE(main.fullscreen);
  EXPECT_FALSE(main.maximized);
  EXPECT_FALSE(main.always_on_top);
  EXPECT_TRUE(main.drag_drop_enabled);
  EXPECT_FALSE(main.incognito);
}

TEST(AppContext, PackageDetailsAndPermissions) {
  AppContext context = generate_app_context(AssetTable{});
  EXPECT_EQ(context.package.name, "FenroClient");
  EXPECT_EQ(context.package.version, (SemVer{0, 1, 0}));
  EXPECT_EQ(context.package.authors, "Orlimet");
  EXPECT_EQ(context.package.description, "FenroClient - Custom Minecraft Launcher");
  EXPECT_EQ(context.package.package_name, "fenro-client");
  EXPECT_EQ(context.permissions.allowed.size(), 150u);
}

TEST(AppContext, KeepsTheAssetTableItIsGiven) {
  // AssetTable holds spans and does not copy the entries, so both arrays have to outlive the
  // context. The value "x" need not be a real Brotli stream, because this test never serves it.
  static const AssetEntry entries[] = {{"/index.html", "x"}};
  static const std::string_view hashes[] = {"'sha256-a'"};
  AppContext context = generate_app_context(AssetTable{entries, hashes});
  ASSERT_EQ(context.assets.assets.size(), 1u);
  EXPECT_EQ(context.assets.assets[0].key, "/index.html");
  EXPECT_EQ(context.assets.script_hashes.size(), 1u);
}

TEST(AppIcon, IsThe32PixelSquareWithTheLetter) {
  RgbaIcon icon = render_app_icon();
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Rows are stored one after another with four bytes per pixel, alpha last: pixel(16, 2) starts
  // at (2 * 32 + 16) * 4 = 320. The pointer refers into icon.rgba.
  auto pixel = [&](int x, int y) { return &icon.rgba[(y * 32 + x) * 4]; };
  EXPECT_EQ(pixel(0, 0)[3], 0) << "rounded corner is transparent";
  EXPECT_EQ(pixel(31, 31)[3], 0);
  EXPECT_EQ(pixel(16, 2)[3], 255) << "edge middle is opaque";
  EXPECT_EQ(pixel(16, 2)[0], 0x0e) << "background colour";
  EXPECT_EQ(pixel(11, 20)[0], 0xf0) << "inside the stem";
  EXPECT_EQ(pixel(20, 9)[0], 0xf0) << "inside the top bar";
  EXPECT_EQ(pixel(25, 20)[0], 0x0e) << "right of the letter";
}

TEST(AppIcon, IsTheSameDrawingAtEverySize) {
  // The points of the 32-pixel test, in the favicon's units, at the sizes the icon theme gets.
  struct Point {
    double x, y;
    int alpha, channel;
  };
  const Point points[] = {{0.1, 0.1, 0, 0},        {31.9, 31.9, 0, 0},     {16.5, 2.5, 255, 0x0e},
                          {11.5, 20.5, 255, 0xf0}, {20.5, 9.5, 255, 0xf0}, {25.5, 20.5, 255, 0x0e}};
  for (int size : {16, 128, 256}) {
    RgbaIcon icon = render_app_icon(size);
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    ASSERT_EQ(icon.rgba.size(), static_cast<std::size_t>(size) * size * 4);
    for (const Point& point : points) {
      // Scales from 32 units to the drawn size and rounds down: 16.5 becomes 8 at 16 pixels and
      // 132 at 256. Coordinates below 32 stay inside the image, as 31.9 gives 255 at 256 pixels.
      int x = static_cast<int>(point.x * size / 32), y = static_cast<int>(point.y * size / 32);
      const std::uint8_t* pixel = &icon.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      EXPECT_EQ(pixel[3], point.alpha) << size << " px at " << x << ", " << y;
      // Colour is compared only where the point is opaque; the channel value 0 in the transparent
      // rows is not checked.
      if (point.alpha) {
        EXPECT_EQ(pixel[0], point.channel) << size << " px at " << x << ", " << y;
      }
    }
  }
  // A size of zero or less must give an empty pixel buffer.
  EXPECT_TRUE(render_app_icon(0).rgba.empty());
  EXPECT_TRUE(render_app_icon(-5).rgba.empty());
}

TEST(SemVer, ParsesPlainVersionsOnly) {
  EXPECT_EQ(*parse_semver("0.1.0"), (SemVer{0, 1, 0}));
  EXPECT_EQ(*parse_semver("12.34.56"), (SemVer{12, 34, 56}));
  // Covers missing, extra and empty parts, a leading zero, a suffix, letters and a sign.
  for (const char* bad : {"", "0.1", "0.1.0.0", "01.1.0", "0.1.0-beta", "a.b.c", "0..1", "0.1.", "-1.0.0"}) {
    auto parsed = parse_semver(bad);
    ASSERT_FALSE(parsed.ok()) << bad;
    // The message repeats the input unchanged, so the empty string leaves just the prefix with its
    // trailing space.
    EXPECT_EQ(parsed.error(), std::string("invalid version: ") + bad);
  }
}

}  // namespace
}  // namespace fenro
