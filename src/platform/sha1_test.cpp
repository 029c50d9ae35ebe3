/*
 * Checks the digests against published values for "abc" and for no input, and the file helpers
 * against files written to a scratch directory. Feeding the same text whole and in pieces must
 * agree, as streaming relies on it.
 */
#include "src/platform/sha1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "tests/testing/model/scratch_dir_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;

// The SHA-1 of no bytes, which is also what a folder would seem to have if it were read as an
// empty file.
constexpr std::string_view kEmptySha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";

void write_file(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the content is written out before
  // a digest is taken.
  std::ofstream(path, std::ios::binary) << content;
}

TEST(FileSha1Test, MatchesOnlyTheExactLowerCaseDigestOfAReadableFile) {
  testing::ScratchDir scratch("fenro-sha1");
  const fs::path dir = scratch.path();
  fs::create_directories(dir / "folder");
  write_file(dir / "empty", "");
  write_file(dir / "abc", "abc");
  // More than one read's worth, ending part-way through a read.
  std::string big(300007, '\0');
  // The pattern repeats every 251 bytes, which does not divide the 131072-byte read buffer, so
  // chunks swapped or read twice would change the digest. The 300007 bytes make two full buffers
  // and 37863 bytes more.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
  write_file(dir / "big", big);
  const std::string abc = "a9993e364706816aba3e25717850c26c9cd0d89d";
  std::string upper = abc;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  struct Case {
    fs::path path;
    std::string expected;
    bool matches;
  };
  // The near misses are an upper-case digest, one cut to 39 of its 40 characters, and another
  // file's digest.
  for (const Case& c :
       {Case{dir / "empty", std::string(kEmptySha1), true}, Case{dir / "abc", abc, true},
        Case{dir / "abc", upper, false}, Case{dir / "abc", abc.substr(0, 39), false},
        Case{dir / "abc", std::string(kEmptySha1), false}, Case{dir / "missing", abc, false},
        Case{dir / "folder", std::string(kEmptySha1), false}, Case{dir / "big", sha1_hex(big), true}}) {
    EXPECT_EQ(file_sha1_matches(c.path, c.expected), c.matches) << c.path << " " << c.expected;
  }
  EXPECT_EQ(file_sha1_hex(dir / "abc"), abc);
  EXPECT_EQ(file_sha1_hex(dir / "folder"), std::nullopt);
  EXPECT_EQ(file_sha1_hex(dir / "missing"), std::nullopt);
  EXPECT_EQ(sha1_hex("abc"), abc);
}

TEST(Sha1, PiecesGiveTheDigestOfTheWhole) {
  Sha1 pieces;
  pieces.update("ab", 2);
  pieces.update("c", 1);
  EXPECT_EQ(pieces.hex(), sha1_hex("abc"));
  EXPECT_EQ(sha1_hex(""), kEmptySha1);
}

// The split differs from the SHA-1 test: one byte first, then two.
TEST(Sha512, PiecesGiveTheKnownDigestOfTheWhole) {
  const std::string abc =
      "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
      "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f";
  Sha512 pieces;
  pieces.update("a", 1);
  pieces.update("bc", 2);
  EXPECT_EQ(pieces.hex(), abc);
  EXPECT_EQ(sha512_hex("abc"), abc);
}

}  // namespace
}  // namespace fenro
