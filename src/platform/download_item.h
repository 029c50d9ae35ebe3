#pragma once
// One file to bring to disk: where it comes from, where it goes, and what the
// metadata says about it.  Library and asset lists are made of these.

#include <cstdint>
#include <optional>
#include <string>

namespace fenro {

struct DownloadItem {
  std::string url;
  // The full local path, as text.
  std::string path;
  // Expected SHA-1 of the content (40 lower-case hex digits); absent when the metadata gives none.
  std::optional<std::string> sha1;
  // Announced size in bytes, 0 when none; a body of another size is refused (and one of no
  // announced size stops at the transfer limits' ceiling, which no announced size may exceed).
  std::uint64_t size = 0;
  // Expected SHA-512 (128 lower-case hex digits), when the source gives one (Modrinth files).
  // Checked on the fetched bytes only: a present file is judged by its SHA-1 alone.
  std::optional<std::string> sha512{};
  // The folder `path` stays beneath, when its names come from outside (a Maven path below the
  // libraries folder, an object's hash below the objects folder, a file name below the mods
  // folder); empty when there is none.  `path` is then this folder, a "/" and those names.  This folder's own
  // path is trusted, links in it followed as the system follows them; the names of `path` below it are walked
  // one at a time from it (walk_beneath), so a link below it that leads out of it is never followed: the file
  // is refused instead.  A link at the file's own name is never followed either: the file counts as missing,
  // and a fetch replaces the link itself.
  std::string beneath{};

  friend bool operator==(const DownloadItem&, const DownloadItem&) = default;
};

}  // namespace fenro
