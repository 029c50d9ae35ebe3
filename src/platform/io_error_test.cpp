/*
 * Pins the complete error text, system wording included, for three common codes and one the system
 * has no description for.
 */
#include "src/platform/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace fenro {
namespace {

TEST(IoErrorText, SystemTextWithCode) {
  EXPECT_EQ(io_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(io_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(io_error_text(ENOSPC), "No space left on device (os error 28)");
}

TEST(IoErrorText, UnknownCodeStillNamesTheNumber) {
  // The number appears twice because the system's fallback text already contains it.
  EXPECT_EQ(io_error_text(99999), "Unknown error 99999 (os error 99999)");
}

}  // namespace
}  // namespace fenro
