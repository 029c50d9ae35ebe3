#pragma once
// The application's static configuration and the context the shell starts with: product
// name, version and identifier, the one main window, the plugin settings, the package
// details, the default window icon, the embedded page's asset table and the page's
// permissions.  Everything is fixed when the program is built; nothing is read from a file.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_table.h"
#include "config/permissions.h"
#include "model/json.h"
#include "model/result.h"

namespace fenro {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// "MAJOR.MINOR.PATCH" in decimal without leading zeros (a pre-release or build suffix is
// refused); else "invalid version: {}" with the text.
Result<SemVer> parse_semver(std::string_view text);

// The one window of the configuration.  Sizes are logical pixels.
struct WindowSettings {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";  // the embedded start page, opened at "/" of the page's origin
  std::string title = "FenroClient";
  int width = 1200;
  int height = 750;
  std::optional<int> min_width = 900;
  std::optional<int> min_height = 600;
  std::optional<int> max_width;
  std::optional<int> max_height;
  bool center = true;
  bool decorations = false;
  bool transparent = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool focus = true;
  bool shadow = true;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool drag_drop_enabled = true;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
};

struct BuildSettings {
  std::string frontend_dist = "../dist";
  std::string dev_url = "http://localhost:5173";
};

struct AppConfiguration {
  std::string product_name = "FenroClient";
  std::string version = "0.1.0";
  std::string identifier = "dev.orlimet.fenroclient";
  std::vector<WindowSettings> windows;
  BuildSettings build;
  std::vector<std::string> bundle_icons;
  // Plugin name -> its settings object ("shell" -> {"open": true}).
  std::map<std::string, json::Value, std::less<>> plugins;
};

struct PackageDetails {
  std::string name = "FenroClient";
  SemVer version;
  std::string authors = "Orlimet";
  std::string description = "FenroClient - Custom Minecraft Launcher";
  std::string package_name = "fenro-client";
};

// An image of 4 bytes a pixel (red, green, blue, alpha), rows top to bottom.
struct RgbaIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

struct AppContext {
  AppConfiguration configuration;
  PackageDetails package;
  RgbaIcon default_window_icon;
  AssetTable assets;
  PermissionTable permissions;
};

// The application's icon (the favicon's dark rounded square with the light "F") drawn at
// size x size pixels; the default window icon is the 32 x 32 one, 4,096 bytes.  A size
// below 1 draws nothing (an empty icon).
RgbaIcon render_app_icon(int size = 32);

// Builds the whole context around the page's asset table.  Cannot fail short of memory.
AppContext generate_app_context(AssetTable assets);

// Whether the shell plugin's settings allow opening addresses ({"open": true}).
bool shell_open_allowed(const AppConfiguration& configuration);

}  // namespace fenro
