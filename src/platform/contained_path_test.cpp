/*
 * Checks which names count as contained, then the drive and ".." helpers by themselves with other
 * separators.
 */
#include "src/platform/contained_path.h"

#include <gtest/gtest.h>

#include <string>

namespace fenro {
namespace {

TEST(ContainedPath, RelativeNamesThatStayInside) {
  struct Case {
    // A std::string can carry the NUL case with its length of 3; a C string would end at "a" and
    // count as contained.
    std::string name;
    bool contained;
  };
  const Case cases[] = {
      {"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar", true},
      {"1.21", true},
      {"a/..b/c..", true},  // ".." only as a whole part counts
      {"./a", true},
      {"", false},
      {"/etc/passwd", false},
      {"C:/Windows", false},
      {"c:evil", false},
      {"a\\b", false},
      {"..", false},
      {"../x", false},
      {"a/../../x", false},
      {"a/..", false},
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_contained_relative_path(c.name), c.contained) << c.name;
  }
}

TEST(ContainedPath, DotDotPartsAndDrives) {
  // With the default "/" alone, the backslashes are ordinary characters and the whole name is one
  // part.
  EXPECT_FALSE(has_dot_dot_part("a\\..\\b"));
  EXPECT_TRUE(has_dot_dot_part("a\\..\\b", "/\\"));
  EXPECT_TRUE(has_dot_dot_part("x/..", "/\\"));
  EXPECT_TRUE(starts_with_drive("Z:"));
  EXPECT_FALSE(starts_with_drive("1:"));
  EXPECT_FALSE(starts_with_drive("C"));
}

}  // namespace
}  // namespace fenro
