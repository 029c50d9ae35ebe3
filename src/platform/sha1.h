#pragma once
// SHA-1 over OpenSSL, for checking downloaded and stored files against the digests the game's
// metadata gives (lower-case hex throughout).

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace fenro {

// A digest fed piece by piece, as a body streams in (so a file is never read twice).
class Sha1 {
 public:
  Sha1();
  ~Sha1();
  Sha1(const Sha1&) = delete;
  Sha1& operator=(const Sha1&) = delete;
  void update(const void* data, std::size_t size);
  // The lower-case hex digest of everything fed so far; ends the digest.
  std::string hex();

 private:
  struct ContextDeleter {
    void operator()(evp_md_ctx_st* context) const;
  };
  std::unique_ptr<evp_md_ctx_st, ContextDeleter> context_;
};

// The lower-case hex SHA-1 of `bytes`.
std::string sha1_hex(std::string_view bytes);

// True when the file can be read and the lower-case hex SHA-1 of its content
// equals `expected` exactly (an upper-case text never matches).
bool file_sha1_matches(const std::filesystem::path& path, std::string_view expected);

}  // namespace fenro
