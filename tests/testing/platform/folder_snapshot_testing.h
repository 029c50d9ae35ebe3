#pragma once
// What a folder holds, links not followed: each entry's content (a link's text, "(folder)") and
// inode, to see that nothing there was written, replaced or added by code that must stay out of it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "tests/testing/model/scratch_dir_testing.h"

namespace fenro::testing {

struct Inode {
  dev_t dev = 0;
  ino_t ino = 0;
  friend bool operator==(const Inode&, const Inode&) = default;
};

// The inode of the entry itself (a link's own, not where it leads).
inline Inode inode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {st.st_dev, st.st_ino};
}

struct Seen {
  std::string content;
  Inode inode;
  friend bool operator==(const Seen&, const Seen&) = default;
  friend void PrintTo(const Seen& seen, std::ostream* os) {
    *os << "\"" << seen.content << "\" (inode " << seen.inode.ino << ")";
  }
};

// Every entry below `root`, by its path relative to it.
inline std::map<std::string, Seen> snapshot(const std::filesystem::path& root) {
  std::map<std::string, Seen> seen;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = std::filesystem::relative(entry.path(), root).generic_string();
    seen[name] = Seen{entry.is_symlink()        ? "-> " + std::filesystem::read_symlink(entry.path()).string()
                      : entry.is_regular_file() ? read_text(entry.path())
                                                : "(folder)",
                      inode_of(entry.path())};
  }
  return seen;
}

}  // namespace fenro::testing
