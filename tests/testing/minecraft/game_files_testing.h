#pragma once
// Helpers for the game-file tests: jars made on the spot, a whole folder read
// back as a map of relative path to content, and a scratch folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "src/platform/zip/zip_writer.h"
#include "tests/testing/core/core_testing.h"

namespace fenro::testing {

using JarEntries = std::vector<std::pair<std::string, std::string>>;

// Writes a jar at `path` (folders made as needed); stored entries, so that a
// test can find an entry's bytes in the file.
inline void write_jar(const std::filesystem::path& path, const JarEntries& entries) {
  std::filesystem::create_directories(path.parent_path());
  auto writer = zip::ZipWriter::create(path);
  ASSERT_TRUE(writer.ok()) << writer.error();
  for (const auto& [name, bytes] : entries) {
    zip::EntryOptions options;
    options.compression = zip::Compression::stored;
    ASSERT_TRUE(writer->start_entry(name, options).ok());
    if (!bytes.empty()) {
      ASSERT_TRUE(writer->write(bytes).ok());
    }
  }
  ASSERT_TRUE(writer->finish().ok());
}

// Every regular file under `root`, by its path relative to `root` (with "/"), and its content.
inline std::map<std::string, std::string> file_tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  if (!std::filesystem::exists(root)) return tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    tree[std::filesystem::relative(entry.path(), root).generic_string()] = read_text(entry.path());
  }
  return tree;
}

// The keys of a map, for readable failure messages.
template <class Map>
std::vector<std::string> keys(const Map& map) {
  std::vector<std::string> out;
  for (const auto& [key, value] : map) out.push_back(key);
  return out;
}

}  // namespace fenro::testing
