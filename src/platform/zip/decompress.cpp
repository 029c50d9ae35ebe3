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

// Input side shared by the library decoders: a buffer refilled from the source.
struct Input {
  explicit Input(const ByteSource& source) : source(source) {}

  // Refills the buffer when it is used up.  Answers false once the source is exhausted.
  Result<bool> refill(const unsigned char*& next, std::size_t& avail) {
    if (avail != 0) return true;
    if (ended) return false;
    auto got = source(buffer.data(), buffer.size());
    if (!got) return std::move(got).take_error();
    if (*got == 0) {
      ended = true;
      return false;
    }
    next = buffer.data();
    avail = *got;
    return true;
  }

  // Reads exactly `n` bytes, for headers in front of a stream.
  Status read_exact(unsigned char* to, std::size_t n, const unsigned char*& next, std::size_t& avail) {
    while (n > 0) {
      auto more = refill(next, avail);
      if (!more) return std::move(more).take_error();
      if (!*more) return err("compressed data ends too early");
      std::size_t take = avail < n ? avail : n;
      for (std::size_t i = 0; i < take; ++i) *to++ = next[i];
      next += take;
      avail -= take;
      n -= take;
    }
    return {};
  }

  const ByteSource& source;
  ChunkBuffer<unsigned char> buffer;
  bool ended = false;
};

Status emit(const ByteSink& sink, const char* data, std::size_t n) {
  if (n == 0) return {};
  return sink(std::string_view(data, n));
}

Status copy_stored(const ByteSource& source, const ByteSink& sink) {
  ChunkBuffer<unsigned char> buffer;
  for (;;) {
    auto got = source(buffer.data(), buffer.size());
    if (!got) return std::move(got).take_error();
    if (*got == 0) return {};
    if (Status st = emit(sink, reinterpret_cast<const char*>(buffer.data()), *got); !st) return st;
  }
}

Status inflate_zlib(const ByteSource& source, const ByteSink& sink) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return err("cannot start the DEFLATE decoder");
  struct End {
    z_stream& z;
    ~End() { inflateEnd(&z); }
  } end{z};
  Input input(source);
  ChunkBuffer<char> out;
  const unsigned char* next = nullptr;
  std::size_t avail = 0;
  int stalls = 0;
  for (;;) {
    auto more = input.refill(next, avail);
    if (!more) return std::move(more).take_error();
    z.next_in = const_cast<unsigned char*>(next);
    z.avail_in = static_cast<uInt>(avail);
    z.next_out = reinterpret_cast<unsigned char*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int ret = ::inflate(&z, Z_NO_FLUSH);
    std::size_t consumed = avail - z.avail_in;
    std::size_t produced = out.size() - z.avail_out;
    next += consumed;
    avail -= consumed;
    if (Status st = emit(sink, out.data(), produced); !st) return st;
    if (ret == Z_STREAM_END) return {};
    if (ret != Z_OK && ret != Z_BUF_ERROR)
      return err(std::string("invalid DEFLATE data: ") + (z.msg != nullptr ? z.msg : "decoder error"));
    if (consumed == 0 && produced == 0) {
      if (!*more) return err("compressed data ends too early");
      if (++stalls > kMaxStalls) return err("invalid DEFLATE data: the decoder made no progress");
    } else {
      stalls = 0;
    }
  }
}

Status decode_bzip2(const ByteSource& source, const ByteSink& sink) {
  bz_stream b{};
  if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK) return err("cannot start the bzip2 decoder");
  struct End {
    bz_stream& b;
    ~End() { BZ2_bzDecompressEnd(&b); }
  } end{b};
  Input input(source);
  ChunkBuffer<char> out;
  const unsigned char* next = nullptr;
  std::size_t avail = 0;
  int stalls = 0;
  for (;;) {
    auto more = input.refill(next, avail);
    if (!more) return std::move(more).take_error();
    b.next_in = reinterpret_cast<char*>(const_cast<unsigned char*>(next));
    b.avail_in = static_cast<unsigned>(avail);
    b.next_out = out.data();
    b.avail_out = static_cast<unsigned>(out.size());
    int ret = BZ2_bzDecompress(&b);
    std::size_t consumed = avail - b.avail_in;
    std::size_t produced = out.size() - b.avail_out;
    next += consumed;
    avail -= consumed;
    if (Status st = emit(sink, out.data(), produced); !st) return st;
    if (ret == BZ_STREAM_END) return {};
    if (ret != BZ_OK) return err("invalid bzip2 data (error " + std::to_string(ret) + ")");
    if (consumed == 0 && produced == 0) {
      if (!*more) return err("compressed data ends too early");
      if (++stalls > kMaxStalls) return err("invalid bzip2 data: the decoder made no progress");
    } else {
      stalls = 0;
    }
  }
}

