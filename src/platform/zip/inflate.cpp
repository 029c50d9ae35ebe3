/*
 * Decodes raw DEFLATE or Deflate64 data from a source into a sink. One Inflater serves one call:
 * its run reads a block header and hands the block to the matching method, and both Huffman kinds
 * of block end in the same symbol loop. The bit position and the output history carry over from
 * block to block. The output buffer is also what matches copy from, so room must be reserved
 * before each write, and the rest is flushed after the last block.
 */
#include "src/platform/zip/inflate.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/result_macros.h"

namespace fenro::zip {
namespace {

constexpr int kMaxBits = 15;
constexpr int kFastBits = 10;
constexpr std::size_t kWindow = 65536;
constexpr std::size_t kOutputSize = 4 * kWindow;  // window + room for the longest match and then some
constexpr std::size_t kMaxMatch = 3 + 65535;

// Pulls bits, least significant first, from the source.
class BitReader {
 public:
  explicit BitReader(const ByteSource& source) : source_(source), input_(65536) {}

  // Makes at least `n` (<= 32) bits available.  False at the end of the input.
  Result<bool> fill(int n) {
    // A byte is added only while fewer than `n` bits are held, so at most 39 of the 64 are in use.
    // When the input ends, the bits already read stay available, which lets decode finish a short
    // last code.
    while (count_ < n) {
      if (pos_ == len_) {
        if (ended_) return false;
        ASSIGN_OR_RETURN(auto got, source_(input_.data(), input_.size()));
        if (got == 0) {
          ended_ = true;
          return false;
        }
        pos_ = 0;
        len_ = got;
      }
      bits_ |= std::uint64_t{input_[pos_++]} << count_;
      count_ += 8;
    }
    return true;
  }

  Result<std::uint32_t> take(int n) {
    if (n == 0) return 0u;
    ASSIGN_OR_RETURN(bool enough, fill(n));
    if (!enough) return err("compressed data ends too early");
    return take_available(n);
  }

  std::uint32_t peek_available(int n) const { return static_cast<std::uint32_t>(bits_ & ((1u << n) - 1)); }
  std::uint32_t take_available(int n) {
    std::uint32_t v = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << n) - 1));
    bits_ >>= n;
    count_ -= n;
    return v;
  }
  int available() const { return count_; }

  // Drops the bits up to the next byte boundary (stored blocks start there).
  void align() {
    // Bits arrive in whole bytes, so count_ % 8 is the rest of the byte being read. With 13 bits
    // held, 5 are dropped and the 8 already fetched stay for the stored block.
    int drop = count_ % 8;
    bits_ >>= drop;
    count_ -= drop;
  }

 private:
  const ByteSource& source_;
  std::vector<unsigned char> input_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool ended_ = false;
  std::uint64_t bits_ = 0;
  int count_ = 0;
};

// A canonical Huffman code: counts per length and symbols in code order (for the
// bit-by-bit walk), plus a table indexed by the next kFastBits bits for short codes.
struct Huffman {
  std::array<std::uint16_t, kMaxBits + 1> count{};
  std::vector<std::uint16_t> symbol;
  // entry = symbol << 4 | length; 0 when the code is longer than kFastBits or unused.
  std::array<std::uint16_t, 1u << kFastBits> fast{};
};

