#pragma once
// The content-security-policy hash source of a script or an inline style:
// "'sha256-" + the standard Base64 form of the SHA-256 digest of the bytes + "'".
// The asset table's script hashes and the shell's policy both use it.

#include <string>
#include <string_view>

namespace fenro {

std::string csp_sha256_source(std::string_view bytes);

}  // namespace fenro