std::string lzma_error(std::string_view what, lzma_ret ret) {
  switch (ret) {
    case LZMA_MEM_ERROR:
      return std::string(what) + ": out of memory";
    case LZMA_MEMLIMIT_ERROR:
      return std::string(what) + ": the stream needs too much memory";
    case LZMA_FORMAT_ERROR:
      return std::string(what) + ": not a stream of this format";
    case LZMA_OPTIONS_ERROR:
      return std::string(what) + ": unsupported options";
    case LZMA_DATA_ERROR:
      return std::string(what) + ": corrupt data";
    case LZMA_BUF_ERROR:
      return std::string(what) + ": compressed data ends too early";
    default:
      return std::string(what) + " (error " + std::to_string(static_cast<int>(ret)) + ")";
  }
}

// Drives an initialised lzma_stream.  With `stop_at` set, the stream has no end
// marker and ends after that many output bytes.
Status run_lzma(lzma_stream& s, Input& input, const unsigned char*& next, std::size_t& avail,
                std::optional<std::uint64_t> stop_at, std::string_view what, const ByteSink& sink) {
  ChunkBuffer<char> out;
  std::uint64_t total = 0;
  int stalls = 0;
  for (;;) {
    if (stop_at && total == *stop_at) return {};
    auto more = input.refill(next, avail);
    if (!more) return std::move(more).take_error();
    std::size_t room = out.size();
    if (stop_at && *stop_at - total < room) room = static_cast<std::size_t>(*stop_at - total);
    s.next_in = next;
    s.avail_in = avail;
    s.next_out = reinterpret_cast<unsigned char*>(out.data());
    s.avail_out = room;
    lzma_ret ret = lzma_code(&s, LZMA_RUN);
    std::size_t consumed = avail - s.avail_in;
    std::size_t produced = room - s.avail_out;
    next += consumed;
    avail -= consumed;
    total += produced;
    if (Status st = emit(sink, out.data(), produced); !st) return st;
    if (ret == LZMA_STREAM_END) return {};
    if (ret != LZMA_OK && ret != LZMA_BUF_ERROR) return err(lzma_error(what, ret));
    if (consumed == 0 && produced == 0) {
      if (!*more) return err("compressed data ends too early");
      if (++stalls > kMaxStalls) return err(std::string(what) + ": the decoder made no progress");
    } else {
      stalls = 0;
    }
  }
}

struct LzmaEnd {
  lzma_stream& s;
  ~LzmaEnd() { lzma_end(&s); }
};

// ZIP's LZMA: a 2-byte encoder version, a 2-byte properties size, the properties,
// then a raw LZMA stream; flag bit 1 says whether it ends with an end marker.
Status decode_lzma(std::uint16_t flags, std::uint64_t expected_size, const ByteSource& source,
                   const ByteSink& sink) {
  Input input(source);
  const unsigned char* next = nullptr;
  std::size_t avail = 0;
  unsigned char header[4];
  if (Status st = input.read_exact(header, 4, next, avail); !st) return st;
  unsigned props_size = header[2] | (header[3] << 8);
  if (props_size != kLzmaPropsSize) return err("invalid LZMA data: unexpected properties size");
  unsigned char props[kLzmaPropsSize];
  if (Status st = input.read_exact(props, kLzmaPropsSize, next, avail); !st) return st;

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
  LzmaEnd end{s};
  bool end_marker = (flags & 0x0002) != 0;
  return run_lzma(s, input, next, avail, end_marker ? std::nullopt : std::optional(expected_size),
                  "invalid LZMA data", sink);
}

Status decode_xz(const ByteSource& source, const ByteSink& sink) {
  lzma_stream s = LZMA_STREAM_INIT;
  lzma_ret ret = lzma_stream_decoder(&s, kXzMemoryLimit, 0);
  if (ret != LZMA_OK) return err(lzma_error("cannot start the XZ decoder", ret));
  LzmaEnd end{s};
  Input input(source);
  const unsigned char* next = nullptr;
  std::size_t avail = 0;
  return run_lzma(s, input, next, avail, std::nullopt, "invalid XZ data", sink);
}

Status decode_zstd(const ByteSource& source, const ByteSink& sink) {
  ZSTD_DStream* d = ZSTD_createDStream();
  if (d == nullptr) return err("cannot start the Zstandard decoder");
  struct Free {
    ZSTD_DStream* d;
    ~Free() { ZSTD_freeDStream(d); }
  } free_stream{d};
  Input input(source);
  ChunkBuffer<char> out;
  const unsigned char* next = nullptr;
  std::size_t avail = 0;
  std::size_t last = 1;  // 0 once a frame is complete and flushed
  bool output_full = false;
  int stalls = 0;
  for (;;) {
    if (!output_full) {
      auto more = input.refill(next, avail);
      if (!more) return std::move(more).take_error();
      if (!*more) {
        if (last == 0) return {};
        return err("compressed data ends too early");
      }
    }
    ZSTD_inBuffer in{next, avail, 0};
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    std::size_t ret = ZSTD_decompressStream(d, &o, &in);
    if (ZSTD_isError(ret)) return err(std::string("invalid Zstandard data: ") + ZSTD_getErrorName(ret));
    next += in.pos;
    avail -= in.pos;
    if (Status st = emit(sink, out.data(), o.pos); !st) return st;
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