// Builds the code from code lengths.  Answers how many codes are left unused:
// negative for an over-subscribed set, 0 for a complete one, positive for an incomplete one.
int build(Huffman& h, const std::uint8_t* lengths, int n) {
  h.count.fill(0);
  h.fast.fill(0);
  h.symbol.assign(n, 0);
  for (int s = 0; s < n; ++s) h.count[lengths[s]]++;
  if (h.count[0] == n) return 0;  // no codes: complete but unusable; decoding fails if it is used
  // `left` counts the codes still free at this length: it doubles with each bit and loses those in
  // use. Lengths 1, 2, 2 give 2 - 1 = 1, then 2 - 2 = 0, a complete set; 1, 1, 1 gives 2 - 3 = -1
  // and stops before a symbol is placed.
  int left = 1;
  for (int len = 1; len <= kMaxBits; ++len) {
    left <<= 1;
    left -= h.count[len];
    if (left < 0) return left;
  }
  std::array<std::uint16_t, kMaxBits + 2> offs{};
  for (int len = 1; len < kMaxBits; ++len) offs[len + 1] = offs[len] + h.count[len];
  for (int s = 0; s < n; ++s)
    if (lengths[s] != 0) h.symbol[offs[lengths[s]]++] = static_cast<std::uint16_t>(s);

  // Canonical codes, assigned in order of length then symbol; reversed for LSB-first reading.
  std::uint32_t code = 0;
  std::array<std::uint32_t, kMaxBits + 1> next{};
  for (int len = 1; len <= kMaxBits; ++len) {
    // Lengths 2, 1, 2 give next[1] = 0 and next[2] = (0 + 1) << 1 = 2, so symbol 1 gets code 0,
    // symbol 0 gets 10 and symbol 2 gets 11. count[0] is left out because it counts symbols
    // without a code.
    code = (code + (len == 1 ? 0 : h.count[len - 1])) << 1;
    next[len] = code;
  }
  for (int s = 0; s < n; ++s) {
    int len = lengths[s];
    if (len == 0 || len > kFastBits) {
      if (len != 0) next[len]++;
      continue;
    }
    std::uint32_t c = next[len]++;
    std::uint32_t rev = 0;
    for (int i = 0; i < len; ++i) rev |= ((c >> i) & 1u) << (len - 1 - i);
    // The bits after a short code can be anything, so each index whose low `len` bits match gets
    // the entry: a 2-bit code fills 256 of the 1024.
    for (std::uint32_t fill = rev; fill < (1u << kFastBits); fill += 1u << len)
      h.fast[fill] = static_cast<std::uint16_t>((s << 4) | len);
  }
  return left;
}

