/*
 * Answers a request path from the compressed table. serve_asset normalises the path, tries
 * find_entry with one suffix after another, decompresses the entry found and derives the content
 * type from that entry's key and its uncompressed bytes. No state is kept between calls. The
 * returned key is a view of the table's own text, so that text must outlive the result.
 */
#include "config/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace fenro {
namespace {

// Returns -1 for a character that is no hex digit, which lets percent_decode leave a malformed
// escape alone.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in a single pass and never looks at its own output again, so "%252e" becomes "%2e" and
// not ".".
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: in "/%2" the test is 3 < 3, so the "%" is copied as it
    // stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_digit(text[i + 1]);
      int low = hex_digit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        // Skips the two digits; the loop's own increment skips the "%".
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// The entry whose key is "/" + path + suffix, compared in place.
const AssetEntry* find_entry(const AssetTable& table, std::string_view path, std::string_view suffix) {
  auto it = std::find_if(table.assets.begin(), table.assets.end(), [&](const AssetEntry& entry) {
    std::string_view key = entry.key;
    // Equal length comes first: it proves the key is not empty before front() and leaves no gap
    // between path and suffix. For "about" and ".html", 1 + 5 + 5 = 11 matches "/about.html".
    return key.size() == 1 + path.size() + suffix.size() && key.front() == '/' &&
           key.substr(1, path.size()) == path && key.ends_with(suffix);
  });
  return it == table.assets.end() ? nullptr : &*it;
}

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// The whole stream, or nullopt for corrupt, truncated or trailing data.
std::optional<std::string> brotli_decompress(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;
  std::string out;
  // The decoder advances available_in and next_in itself, so they are set once and carry over
  // between rounds.
  std::size_t available_in = compressed.size();
  auto next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  std::array<std::uint8_t, 64 * 1024> buffer;
  for (;;) {
    std::size_t available_out = buffer.size();
    std::uint8_t* next_out = buffer.data();
    BrotliDecoderResult result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                               &available_out, &next_out, nullptr);
    // Output is appended before the result is examined, because the last chunk can arrive together
    // with SUCCESS.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      // All input was offered from the start, so a request for more means the stream is cut short
      // or empty.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

bool starts_with(std::string_view bytes, std::string_view magic) {
  // substr shortens the range when there are fewer bytes than the magic, so short content compares
  // unequal without reading past its end.
  return bytes.substr(0, magic.size()) == magic;
}

// Binary formats recognisable by their first bytes; text formats are left to
// the extension, so a script can never be mistaken for one of these by chance
// unless it begins with non-text bytes.
std::optional<std::string_view> sniff_binary(std::string_view bytes) {
  using namespace std::string_view_literals;
  struct Magic {
    std::string_view bytes;
    std::string_view type;
  };
  // The sv suffix keeps the full length of literals with NUL bytes. Converted from a plain C
  // string, the icon's magic would be empty and match everything.
  static constexpr Magic magics[] = {
      {"\x89PNG\r\n\x1a\n"sv, "image/png"},
      {"\xFF\xD8\xFF"sv, "image/jpeg"},
      {"GIF87a"sv, "image/gif"},
      {"GIF89a"sv, "image/gif"},
      {"\x00\x00\x01\x00"sv, "image/x-icon"},
      {"wOFF"sv, "font/woff"},
      {"wOF2"sv, "font/woff2"},
      {"\x00\x01\x00\x00"sv, "font/ttf"},
      {"OTTO"sv, "font/otf"},
      {"%PDF-"sv, "application/pdf"},
      {"PK\x03\x04"sv, "application/zip"},
      {"\x1F\x8B"sv, "application/gzip"},
      {"\x00"
       "asm"sv,
       "application/wasm"},
  };
  for (const Magic& magic : magics) {
    if (starts_with(bytes, magic.bytes)) return magic.type;
  }
  // RIFF is a container shared by several formats, so the type at byte 8 decides. The length check
  // also keeps substr(8, 4) from throwing.
  if (bytes.size() >= 12 && starts_with(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
  return std::nullopt;
}

std::string content_type(std::string_view key, std::string_view bytes) {
  // Only the last path segment counts, so a dot in a folder name is no extension. Without a slash,
  // npos + 1 wraps to 0 and the whole key is used.
  std::string_view name = key.substr(key.rfind('/') + 1);
  std::size_t dot = name.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (extension != "svg") {
    if (auto sniffed = sniff_binary(bytes)) return std::string(*sniffed);
  }
  if (dot == std::string_view::npos) return "application/octet-stream";
  if (extension == "html") return "text/html";
  if (extension == "js") return "text/javascript";
  if (extension == "css") return "text/css";
  if (extension == "svg") return "image/svg+xml";
  if (extension == "json") return "application/json";
  return "text/html";
}

}  // namespace

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
  // Done before decoding, so an encoded final slash is kept: "/docs%2F" becomes "docs/", which
  // does not match "/docs/index.html".
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  const AssetEntry* entry = find_entry(table, path, "");
  if (!entry) entry = find_entry(table, path, ".html");
  if (!entry) entry = find_entry(table, path, "/index.html");
  if (!entry) entry = find_entry(table, "index.html", "");
  if (!entry) return std::nullopt;

  std::optional<std::string> bytes = brotli_decompress(entry->brotli);
  // An entry that was found but does not decompress ends the request; the page is not tried in its
  // place.
  if (!bytes) return std::nullopt;
  std::string type = content_type(entry->key, *bytes);
  return ServedAsset{std::move(*bytes), std::move(type), entry->key};
}

}  // namespace fenro
