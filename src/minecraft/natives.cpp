/*
 * Copies the dynamic libraries out of a version's natives jars into one flat folder.
 * extract_natives selects the libraries and asks natives_jar where each jar lies;
 * extract_native_jar then walks the archive and has native_file_name reduce each entry to a bare
 * file name. Errors travel up as results and end in extract_natives as warnings, so one bad jar
 * does not stop the next.
 */
#include "src/minecraft/natives.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "model/result_macros.h"
#include "model/utf8.h"
#include "src/minecraft/libraries.h"
#include "src/platform/atomic_file.h"
#include "src/platform/beneath.h"
#include "src/platform/contained_path.h"
#include "src/platform/io_error.h"
#include "src/platform/log.h"
#include "src/platform/scoped_fd.h"
#include "src/platform/zip/zip_reader.h"

namespace fenro {
namespace fs = std::filesystem;

namespace {

// A native library is a few megabytes; anything far beyond is a broken or hostile jar.
constexpr std::uint64_t kMaxNativeSize = 256ull << 20;

bool ends_with(std::string_view text, std::string_view end) {
  // The size test comes first because the subtraction is unsigned and would wrap for a text
  // shorter than the ending.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The jar that holds a natives library's files, or none when the library names none.
std::optional<Result<fs::path>> natives_jar(const Library& library, const fs::path& libraries_dir,
                                            std::string_view os_name) {
  // An empty optional tells the caller to pass over quietly, while an error inside it is a refused
  // path and gets logged.
  if (!library.downloads) {
    return library_file(libraries_dir, library.name, maven_artifact_path(library.name));
  }
  // A natives map decides alone: if the system or its classifier is missing, there is no fallback
  // to the main artifact.
  if (library.natives) {
    const auto classifier = library.natives->find(std::string(os_name));
    if (classifier == library.natives->end()) return std::nullopt;
    const auto& classifiers = library.downloads->classifiers;
    if (!classifiers) return std::nullopt;
    const auto artifact = classifiers->find(classifier->second);
    if (artifact == classifiers->end()) return std::nullopt;
    return library_file(libraries_dir, library.name, artifact->second.path);
  }
  if (!library.downloads->artifact) return std::nullopt;
  return library_file(libraries_dir, library.name, library.downloads->artifact->path);
}

}  // namespace

std::optional<std::string> native_file_name(std::string_view entry_name) {
  // Testing the ending first also guarantees a non-empty name, which front() below needs.
  if (!ends_with(entry_name, ".dll") && !ends_with(entry_name, ".so") && !ends_with(entry_name, ".dylib")) {
    return std::nullopt;
  }
  // The whole name is judged, not just the part that is kept: "sub/../../evil.so" is refused
  // although its last part is harmless.
  if (entry_name.find('\0') != std::string_view::npos || is_separator(entry_name.front()) ||
      starts_with_drive(entry_name) || has_dot_dot_part(entry_name, "/\\")) {
    return std::nullopt;
  }
  std::size_t last = entry_name.size();
  while (last > 0 && !is_separator(entry_name[last - 1])) --last;
  // For "windows/x64/thing.dll" the scan stops at 12, just past the second slash, leaving
  // "thing.dll".
  const std::string_view file = entry_name.substr(last);
  // "dir/D:evil.dll" passes the test on the whole name, and its drive shows only once the folder
  // is cut off.
  if (starts_with_drive(file)) return std::nullopt;
  return std::string(file);
}

Status extract_native_jar(const fs::path& jar, const fs::path& natives_dir) {
  auto log = logger("libraries");
  // Opening first tells an unreadable file apart from a file that is no archive.
  ScopedFd fd = open_fd(jar, O_RDONLY);
  if (!fd) return err(fmt::format("Cannot open {}: {}", path_text(jar), io_error_text(errno)));
  auto archive = zip::ZipReader::adopt(fd.release());
  if (!archive) return err(fmt::format("Invalid JAR {}: {}", path_text(jar), archive.error()));
  // Every name goes into this one folder, held open: each file is looked at, written and renamed
  // relative to it.
  std::optional<FolderBeneath> natives;

  for (std::size_t i = 0; i < archive->size(); ++i) {
    // Runs before the name filter, so an entry that fails it ends the jar even if it is no native.
    if (Status opened = archive->check(i); !opened)
      return err(fmt::format("Zip entry error: {}", opened.error()));
    const std::string& entry_name = archive->entry(i).name;
    // Separates entries that are simply not natives, skipped silently, from natives with a refused
    // name, which get a warning.
    const bool native_ending =
        ends_with(entry_name, ".dll") || ends_with(entry_name, ".so") || ends_with(entry_name, ".dylib");
    if (!native_ending) continue;
    const auto file_name = native_file_name(entry_name);
    if (!file_name) {
      log->warn("Skipped native {} in {}: its name leads out of the natives folder", utf8_lossy(entry_name),
                path_text(jar));
      continue;
    }
    const fs::path target = natives_dir / *file_name;
    // Opened at the first native and then reused, so a jar without natives succeeds even when the
    // folder is missing.
    if (!natives) {
      ASSIGN_OR_RETURN(natives, find_folder_beneath(natives_dir, {}));
      if (natives->error != 0) {
        return err(fmt::format("Failed to write {}: {}", path_text(target), io_error_text(natives->error)));
      }
    }
    const int folder = natives->fd.get();
    // Whatever has the name already (a link among them) stays as it is.
    struct stat present {};
    // Not following links makes a dangling link count as present too. Looking before reading
    // spares unpacking, and lets the first jar win when two hold the same name.
    if (::fstatat(folder, file_name->c_str(), &present, AT_SYMLINK_NOFOLLOW) == 0) continue;

    // The limit is 256 × 1,048,576 = 268,435,456 bytes.
    auto bytes = archive->read(i, kMaxNativeSize);
    if (!bytes) return err(fmt::format("Failed to read {}: {}", utf8_lossy(entry_name), bytes.error()));
    // An extraction killed part-way left its temporary beside the native it did not finish.
    sweep_leftover_temporaries_at(folder, target);
    if (Status written = write_file_atomic_at(folder, *file_name, *bytes); !written) {
      return err(fmt::format("Failed to write {}: {}", path_text(target), written.error()));
    }
    log->info("Extracted native: {}", utf8_lossy(*file_name));
  }
  return {};
}

void extract_natives(const VersionJson& version, const fs::path& libraries_dir, const fs::path& natives_dir,
                     std::string_view os_name) {
  auto log = logger("libraries");
  const std::string marker = fmt::format("natives-{}", os_name);
  for (const Library& library : version.libraries) {
    if (!library_is_allowed(library, os_name)) continue;
    // The marker may sit anywhere in the name, so "natives-windows" also selects
    // "natives-windows-arm64".
    if (library.name.find(marker) == std::string::npos && !library.natives) continue;
    auto jar = natives_jar(library, libraries_dir, os_name);
    if (!jar) continue;
    if (!*jar) {
      log->warn("Failed to extract natives from {}: {}", library.name, jar->error());
      continue;
    }
    std::error_code ec;
    // The error_code form keeps a failing lookup from throwing out of the loop.
    if (!fs::exists(fs::status(**jar, ec))) continue;  // not downloaded: nothing to say
    if (Status done = extract_native_jar(**jar, natives_dir); !done) {
      log->warn("Failed to extract natives from {}: {}", path_text(**jar), done.error());
    }
  }
}

}  // namespace fenro
