/*
 * Digests the bytes, then encodes the result: 32 digest bytes give 44 Base64 characters, 53 with
 * prefix and quotes.
 */
#include "config/csp_hash.h"

#include <openssl/evp.h>

#include <array>

namespace fenro {

std::string csp_sha256_source(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  // The extra byte holds the terminating NUL, which EVP_EncodeBlock writes but does not count.
  std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> base64{};
  int written = EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), written) + "'";
}

}  // namespace fenro
