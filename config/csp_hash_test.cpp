#include "config/csp_hash.h"

#include <gtest/gtest.h>

namespace fenro {
namespace {

TEST(CspHash, IsTheBase64Sha256InPolicyQuotes) {
  // Well-known digests: the empty text and "abc".
  EXPECT_EQ(csp_sha256_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(csp_sha256_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  EXPECT_EQ(csp_sha256_source(std::string_view("a\0b", 3)).size(), 53u) << "embedded NUL bytes count";
}

}  // namespace
}  // namespace fenro
