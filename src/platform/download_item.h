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

  friend bool operator==(const DownloadItem&, const DownloadItem&) = default;
};

}  // namespace fenro
