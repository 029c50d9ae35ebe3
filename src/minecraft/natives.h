#pragma once
// Native libraries: the dynamic libraries packed in a version's natives jars,
// copied flat into the version's natives folder, where the JVM's library path
// points.  A file already there is never replaced, so the folder fills once
// and later launches only look.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/result.h"
#include "model/version_json.h"

namespace fenro {

// The file name an archive entry is written under in the natives folder: the
// last part of `entry_name` with "/" and "\" both counting as separators.
// None for names that are not one of ".dll", ".so", ".dylib" (exact lower-case
// endings), and for names shaped to leave the folder: a ".." part, a leading
// separator, a drive ("C:"), a NUL byte.
std::optional<std::string> native_file_name(std::string_view entry_name);

// Writes the dynamic libraries of one jar into `natives_dir` (each through a
// temporary file and a rename; present files stay).  The first failure ends
// the jar with one of: "Cannot open {}: {}", "Invalid JAR {}: {}",
// "Zip entry error: {}", "Failed to read {}: {}", "Failed to write {}: {}";
// what was written before it stays.
Status extract_native_jar(const std::filesystem::path& jar, const std::filesystem::path& natives_dir);

// Goes through the libraries that apply on `os_name` and are natives libraries
// (a name containing "natives-<os_name>", or a `natives` map) and extracts each
// one's jar: the Maven jar for a library without downloads, else the
// classifier named by natives[os_name], else the main artifact.  Never fails:
// a missing jar is passed over, a jar that fails is logged as a warning under
// the "libraries" target and passed over.
void extract_natives(const VersionJson& version, const std::filesystem::path& libraries_dir,
                     const std::filesystem::path& natives_dir, std::string_view os_name);

}  // namespace fenro
