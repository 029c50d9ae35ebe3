/*
 * Computes SHA-1 and SHA-512 through OpenSSL's EVP interface and gives them as hex text. A
 * HexDigest is fed by any number of update calls and closed by one hex call. The helpers for bytes
 * and files all go through it, and the path versions end in fd_sha1_hex, which reads in chunks so
 * that memory use does not grow with the file.
 */
#include "src/platform/sha1.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "src/platform/scoped_fd.h"

namespace fenro {

// Defined here because the header only forward-declares the context type, which keeps OpenSSL out
// of its includes.
void HexDigest::ContextDeleter::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

HexDigest::HexDigest(Algorithm algorithm) : context_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(context_.get(), algorithm == Algorithm::sha1 ? EVP_sha1() : EVP_sha512(), nullptr);
}

HexDigest::~HexDigest() = default;

void HexDigest::update(const void* data, std::size_t size) { EVP_DigestUpdate(context_.get(), data, size); }

std::string HexDigest::hex() {
  // Sized for the largest digest; `length` then tells how much was filled, 20 bytes for SHA-1 and
  // 64 for SHA-512.
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_.get(), digest.data(), &length);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // The high half comes first: byte 0xa9 gives 'a', then '9'.
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 0x0F];
  }
  return text;
}

std::string sha1_hex(std::string_view bytes) {
  Sha1 sha1;
  sha1.update(bytes.data(), bytes.size());
  return sha1.hex();
}

std::string sha512_hex(std::string_view bytes) {
  Sha512 sha512;
  sha512.update(bytes.data(), bytes.size());
  return sha512.hex();
}

std::optional<std::string> file_sha1_hex(const std::filesystem::path& path) {
  ScopedFd fd = open_fd(path, O_RDONLY);
  if (!fd) return std::nullopt;
  // The digest is complete before `fd` goes out of scope and closes the file.
  return fd_sha1_hex(fd.get());
}

std::optional<std::string> fd_sha1_hex(int fd) {
  // A folder opens, but reads as nothing: it must not pass for an empty file.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  Sha1 sha1;
  std::array<char, 128 * 1024> buffer;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      // A failure part-way gives no digest at all, since one of the bytes read so far would look
      // like a valid answer.
      return std::nullopt;
    }
    sha1.update(buffer.data(), static_cast<std::size_t>(got));
  }
  return sha1.hex();
}

bool file_sha1_matches(const std::filesystem::path& path, std::string_view expected) {
  const std::optional<std::string> digest = file_sha1_hex(path);
  // An unreadable file has no digest and so matches nothing, whatever `expected` holds.
  return digest && *digest == expected;
}

}  // namespace fenro
