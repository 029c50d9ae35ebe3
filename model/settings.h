#pragma once
// The launcher's settings (settings.json) with the Java runtimes it knows of
// and the recommended content the page offers to install.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"

namespace fenro {

struct JavaInstallation {
  std::string path;
  std::string version;
  bool is_auto = false;

  friend bool operator==(const JavaInstallation&, const JavaInstallation&) = default;
  static constexpr auto json_record() {
    return json::record("JavaInstallation", json::field("path", &JavaInstallation::path),
                        json::field("version", &JavaInstallation::version),
                        json::field("is_auto", &JavaInstallation::is_auto));
  }
};

struct StandardPackage {
  std::string title;
  // "mod", "resourcepack" or "shader"; any other text is kept as it is.
  std::string resource_type;

  friend bool operator==(const StandardPackage&, const StandardPackage&) = default;
  static constexpr auto json_record() {
    return json::record("StandardPackage", json::field("title", &StandardPackage::title),
                        json::field("resource_type", &StandardPackage::resource_type));
  }
};

// The built-in recommended content: 22 mods, 10 resource packs, 5 shader packs, a fresh list on every call.
std::vector<StandardPackage> default_standard_packages();

struct Settings {
  std::uint32_t default_memory_mb = 0;
  std::uint32_t download_threads = 0;
  bool close_on_launch = false;
  bool show_console = false;
  std::vector<JavaInstallation> java_paths;
  std::vector<StandardPackage> standard_packages;

  friend bool operator==(const Settings&, const Settings&) = default;
  static constexpr auto json_record() {
    return json::record(
        "Settings", json::field("default_memory_mb", &Settings::default_memory_mb),
        json::field("download_threads", &Settings::download_threads),
        json::field("close_on_launch", &Settings::close_on_launch),
        json::field("show_console", &Settings::show_console),
        json::field("java_paths", &Settings::java_paths),
        // Only a missing key takes the built-in list; an empty list stays empty.
        json::defaulted("standard_packages", &Settings::standard_packages, &default_standard_packages));
  }
};

// What a missing, unreadable or malformed settings.json stands for.
Settings default_settings();

}  // namespace fenro
