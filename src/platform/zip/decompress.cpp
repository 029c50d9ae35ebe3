#include "src/platform/zip/decompress.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "model/cleanup.h"
#include "model/result_macros.h"
#include "src/platform/zip/zip_reader.h"

namespace fenro::zip {
namespace {

constexpr std::size_t kChunk = 65536;
// XZ streams name their own dictionary size; more than this is refused rather than allocated.
constexpr std::uint64_t kXzMemoryLimit = 256u << 20;
// A decoder that neither takes input nor gives output this many times in a row is stuck.
constexpr int kMaxStalls = 16;
// LZMA properties: the lc/lp/pb byte and the 4-byte dictionary size.
constexpr unsigned kLzmaPropsSize = 5;

// A chunk-sized buffer left uninitialised: every entry gets its own, and clearing 64 KiB for an
// entry of a few hundred bytes costs more than decoding it.
template <class T>
class ChunkBuffer {
 public:
  T* data() { return bytes_.get(); }
  std::size_t size() const { return kChunk; }

 private:
  std::unique_ptr<T[]> bytes_ = std::make_unique_for_overwrite<T[]>(kChunk);
};

// Input side shared by the library decoders: a buffer refilled from the source, and the part of it
// not yet taken.
struct Input {
  explicit Input(const ByteSource& source) : source(source) {}

  // Refills the buffer when it is used up.  Answers false once the source is exhausted.
  Result<bool> refill() {
    if (avail != 0) return true;
    if (ended) return false;
    ASSIGN_OR_RETURN(auto got, source(buffer.data(), buffer.size()));
    if (got == 0) {
      ended = true;
      return false;
    }
    next = buffer.data();
    avail = got;
    return true;
  }

  void take(std::size_t n) {
    next += n;
    avail -= n;
  }

  // Reads exactly `n` bytes, for headers in front of a stream.
  Status read_exact(unsigned char* to, std::size_t n) {
    while (n > 0) {
      ASSIGN_OR_RETURN(auto more, refill());
      if (!more) return err("compressed data ends too early");
      std::size_t count = avail < n ? avail : n;
      for (std::size_t i = 0; i < count; ++i) *to++ = next[i];
      take(count);
      n -= count;
    }
    return {};
  }

  const ByteSource& source;
  ChunkBuffer<unsigned char> buffer;
  bool ended = false;
  const unsigned char* next = nullptr;
  std::size_t avail = 0;
};

Status emit(const ByteSink& sink, const char* data, std::size_t n) {
  if (n == 0) return {};
  return sink(std::string_view(data, n));
}

Status copy_stored(const ByteSource& source, const ByteSink& sink) {
  ChunkBuffer<unsigned char> buffer;
  for (;;) {
    ASSIGN_OR_RETURN(auto got, source(buffer.data(), buffer.size()));
    if (got == 0) return {};
    RETURN_IF_ERROR(emit(sink, reinterpret_cast<const char*>(buffer.data()), got));
  }
}

// What one call of a library decoder did.  Its complaint about the data, in `status`, counts after
// the output of that call has been passed on.
struct Step {
  std::size_t consumed = 0;
  std::size_t produced = 0;
  bool ended = false;
  Status status;
};

// Calls `decode` with the input at hand and a chunk to write into, passes its output on, and goes
// on until it says the stream has ended.  A decoder that neither takes nor gives is stuck; `what`
// starts that error's text.
template <class Decode>
Status pump(Input& input, std::string_view what, const ByteSink& sink, Decode decode) {
  ChunkBuffer<char> out;
  int stalls = 0;
  for (;;) {
    ASSIGN_OR_RETURN(bool more, input.refill());
    const Step step = decode(out);
    input.take(step.consumed);
    RETURN_IF_ERROR(emit(sink, out.data(), step.produced));
    if (step.ended) return {};
    RETURN_IF_ERROR(step.status);
    if (step.consumed == 0 && step.produced == 0) {
      if (!more) return err("compressed data ends too early");
      if (++stalls > kMaxStalls) return err(std::string(what) + ": the decoder made no progress");
    } else {
      stalls = 0;
    }
  }
}

Status inflate_zlib(const ByteSource& source, const ByteSink& sink) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return err("cannot start the DEFLATE decoder");
  Cleanup end_z([&z] { inflateEnd(&z); });
  Input input(source);
  return pump(input, "invalid DEFLATE data", sink, [&](ChunkBuffer<char>& out) {
    z.next_in = const_cast<unsigned char*>(input.next);
    z.avail_in = static_cast<uInt>(input.avail);
    z.next_out = reinterpret_cast<unsigned char*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int ret = ::inflate(&z, Z_NO_FLUSH);
    const bool failed = ret != Z_OK && ret != Z_BUF_ERROR && ret != Z_STREAM_END;
    return Step{input.avail - z.avail_in, out.size() - z.avail_out, ret == Z_STREAM_END,
                failed ? Status(err(std::string("invalid DEFLATE data: ") +
                                    (z.msg != nullptr ? z.msg : "decoder error")))
                       : Status()};
  });
}

Status decode_bzip2(const ByteSource& source, const ByteSink& sink) {
  bz_stream b{};
  if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK) return err("cannot start the bzip2 decoder");
  Cleanup end_b([&b] { BZ2_bzDecompressEnd(&b); });
  Input input(source);
  return pump(input, "invalid bzip2 data", sink, [&](ChunkBuffer<char>& out) {
    b.next_in = reinterpret_cast<char*>(const_cast<unsigned char*>(input.next));
    b.avail_in = static_cast<unsigned>(input.avail);
    b.next_out = out.data();
    b.avail_out = static_cast<unsigned>(out.size());
    const int ret = BZ2_bzDecompress(&b);
    const bool failed = ret != BZ_OK && ret != BZ_STREAM_END;
    return Step{input.avail - b.avail_in, out.size() - b.avail_out, ret == BZ_STREAM_END,
                failed ? Status(err("invalid bzip2 data (error " + std::to_string(ret) + ")")) : Status()};
  });
}

