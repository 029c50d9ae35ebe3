/*
 * Picks the usable digests out of a "hashes" object; a malformed one counts as absent, not as an
 * error, and a good one keeps its letter case.
 */
#include "model/instance_resource.h"

#include <algorithm>

namespace fenro {

namespace {

// The member `key` when it is a text of `length` hex digits (either case).
std::optional<std::string> hex_digest(const json::Value& hashes, std::string_view key, std::size_t length) {
  const json::Value* digest = hashes.find(key);
  // The kind is checked first because as_string() throws on another kind.
  if (digest == nullptr || !digest->is_string()) return std::nullopt;
  const std::string& text = digest->as_string();
  const bool hex = std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
  // An empty text passes the digit test, so the length check must reject it.
  if (text.size() != length || !hex) return std::nullopt;
  return text;
}

}  // namespace

std::optional<ResourceHashes> published_hashes(const json::Value* hashes) {
  if (hashes == nullptr || !hashes->is_object()) return std::nullopt;
  // Two hex digits per byte: 20 bytes for SHA-1, 64 for SHA-512.
  ResourceHashes found{hex_digest(*hashes, "sha1", 40), hex_digest(*hashes, "sha512", 128)};
  if (!found.sha1 && !found.sha512) return std::nullopt;
  return found;
}

}  // namespace fenro
