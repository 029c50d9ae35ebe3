#include "src/platform/sha1.h"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <system_error>

namespace fenro {

void HexDigest::ContextDeleter::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

HexDigest::HexDigest(Algorithm algorithm) : context_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(context_.get(), algorithm == Algorithm::sha1 ? EVP_sha1() : EVP_sha512(), nullptr);
}

HexDigest::~HexDigest() = default;

void HexDigest::update(const void* data, std::size_t size) { EVP_DigestUpdate(context_.get(), data, size); }

std::string HexDigest::hex() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_.get(), digest.data(), &length);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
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

bool file_sha1_matches(const std::filesystem::path& path, std::string_view expected) {
  // A folder opens, but reads as nothing: it must not pass for an empty file.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  Sha1 sha1;
  std::array<char, 64 * 1024> buffer;
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
    sha1.update(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return false;
  return sha1.hex() == expected;
}

}  // namespace fenro
