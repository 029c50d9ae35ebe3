#pragma once
// The libraries of a version document: which apply on a system, which files
// they need on disk, and the class path they make.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/library.h"
#include "model/result.h"
#include "model/version_json.h"
#include "src/platform/download_item.h"

namespace fenro {

// This system's name in the vocabulary of version documents, and its class-path separator.
#if defined(_WIN32)
inline constexpr std::string_view kHostOsName = "windows";
inline constexpr std::string_view kClasspathSeparator = ";";
#elif defined(__APPLE__)
inline constexpr std::string_view kHostOsName = "osx";
inline constexpr std::string_view kClasspathSeparator = ":";
#else
inline constexpr std::string_view kHostOsName = "linux";
inline constexpr std::string_view kClasspathSeparator = ":";
#endif

// Whether the library applies on the system named `os_name`: no rules means
// yes; otherwise the last rule that applies decides ("allow" allows, any other
// action disallows), where a rule applies when it has no "os" or its os name
// equals `os_name`.  No applicable rule means no.
bool library_is_allowed(const Library& library, std::string_view os_name);

// "group:artifact:version[:...]" -> "group/with/slashes/artifact/version/artifact-version.jar";
// a name with fewer than three parts is returned unchanged.
std::string maven_artifact_path(std::string_view name);

// Checks that a relative path from a document stays inside its folder: not
// empty, not absolute, no ".." part, no backslash, no drive, no NUL byte.
// Error: "Invalid library path for {library}: {path}".
Status check_library_path(std::string_view library_name, std::string_view relative);

// `libraries_dir` joined with a checked relative path (its forward slashes kept).
Result<std::filesystem::path> library_file(const std::filesystem::path& libraries_dir,
                                           std::string_view library_name, std::string_view relative);

// The jar files of the libraries that apply on `os_name`, in document order:
// the main jar (from "downloads", or from the Maven name under the library's
// own repository `url` or else `library_root_url`, which ends with "/"), then
// the natives jar named by natives[os_name] in "classifiers".  One item per
// destination path: a jar listed again (by another library entry) keeps its
// first item.  Every item stays beneath `libraries_dir` (its `beneath`).
// Fails only on a path that would leave the libraries folder.
Result<std::vector<DownloadItem>> collect_library_downloads(const VersionJson& version,
                                                            const std::filesystem::path& libraries_dir,
                                                            std::string_view library_root_url,
                                                            std::string_view os_name);

// The main jars of the libraries that apply on `os_name`, then the client
// jar, joined with `separator` (no natives jars, nothing de-duplicated).
// Fails only on a path that would leave the libraries folder.
Result<std::string> build_classpath(const VersionJson& version, const std::filesystem::path& libraries_dir,
                                    const std::filesystem::path& client_jar, std::string_view os_name,
                                    std::string_view separator);

}  // namespace fenro