Result<int> decode(BitReader& in, const Huffman& h) {
  // Fewer than 10 bits may follow the last code, so an answer of false is no error here; the walk
  // below asks for one bit at a time.
  ASSIGN_OR_RETURN(auto filled, in.fill(kFastBits));
  if (filled) {
    std::uint16_t e = h.fast[in.peek_available(kFastBits)];
    if (e != 0) {
      in.take_available(e & 15);
      return e >> 4;
    }
  }
  // Long code, or near the end of the input: walk the code bit by bit.
  int code = 0, first = 0, index = 0;
  // `first` is the lowest code of this length, `index` the number of symbols with shorter ones.
  // For lengths 2, 1, 2 the symbols in code order are 1, 0, 2; the bits 1, 1 make code 3, where
  // first = 2 and index = 1, hence symbol[1 + 1] = 2.
  for (int len = 1; len <= kMaxBits; ++len) {
    ASSIGN_OR_RETURN(auto bit, in.take(1));
    code |= static_cast<int>(bit);
    int count = h.count[len];
    if (code - count < first) return h.symbol[index + (code - first)];
    index += count;
    first += count;
    first <<= 1;
    code <<= 1;
  }
  return err("invalid Huffman code in compressed data");
}

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The last distance symbol of each mode just reaches its window: 24577 + 8191 = 32768 for symbol
// 29, and 49153 + 16383 = 65536 for symbol 31.
constexpr std::array<std::uint32_t, 32> kDistBase = {
    1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129,   193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistExtra = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

class Inflater {
 public:
  Inflater(InflateMode mode, const ByteSource& source, const ByteSink& sink)
      : deflate64_(mode == InflateMode::deflate64), in_(source), sink_(sink), out_(kOutputSize) {}

  Status run() {
    bool last = false;
    while (!last) {
      ASSIGN_OR_RETURN(auto header, in_.take(3));
      last = (header & 1) != 0;
      Status st;
      switch (header >> 1) {
        case 0:
          st = stored();
          break;
        case 1:
          st = fixed();
          break;
        case 2:
          st = dynamic();
          break;
        default:
          return err("invalid block type in compressed data");
      }
      if (!st) return st;
    }
    return flush();
  }

 private:
  Status flush() {
    if (pos_ == flushed_) return {};
    Status st =
        sink_(std::string_view(reinterpret_cast<const char*>(out_.data() + flushed_), pos_ - flushed_));
    flushed_ = pos_;
    return st;
  }

  // Makes room for `n` more output bytes, keeping the last window of history.
  Status reserve(std::size_t n) {
    if (pos_ + n <= out_.size()) return {};
    // The flush must come first, as the move overwrites bytes the sink may not have had. At pos_ =
    // 262144 the last 65536 bytes go to the front and 196608 become free, enough for the longest
    // match.
    RETURN_IF_ERROR(flush());
    std::size_t keep = pos_ < kWindow ? pos_ : kWindow;
    std::memmove(out_.data(), out_.data() + pos_ - keep, keep);
    pos_ = flushed_ = keep;
    return {};
  }

  Status stored() {
    in_.align();
    ASSIGN_OR_RETURN(auto len, in_.take(16));
    ASSIGN_OR_RETURN(auto nlen, in_.take(16));
    // The length comes with its complement as a check: 5 goes with 0xFFFA. A length of 0 passes
    // and gives no output.
    if (len != (~nlen & 0xFFFFu)) return err("invalid stored block length in compressed data");
    for (std::uint32_t i = 0; i < len; ++i) {
      ASSIGN_OR_RETURN(auto byte, in_.take(8));
      RETURN_IF_ERROR(reserve(1));
      out_[pos_++] = static_cast<unsigned char>(byte);
      ++total_;
    }
    return {};
  }

  Status fixed() {
    if (!fixed_built_) {
      // Both codes are complete only with all 288 and 32 symbols. The unused literal symbols 286
      // and 287 are turned down later, in codes.
      std::array<std::uint8_t, 288 + 32> lengths{};
      for (int s = 0; s < 144; ++s) lengths[s] = 8;
      for (int s = 144; s < 256; ++s) lengths[s] = 9;
      for (int s = 256; s < 280; ++s) lengths[s] = 7;
      for (int s = 280; s < 288; ++s) lengths[s] = 8;
      for (int s = 0; s < 32; ++s) lengths[288 + s] = 5;
      build(fixed_lit_, lengths.data(), 288);
      build(fixed_dist_, lengths.data() + 288, 32);
      fixed_built_ = true;
    }
    return codes(fixed_lit_, fixed_dist_);
  }

  Status dynamic() {
    ASSIGN_OR_RETURN(auto hlit, in_.take(5));
    ASSIGN_OR_RETURN(auto hdist, in_.take(5));
    ASSIGN_OR_RETURN(auto hclen, in_.take(4));
    int nlen = static_cast<int>(hlit) + 257;
    int ndist = static_cast<int>(hdist) + 1;
    int ncode = static_cast<int>(hclen) + 4;
    // Five bits can ask for up to 288 literal symbols, but `lengths` below has room for 286 and
    // 32, so this also bounds the writes to it.
    if (nlen > 286 || ndist > (deflate64_ ? 32 : 30)) return err("invalid code counts in compressed data");

    static constexpr std::array<std::uint8_t, 19> kOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};
    std::array<std::uint8_t, 19> code_lengths{};
    for (int i = 0; i < ncode; ++i) {
      ASSIGN_OR_RETURN(auto v, in_.take(3));
      code_lengths[kOrder[i]] = static_cast<std::uint8_t>(v);
    }
    if (build(lencode_, code_lengths.data(), 19) != 0)
      return err("invalid code lengths code in compressed data");

    std::array<std::uint8_t, 286 + 32> lengths{};
    int index = 0;
    // Literal and distance lengths form one run, so a repeat may cross from the first into the
    // second; only the end of both limits it.
    while (index < nlen + ndist) {
      ASSIGN_OR_RETURN(auto sym, decode(in_, lencode_));
      if (sym < 16) {
        lengths[index++] = static_cast<std::uint8_t>(sym);
        continue;
      }
      std::uint8_t value = 0;
      std::uint32_t repeat = 0;
      if (sym == 16) {
        if (index == 0) return err("repeat with no previous length in compressed data");
        value = lengths[index - 1];
        ASSIGN_OR_RETURN(auto r, in_.take(2));
        repeat = 3 + r;
      } else if (sym == 17) {
        ASSIGN_OR_RETURN(auto r, in_.take(3));
        repeat = 3 + r;
      } else {
        ASSIGN_OR_RETURN(auto r, in_.take(7));
        repeat = 11 + r;
      }
      if (index + static_cast<int>(repeat) > nlen + ndist)
        return err("too many code lengths in compressed data");
      while (repeat-- > 0) lengths[index++] = value;
    }
    if (lengths[256] == 0) return err("no end-of-block code in compressed data");

    // An incomplete code is allowed only when it holds a single code of one bit.
    int left = build(lit_, lengths.data(), nlen);
    if (left < 0 || (left > 0 && nlen != lit_.count[0] + lit_.count[1]))
      return err("invalid literal/length code in compressed data");
    // A block of literals alone may have no distance codes: build answers 0 for all-zero lengths,
    // and decode fails only if a match then asks for one.
    left = build(dist_, lengths.data() + nlen, ndist);
    if (left < 0 || (left > 0 && ndist != dist_.count[0] + dist_.count[1]))
      return err("invalid distance code in compressed data");
    return codes(lit_, dist_);
  }

  Status codes(const Huffman& lit, const Huffman& dist) {
    for (;;) {
      ASSIGN_OR_RETURN(auto sym, decode(in_, lit));
      if (sym < 256) {
        RETURN_IF_ERROR(reserve(1));
        out_[pos_++] = static_cast<unsigned char>(sym);
        ++total_;
        continue;
      }
      if (sym == 256) return {};
      int li = sym - 257;
      if (li >= 29) return err("invalid length code in compressed data");
      std::uint32_t length = 0;
      // In Deflate64 the last length symbol, 285, has 16 extra bits and gives 3 to 65538 bytes; in
      // DEFLATE it is 258 with none.
      if (li == 28 && deflate64_) {
        ASSIGN_OR_RETURN(auto extra, in_.take(16));
        length = 3 + extra;
      } else {
        ASSIGN_OR_RETURN(auto extra, in_.take(kLengthExtra[li]));
        length = kLengthBase[li] + extra;
      }
      ASSIGN_OR_RETURN(auto dsym, decode(in_, dist));
      if (dsym >= (deflate64_ ? 32 : 30)) return err("invalid distance code in compressed data");
      ASSIGN_OR_RETURN(auto dextra, in_.take(kDistExtra[dsym]));
      std::uint64_t distance = kDistBase[dsym] + dextra;
      // total_ counts all output, unlike pos_, which reserve moves back. Staying within both it
      // and the window keeps `from` inside the history that reserve preserves.
      if (distance > total_ || distance > (deflate64_ ? kWindow : kWindow / 2))
        return err("distance too far back in compressed data");
      RETURN_IF_ERROR(reserve(length));
      // Both pointers are taken after reserve, which may have changed pos_. Distance 1 and length
      // 4 after "a" add "aaaa", so the copy must go forward byte by byte.
      const unsigned char* from = out_.data() + pos_ - distance;
      unsigned char* to = out_.data() + pos_;
      for (std::uint32_t i = 0; i < length; ++i) to[i] = from[i];  // overlapping copies repeat the pattern
      pos_ += length;
      total_ += length;
    }
  }

  bool deflate64_;
  BitReader in_;
  const ByteSink& sink_;
  std::vector<unsigned char> out_;
  std::size_t pos_ = 0;
  std::size_t flushed_ = 0;
  std::uint64_t total_ = 0;
  bool fixed_built_ = false;
  Huffman fixed_lit_, fixed_dist_, lencode_, lit_, dist_;
};

static_assert(kOutputSize >= kWindow + kMaxMatch);

}  // namespace

// The source is read in pieces of up to 65536 bytes, so bytes after the end of the stream may have
// been taken from it too; they are dropped with the Inflater.
Status inflate(InflateMode mode, const ByteSource& source, const ByteSink& sink) {
  return Inflater(mode, source, sink).run();
}

}  // namespace fenro::zip
