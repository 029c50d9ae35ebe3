#pragma once
// One decoder per compression method, all driven the same way: compressed bytes
// pulled from a source, decompressed bytes pushed into a sink.

#include <cstdint>
#include <string>

#include "model/result.h"
#include "src/platform/zip/inflate.h"

namespace fenro::zip {

bool method_supported(std::uint16_t method);
// "DEFLATE", "bzip2", ... or "method 98" for a number this reader does not know.
std::string method_name(std::uint16_t method);

// Decodes one entry's data.  `flags` is the entry's general purpose flag word (LZMA
// says there whether the stream ends with an end marker); `expected_size` is the
// declared uncompressed size, which also bounds what the decoders allocate.
Status decompress(std::uint16_t method, std::uint16_t flags, std::uint64_t expected_size,
                  const ByteSource& source, const ByteSink& sink);

}  // namespace fenro::zip
