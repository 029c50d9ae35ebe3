/*
 * Turns a version document's library list into files on disk: one pass yields the jars to
 * download, another the class path that names them. Both passes filter entries through
 * library_is_allowed, fall back to maven_artifact_path when an entry has no downloads, and resolve
 * paths through library_file, so a main jar is looked for exactly where it was to be saved. A path
 * that fails the check ends the whole pass with an error instead of being skipped.
 */
#include "src/minecraft/libraries.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <set>
#include <utility>

#include "model/result_macros.h"
#include "model/utf8.h"
#include "src/platform/contained_path.h"

namespace fenro {
namespace fs = std::filesystem;

namespace {

// A library's file, kept beneath the libraries folder: its Maven path is the document's.
DownloadItem library_download(std::string url, const fs::path& file, std::optional<std::string> sha1,
                              std::uint64_t size, const fs::path& libraries_dir) {
  return DownloadItem{std::move(url), path_text(file), std::move(sha1),
                      size,           std::nullopt,    path_text(libraries_dir)};
}

DownloadItem item_from_artifact(const Artifact& artifact, const fs::path& file,
                                const fs::path& libraries_dir) {
  return library_download(artifact.url, file, artifact.sha1, artifact.size, libraries_dir);
}

}  // namespace

// A rules list that is present but empty allows nothing, unlike an absent one. With "allow" for
// every system followed by "disallow" for "osx", "linux" ends true and "osx" ends false.
bool library_is_allowed(const Library& library, std::string_view os_name) {
  if (!library.rules) return true;
  bool allowed = false;
  for (const Rule& rule : *library.rules) {
    // A rule with an os but no name in it matches no system.
    const bool applies = !rule.os || (rule.os->name && *rule.os->name == os_name);
    if (applies) allowed = rule.action == "allow";
  }
  return allowed;
}

std::string maven_artifact_path(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = name.find(':', start);
    parts.push_back(
        name.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 3) return std::string(name);
  std::string group(parts[0]);
  // Only the group's dots become slashes: "org.lwjgl:lwjgl:3.2.2" gives
  // "org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2.jar", with the version's dots kept.
  for (char& c : group) {
    if (c == '.') c = '/';
  }
  return fmt::format("{}/{}/{}/{}-{}.jar", group, parts[1], parts[2], parts[1], parts[2]);
}

Status check_library_path(std::string_view library_name, std::string_view relative) {
  if (!is_contained_relative_path(relative))
    return err(fmt::format("Invalid library path for {}: {}", library_name, relative));
  return {};
}

Result<fs::path> library_file(const fs::path& libraries_dir, std::string_view library_name,
                              std::string_view relative) {
  // The check must come before the join, because joining an absolute path with operator/ would
  // discard libraries_dir.
  RETURN_IF_ERROR(check_library_path(library_name, relative));
  return libraries_dir / fs::path(relative);
}

Result<std::vector<DownloadItem>> collect_library_downloads(const VersionJson& version,
                                                            const fs::path& libraries_dir,
                                                            std::string_view library_root_url,
                                                            std::string_view os_name) {
  std::vector<DownloadItem> items;
  // Documents list some jars twice (LWJGL's in 1.16.5 once plain and once with their natives):
  // each file is fetched once, for its first listing.
  std::set<std::string> paths;
  const auto add = [&](DownloadItem item) {
    // The path is copied into the set before the item is moved from. Paths are compared as text.
    if (paths.insert(item.path).second) items.push_back(std::move(item));
  };
  for (const Library& library : version.libraries) {
    if (!library_is_allowed(library, os_name)) continue;

    if (!library.downloads) {
      const std::string maven = maven_artifact_path(library.name);
      ASSIGN_OR_RETURN(auto file, library_file(libraries_dir, library.name, maven));
      const std::string_view base = library.url ? std::string_view(*library.url) : library_root_url;
      // The base and path are joined with nothing between them, so a library's own url must also
      // end with "/". Without downloads there is no hash or size to pass on, hence nullopt and 0.
      add(library_download(fmt::format("{}{}", base, maven), file, std::nullopt, 0, libraries_dir));
      continue;
    }

    const LibraryDownloads& downloads = *library.downloads;
    if (downloads.artifact) {
      ASSIGN_OR_RETURN(auto file, library_file(libraries_dir, library.name, downloads.artifact->path));
      add(item_from_artifact(*downloads.artifact, file, libraries_dir));
    }
    // Natives take two lookups: the system name gives a classifier key, and that key gives the
    // artifact. A miss in either just means no natives jar for this system.
    if (!library.natives || !downloads.classifiers) continue;
    const auto classifier = library.natives->find(std::string(os_name));
    if (classifier == library.natives->end()) continue;
    const auto native = downloads.classifiers->find(classifier->second);
    if (native == downloads.classifiers->end()) continue;
    ASSIGN_OR_RETURN(auto file, library_file(libraries_dir, library.name, native->second.path));
    add(item_from_artifact(native->second, file, libraries_dir));
  }
  return items;
}

Result<std::string> build_classpath(const VersionJson& version, const fs::path& libraries_dir,
                                    const fs::path& client_jar, std::string_view os_name,
                                    std::string_view separator) {
  std::string classpath;
  bool first = true;
  const auto add = [&](const fs::path& entry) {
    if (!first) classpath += separator;
    first = false;
    classpath += path_text(entry);
  };
  for (const Library& library : version.libraries) {
    if (!library_is_allowed(library, os_name)) continue;
    std::string_view relative;
    // Declared outside the branch because relative may point into it until library_file has run.
    std::string maven;
    if (!library.downloads) {
      maven = maven_artifact_path(library.name);
      relative = maven;
    } else if (library.downloads->artifact) {
      relative = library.downloads->artifact->path;
    } else {
      // An entry with downloads but no main artifact, such as one with natives alone, adds nothing
      // to the class path.
      continue;
    }
    ASSIGN_OR_RETURN(auto file, library_file(libraries_dir, library.name, relative));
    add(file);
  }
  // Java searches the class path in order, so a class found in both a library and the client jar
  // loads from the library.
  add(client_jar);
  return classpath;
}

}  // namespace fenro