// Why liblzma stopped, in words; empty for a code without a text of its own.
std::string_view lzma_reason(lzma_ret ret) {
  switch (ret) {
    case LZMA_MEM_ERROR:
      return "out of memory";
    case LZMA_MEMLIMIT_ERROR:
      return "the stream needs too much memory";
    case LZMA_FORMAT_ERROR:
      return "not a stream of this format";
    case LZMA_OPTIONS_ERROR:
      return "unsupported options";
    case LZMA_DATA_ERROR:
      return "corrupt data";
    case LZMA_BUF_ERROR:
      return "compressed data ends too early";
    default:
      return {};
  }
}

std::string lzma_error(std::string_view what, lzma_ret ret) {
  const std::string_view reason = lzma_reason(ret);
  if (reason.empty()) return std::string(what) + " (error " + std::to_string(static_cast<int>(ret)) + ")";
  return std::string(what) + ": " + std::string(reason);
}

// Drives an initialised lzma_stream.  With `stop_at` set, the stream has no end
// marker and ends after that many output bytes.
Status run_lzma(lzma_stream& s, Input& input, std::optional<std::uint64_t> stop_at, std::string_view what,
                const ByteSink& sink) {
  if (stop_at == 0u) return {};
  std::uint64_t total = 0;
  return pump(input, what, sink, [&](ChunkBuffer<char>& out) {
    std::size_t room = out.size();
    if (stop_at && *stop_at - total < room) room = static_cast<std::size_t>(*stop_at - total);
    s.next_in = input.next;
    s.avail_in = input.avail;
    s.next_out = reinterpret_cast<unsigned char*>(out.data());
    s.avail_out = room;
    const lzma_ret ret = lzma_code(&s, LZMA_RUN);
    const bool failed = ret != LZMA_OK && ret != LZMA_BUF_ERROR && ret != LZMA_STREAM_END;
    const std::size_t produced = room - s.avail_out;
    total += produced;
    return Step{input.avail - s.avail_in, produced, ret == LZMA_STREAM_END || (!failed && stop_at == total),
                failed ? Status(err(lzma_error(what, ret))) : Status()};
  });
}

