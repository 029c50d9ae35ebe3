#pragma once
// The launcher's settings (settings.json) with the Java runtimes it knows of
// and the recommended content the page offers to install.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/json.h"

namespace fenro {

struct JavaInstallation {
  std::string path;
  std::string version;
  bool is_auto = false;

  friend bool operator==(const JavaInstallation&, const JavaInstallation&) = default;
};

struct StandardPackage {
  std::string title;
  // "mod", "resourcepack" or "shader"; any other text is kept as it is.
  std::string resource_type;

  friend bool operator==(const StandardPackage&, const StandardPackage&) = default;
};

struct Settings {
  std::uint32_t default_memory_mb = 0;
  std::uint32_t download_threads = 0;
  bool close_on_launch = false;
  bool show_console = false;
  std::vector<JavaInstallation> java_paths;
  std::vector<StandardPackage> standard_packages;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// The built-in recommended content: 22 mods, 10 resource packs, 5 shader packs, a fresh list on every call.
std::vector<StandardPackage> default_standard_packages();

// What a missing, unreadable or malformed settings.json stands for.
Settings default_settings();

template <>
struct json::Record<JavaInstallation> {
  static constexpr std::string_view name = "JavaInstallation";
  static constexpr auto fields = std::make_tuple(json::required("path", &JavaInstallation::path),
                                                 json::required("version", &JavaInstallation::version),
                                                 json::required("is_auto", &JavaInstallation::is_auto));
};

template <>
struct json::Record<StandardPackage> {
  static constexpr std::string_view name = "StandardPackage";
  static constexpr auto fields =
      std::make_tuple(json::required("title", &StandardPackage::title),
                      json::required("resource_type", &StandardPackage::resource_type));
};

template <>
struct json::Record<Settings> {
  static constexpr std::string_view name = "Settings";
  static constexpr auto fields = std::make_tuple(
      json::required("default_memory_mb", &Settings::default_memory_mb),
      json::required("download_threads", &Settings::download_threads),
      json::required("close_on_launch", &Settings::close_on_launch),
      json::required("show_console", &Settings::show_console),
      json::required("java_paths", &Settings::java_paths),
      // Only a missing key takes the built-in list; an empty list stays empty.
      json::defaulted("standard_packages", &Settings::standard_packages, &default_standard_packages));
};

}  // namespace fenro
