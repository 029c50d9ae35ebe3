/*
 * Builds the context the shell starts with: generate_app_context fills a default configuration,
 * parses its version text into the package details, and adds the permissions, the caller's asset
 * table and a window icon. The icon is drawn by testing sample points against two shapes in a
 * 32-unit square, so any size comes from the same geometry. shell_open_allowed reads the plugin
 * entry that generate_app_context writes. The functions share no state.
 */
#include "config/app_context.h"

#include <charconv>
#include <utility>

namespace fenro {

namespace {

// Inside the 32 x 32 square with corners rounded by a radius of 8.
bool in_rounded_square(double x, double y) {
  constexpr double size = 32, radius = 8;
  if (x < 0 || y < 0 || x > size || y > size) return false;
  // Clamping gives the nearest point of the inner square from 8 to 24, so only the corners are
  // cut: (1, 1) clamps to (8, 8) and 49 + 49 > 64 is outside, while (1, 16) clamps to (8, 16) and
  // 49 is inside.
  double cx = x < radius ? radius : (x > size - radius ? size - radius : x);
  double cy = y < radius ? radius : (y > size - radius ? size - radius : y);
  double dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= radius * radius;
}

// The "F": a stem and two bars, in the favicon's 32-unit coordinates.
bool in_letter(double x, double y) {
  auto in = [&](double x0, double y0, double x1, double y1) {
    return x >= x0 && x < x1 && y >= y0 && y < y1;
  };
  return in(10, 8, 14, 24) || in(10, 8, 23, 12) || in(14, 15, 21, 19);
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  std::string_view rest = text;
  for (int i = 0; i < 3; ++i) {
    std::size_t end = i < 2 ? rest.find('.') : rest.size();
    if (end == std::string_view::npos) return err("invalid version: " + std::string(text));
    std::string_view digits = rest.substr(0, end);
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0'))
      return err("invalid version: " + std::string(text));
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *parts[i]);
    // from_chars stops at the first character that is not a digit, so the pointer check refuses
    // suffixes and signs; ec catches a number too large for 64 bits.
    if (ec != std::errc() || ptr != digits.data() + digits.size()) {
      return err("invalid version: " + std::string(text));
    }
    rest = i < 2 ? rest.substr(end + 1) : std::string_view();
  }
  return version;
}

RgbaIcon render_app_icon(int size) {
  if (size < 1) return {};
  constexpr int samples = 4;
  constexpr double units = 32;  // the favicon's coordinates
  const double scale = units / size;
  RgbaIcon icon{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4)};
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      int covered = 0, lit = 0;
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          double x = (px + (sx + 0.5) / samples) * scale, y = (py + (sy + 0.5) / samples) * scale;
          if (!in_rounded_square(x, y)) continue;
          ++covered;
          if (in_letter(x, y)) ++lit;
        }
      }
      std::uint8_t* pixel = &icon.rgba[(static_cast<std::size_t>(py) * size + px) * 4];
      if (covered == 0) continue;  // fully transparent
      // Colour of the covered part: the dark square (#0e0e0e) with the letter (#f0f0f0) blended in.
      int channel = (0x0e * (covered - lit) + 0xf0 * lit) / covered;
      pixel[0] = pixel[1] = pixel[2] = static_cast<std::uint8_t>(channel);
      // Alpha counts all 16 samples but the colour only the covered ones, so edges fade without
      // darkening: 8 covered with 4 lit gives channel 127 and alpha 127.
      pixel[3] = static_cast<std::uint8_t>(255 * covered / (samples * samples));
    }
  }
  return icon;
}

AppContext generate_app_context(AssetTable assets) {
  AppContext context;
  AppConfiguration& config = context.configuration;
  config.windows.push_back(WindowSettings{});
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
  config.plugins.emplace("shell", json::Object{{"open", true}});

  // A fixed, valid text: parsing it cannot fail.
  auto version = parse_semver(config.version);
  if (version) context.package.version = *version;

  context.permissions = application_permissions();
  context.assets = assets;
  context.default_window_icon = render_app_icon();
  return context;
}

bool shell_open_allowed(const AppConfiguration& configuration) {
  auto shell = configuration.plugins.find("shell");
  if (shell == configuration.plugins.end()) return false;
  const json::Value* open = shell->second.find("open");
  // A missing key or a value that is not a boolean counts as not allowed.
  return open && open->is_bool() && open->as_bool();
}

}  // namespace fenro