// ZIP's LZMA: a 2-byte encoder version, a 2-byte properties size, the properties,
// then a raw LZMA stream; flag bit 1 says whether it ends with an end marker.
Status decode_lzma(std::uint16_t flags, std::uint64_t expected_size, const ByteSource& source,
                   const ByteSink& sink) {
  Input input(source);
  unsigned char header[4];
  RETURN_IF_ERROR(input.read_exact(header, 4));
  unsigned props_size = header[2] | (header[3] << 8);
  if (props_size != kLzmaPropsSize) return err("invalid LZMA data: unexpected properties size");
  unsigned char props[kLzmaPropsSize];
  RETURN_IF_ERROR(input.read_exact(props, kLzmaPropsSize));

  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, props, kLzmaPropsSize) != LZMA_OK)
    return err("invalid LZMA data: bad properties");
  auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
  struct Free {
    void* p;
    ~Free() { std::free(p); }
  } free_options{options};
  // Matches never reach further back than the output so far, so a dictionary
  // larger than the whole output is never needed; a hostile header cannot make us
  // allocate more than the entry's declared size.
  if (options->dict_size > expected_size)
    options->dict_size =
        expected_size < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : static_cast<std::uint32_t>(expected_size);

  lzma_stream s = LZMA_STREAM_INIT;
  lzma_ret ret = lzma_raw_decoder(&s, filters);
  if (ret != LZMA_OK) return err(lzma_error("cannot start the LZMA decoder", ret));
  Cleanup end_s([&s] { lzma_end(&s); });
  bool end_marker = (flags & 0x0002) != 0;
  return run_lzma(s, input, end_marker ? std::nullopt : std::optional(expected_size), "invalid LZMA data",
                  sink);
}

Status decode_xz(const ByteSource& source, const ByteSink& sink) {
  lzma_stream s = LZMA_STREAM_INIT;
  lzma_ret ret = lzma_stream_decoder(&s, kXzMemoryLimit, 0);
  if (ret != LZMA_OK) return err(lzma_error("cannot start the XZ decoder", ret));
  Cleanup end_s([&s] { lzma_end(&s); });
  Input input(source);
  return run_lzma(s, input, std::nullopt, "invalid XZ data", sink);
}

Status decode_zstd(const ByteSource& source, const ByteSink& sink) {
  ZSTD_DStream* d = ZSTD_createDStream();
  if (d == nullptr) return err("cannot start the Zstandard decoder");
  Cleanup free_d([d] { ZSTD_freeDStream(d); });
  Input input(source);
  ChunkBuffer<char> out;
  std::size_t last = 1;  // 0 once a frame is complete and flushed
  bool output_full = false;
  int stalls = 0;
  for (;;) {
    if (!output_full) {
      ASSIGN_OR_RETURN(auto more, input.refill());
      if (!more) {
        if (last == 0) return {};
        return err("compressed data ends too early");
      }
    }
    ZSTD_inBuffer in{input.next, input.avail, 0};
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    std::size_t ret = ZSTD_decompressStream(d, &o, &in);
    if (ZSTD_isError(ret)) return err(std::string("invalid Zstandard data: ") + ZSTD_getErrorName(ret));
    input.take(in.pos);
    RETURN_IF_ERROR(emit(sink, out.data(), o.pos));
    output_full = o.pos == o.size;
    last = ret;
    if (in.pos == 0 && o.pos == 0) {
      if (++stalls > kMaxStalls) return err("invalid Zstandard data: the decoder made no progress");
    } else {
      stalls = 0;
    }
  }
}

}  // namespace

bool method_supported(std::uint16_t method) {
  switch (method) {
    case kStored:
    case kDeflate:
    case kDeflate64:
    case kBzip2:
    case kLzma:
    case kZstandard:
    case kXz:
      return true;
    default:
      return false;
  }
}

std::string method_name(std::uint16_t method) {
  switch (method) {
    case kStored:
      return "stored";
    case kDeflate:
      return "DEFLATE";
    case kDeflate64:
      return "Deflate64";
    case kBzip2:
      return "bzip2";
    case kLzma:
      return "LZMA";
    case kZstandard:
      return "Zstandard";
    case kXz:
      return "XZ";
    case 98:
      return "PPMd (method 98)";
    case 99:
      return "AES encryption (method 99)";
    default:
      return "method " + std::to_string(method);
  }
}

Status decompress(std::uint16_t method, std::uint16_t flags, std::uint64_t expected_size,
                  const ByteSource& source, const ByteSink& sink) {
  switch (method) {
    case kStored:
      return copy_stored(source, sink);
    case kDeflate:
      return inflate_zlib(source, sink);
    case kDeflate64:
      return inflate(InflateMode::deflate64, source, sink);
    case kBzip2:
      return decode_bzip2(source, sink);
    case kLzma:
      return decode_lzma(flags, expected_size, source, sink);
    case kZstandard:
      return decode_zstd(source, sink);
    case kXz:
      return decode_xz(source, sink);
    default:
      return err("unsupported compression method " + method_name(method));
  }
}

}  // namespace fenro::zip
