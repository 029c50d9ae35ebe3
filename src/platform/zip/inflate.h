#pragma once
// Our own inflater for DEFLATE and Deflate64.  zlib reads plain DEFLATE faster;
// this one exists for Deflate64 (64 KiB window, length code 285 carrying 16
// extra bits, distance codes 30 and 31), which no library on the system reads.
// It also reads plain DEFLATE so that it can be checked against zlib's output.

#include <cstddef>
#include <functional>
#include <string_view>

#include "model/result.h"

namespace fenro::zip {

// Puts up to `capacity` compressed bytes into `buffer`; answers how many, 0 at the end of the input.
using ByteSource = std::function<Result<std::size_t>(unsigned char* buffer, std::size_t capacity)>;
// Takes the next chunk of decompressed bytes; an error stops the decoding at once.
using ByteSink = std::function<Status(std::string_view chunk)>;

enum class InflateMode { deflate, deflate64 };

// Decodes one whole stream, handing the output to `sink` in chunks of at most 256 KiB.
// Bytes after the final block are left unread.
Status inflate(InflateMode mode, const ByteSource& source, const ByteSink& sink);

}  // namespace fenro::zip
