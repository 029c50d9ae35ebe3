#pragma once
// SHA-1 and SHA-512 over OpenSSL, for checking downloaded and stored files against the digests the
// game's metadata and Modrinth give (lower-case hex throughout).

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace fenro {

// A digest fed piece by piece, as a body streams in (so a file is never read twice).
class HexDigest {
 public:
  enum class Algorithm { sha1, sha512 };
  explicit HexDigest(Algorithm algorithm);
  ~HexDigest();
  HexDigest(const HexDigest&) = delete;
  HexDigest& operator=(const HexDigest&) = delete;
  void update(const void* data, std::size_t size);
  // The lower-case hex digest of everything fed so far; ends the digest.
  std::string hex();

 private:
  struct ContextDeleter {
    void operator()(evp_md_ctx_st* context) const;
  };
  std::unique_ptr<evp_md_ctx_st, ContextDeleter> context_;
};

class Sha1 : public HexDigest {
 public:
  Sha1() : HexDigest(Algorithm::sha1) {}
};

// The digest Modrinth publishes beside SHA-1 for every file.
class Sha512 : public HexDigest {
 public:
  Sha512() : HexDigest(Algorithm::sha512) {}
};

// The lower-case hex SHA-1 and SHA-512 of `bytes`.
std::string sha1_hex(std::string_view bytes);
std::string sha512_hex(std::string_view bytes);

// The lower-case hex SHA-1 of a regular file's content; absent when the path
// cannot be opened, is not a regular file (a folder, say) or a read fails.
// Costs one open, one fstat and the reads: checking thousands of files before
// a launch, every further system call per file shows.
std::optional<std::string> file_sha1_hex(const std::filesystem::path& path);

// The same of what is left to read from the open file `fd` (a regular file; anything else gives
// none), for a file reached through an open folder.
std::optional<std::string> fd_sha1_hex(int fd);

// True when the file can be read and the lower-case hex SHA-1 of its content
// equals `expected` exactly (an upper-case text never matches).
bool file_sha1_matches(const std::filesystem::path& path, std::string_view expected);

}  // namespace fenro
