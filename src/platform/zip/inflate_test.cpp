#include "src/platform/zip/inflate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace fenro::zip {
namespace {

using ::testing::HasSubstr;

// Builds DEFLATE streams bit by bit, so that each test shows exactly which codes it uses.
class BitWriter {
 public:
  // Plain bits, least significant first (header fields, extra bits).
  void bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) push((value >> i) & 1);
  }
  // A Huffman code, most significant bit first.
  void code(std::uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) push((value >> i) & 1);
  }
  // A symbol of the fixed literal/length code.
  void fixed_symbol(int s) {
    if (s < 144)
      code(0x30 + s, 8);
    else if (s < 256)
      code(0x190 + (s - 144), 9);
    else if (s < 280)
      code(s - 256, 7);
    else
      code(0xC0 + (s - 280), 8);
  }
  void fixed_distance(int code_number) { code(code_number, 5); }
  void stored_block(const std::string& data, bool last) {
    bits(last ? 1 : 0, 1);
    bits(0, 2);
    while (count_ % 8 != 0) push(0);
    bits(static_cast<std::uint32_t>(data.size()), 16);
    bits(~static_cast<std::uint32_t>(data.size()) & 0xFFFF, 16);
    for (unsigned char c : data) bits(c, 8);
  }
  std::string bytes() const { return out_; }

 private:
  void push(std::uint32_t bit) {
    if (count_ % 8 == 0) out_ += '\0';
    out_.back() = static_cast<char>(out_.back() | (bit << (count_ % 8)));
    ++count_;
  }
  std::string out_;
  std::size_t count_ = 0;
};

struct Decoded {
  Status status;
  std::string output;
  std::size_t chunks = 0;
};

Decoded run(InflateMode mode, const std::string& input, std::size_t piece = 7) {
  std::size_t pos = 0;
  ByteSource source = [&](unsigned char* buffer, std::size_t capacity) -> Result<std::size_t> {
    // Small pieces make the bit reader refill in the middle of codes.
    std::size_t n = std::min({capacity, piece, input.size() - pos});
    std::copy_n(input.data() + pos, n, buffer);
    pos += n;
    return n;
  };
  Decoded d;
  d.status = inflate(mode, source, [&](std::string_view chunk) -> Status {
    d.output.append(chunk);
    ++d.chunks;
    return {};
  });
  return d;
}

std::string zlib_raw(const std::string& data, int level) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string pattern(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>('a' + rng() % 26);
  return s;
}

// Plain DEFLATE streams from zlib decode to their input: stored, fixed and dynamic
// blocks, long and short matches, and output spanning many sink chunks.
TEST(Inflate, DecodesZlibStreams) {
  std::mt19937 rng(7);
  std::string random(300000, '\0');
  for (auto& c : random) c = static_cast<char>(rng());
  std::string text;
  while (text.size() < 700000) text += pattern(1 + rng() % 300, rng()) + pattern(50, 1);
  struct Case {
    std::string name;
    std::string data;
    int level;
  };
  std::vector<Case> cases = {
      {"empty", "", 6},
      {"one byte", "x", 6},
      {"incompressible, stored blocks", random, 0},
      {"incompressible at level 6", random, 6},
      {"text at level 1 (fixed blocks)", text.substr(0, 200), 1},
      {"text at level 9", text, 9},
      {"long runs", std::string(600000, 'z'), 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d = run(InflateMode::deflate, zlib_raw(c.data, c.level), 4093);
    ASSERT_TRUE(d.status) << d.status.error();
    EXPECT_EQ(d.output, c.data);
    EXPECT_LE(d.output.size(), d.chunks * 262144);
  }
}

TEST(Inflate, Deflate64LengthCode285CarriesSixteenExtraBits) {
  BitWriter w;
  w.bits(1, 1);  // final
  w.bits(1, 2);  // fixed codes
  w.fixed_symbol('a');
  w.fixed_symbol(285);
  w.bits(65535, 16);  // length 3 + 65535, the longest there is
  w.fixed_distance(0);
  w.fixed_symbol(285);
  w.bits(1000, 16);  // length 1003
  w.fixed_distance(0);
  w.fixed_symbol('b');
  w.fixed_symbol(256);

  Decoded d = run(InflateMode::deflate64, w.bytes());
  ASSERT_TRUE(d.status) << d.status.error();
  EXPECT_EQ(d.output, std::string(1 + 65538 + 1003, 'a') + "b");

  // In plain DEFLATE the same code means length 258 with no extra bits, so the
  // extra bits are read as the next codes and the stream no longer decodes to this.
  Decoded plain = run(InflateMode::deflate, w.bytes());
  EXPECT_NE(plain.output, d.output);
}

TEST(Inflate, Deflate64DistanceCodes30And31ReachBackPast32KiB) {
  const std::string history = pattern(65535, 3);  // the largest stored block
  BitWriter w;
  w.stored_block(history, false);
  w.bits(1, 1);
  w.bits(1, 2);
  w.fixed_symbol(257 + 7);  // length 10
  w.fixed_distance(30);
  w.bits(1000, 14);  // distance 32769 + 1000
  w.fixed_symbol(257 + 7);
  w.fixed_distance(31);
  w.bits(16383, 14);  // distance 49153 + 16383 = 65536, the whole window
  w.fixed_symbol(256);

  Decoded d = run(InflateMode::deflate64, w.bytes());
  ASSERT_TRUE(d.status) << d.status.error();
  std::string expected = history;
  std::string first = expected.substr(expected.size() - 33769, 10);
  expected += first;
  std::string second = expected.substr(expected.size() - 65536, 10);
  expected += second;
  EXPECT_EQ(d.output, expected);

  Decoded plain = run(InflateMode::deflate, w.bytes());
  EXPECT_THAT(plain.status.error(), HasSubstr("invalid distance code"));
}

TEST(Inflate, Deflate64DynamicBlockWith32DistanceCodes) {
  // A dynamic block that declares all 32 distance codes (HDIST 31), which plain
  // DEFLATE refuses.  Literal/length code: 'x' 1 bit, 256 and 257 2 bits each;
  // distance code: codes 0 and 31, 1 bit each.
  const std::string history = pattern(50000, 9);
  BitWriter w;
  w.stored_block(history, false);
  w.bits(1, 1);
  w.bits(2, 2);
  w.bits(1, 5);   // HLIT: 258 codes
  w.bits(31, 5);  // HDIST: 32 codes
  w.bits(15, 4);  // HCLEN: all 19 code length codes
  // Code length code: symbols 0, 1, 2 and 18 with 2 bits each, canonical codes 00, 01, 10, 11.
  const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  int cl_len[19] = {};
  cl_len[0] = cl_len[1] = cl_len[2] = cl_len[18] = 2;
  for (int i = 0; i < 19; ++i) w.bits(cl_len[order[i]], 3);
  auto cl = [&](int sym) { w.code(sym == 18 ? 3 : sym, 2); };
  auto zeros = [&](int n) {
    while (n > 0) {
      int k = std::min(n, 138);
      if (k < 11) {
        for (int i = 0; i < k; ++i) cl(0);
      } else {
        cl(18);
        w.bits(k - 11, 7);
      }
      n -= k;
    }
  };
  zeros('x');
  cl(1);  // 'x'
  zeros(256 - 'x' - 1);
  cl(2);  // 256
  cl(2);  // 257
  cl(1);  // distance code 0
  zeros(30);
  cl(1);            // distance code 31
  w.code(0, 1);     // 'x'
  w.code(3, 2);     // 257: length 3
  w.code(1, 1);     // distance code 31
  w.bits(848, 14);  // distance 49153 + 848 = 50001: the first byte of the history
  w.code(2, 2);     // end of block

  Decoded d = run(InflateMode::deflate64, w.bytes());
  ASSERT_TRUE(d.status) << d.status.error();
  EXPECT_EQ(d.output, history + "x" + history.substr(0, 3));

  Decoded plain = run(InflateMode::deflate, w.bytes());
  EXPECT_THAT(plain.status.error(), HasSubstr("invalid code counts"));
}

TEST(Inflate, ReportsDamagedStreams) {
  struct Case {
    std::string name;
    std::string stream;
    InflateMode mode;
    std::string error;
  };
  auto make = [](auto&& body) {
    BitWriter w;
    body(w);
    return w.bytes();
  };
  std::vector<Case> cases = {
      {"empty input", "", InflateMode::deflate64, "ends too early"},
      {"block type 3", make([](BitWriter& w) { w.bits(1, 1), w.bits(3, 2), w.bits(0, 8); }),
       InflateMode::deflate64, "invalid block type"},
      {"stored length check", make([](BitWriter& w) {
         w.bits(1, 3);
         w.bits(0, 5);
         w.bits(5, 16);
         w.bits(5, 16);
       }),
       InflateMode::deflate64, "invalid stored block length"},
      {"distance before the start", make([](BitWriter& w) {
         w.bits(1, 1), w.bits(1, 2);
         w.fixed_symbol('a');
         w.fixed_symbol(257);
         w.fixed_distance(1);  // distance 2, one byte written
         w.fixed_symbol(256);
       }),
       InflateMode::deflate64, "distance too far back"},
      {"length symbol 286", make([](BitWriter& w) {
         w.bits(1, 1), w.bits(1, 2);
         w.fixed_symbol(286);
       }),
       InflateMode::deflate64, "invalid length code"},
      {"no final block", make([](BitWriter& w) {
         w.bits(0, 1), w.bits(1, 2);
         w.fixed_symbol('a');
         w.fixed_symbol(256);
       }),
       InflateMode::deflate64, "ends too early"},
      {"cut in a stored block", make([](BitWriter& w) { w.stored_block("hello", true); }).substr(0, 7),
       InflateMode::deflate, "ends too early"},
      {"32 distance codes in plain DEFLATE", make([](BitWriter& w) {
         w.bits(1, 1), w.bits(2, 2);
         w.bits(0, 5), w.bits(31, 5), w.bits(0, 4);
       }),
       InflateMode::deflate, "invalid code counts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d = run(c.mode, c.stream);
    ASSERT_FALSE(d.status);
    EXPECT_THAT(d.status.error(), HasSubstr(c.error));
  }
}

TEST(Inflate, StopsAtTheSinksError) {
  // One short stream that expands to 64 KiB per code: the sink's refusal must end it.
  BitWriter w;
  w.bits(1, 1), w.bits(1, 2);
  w.fixed_symbol('a');
  for (int i = 0; i < 200; ++i) {
    w.fixed_symbol(285);
    w.bits(65535, 16);
    w.fixed_distance(0);
  }
  w.fixed_symbol(256);
  std::size_t seen = 0;
  std::size_t pos = 0;
  const std::string input = w.bytes();
  Status st = inflate(
      InflateMode::deflate64,
      [&](unsigned char* buffer, std::size_t capacity) -> Result<std::size_t> {
        std::size_t n = std::min(capacity, input.size() - pos);
        std::copy_n(input.data() + pos, n, buffer);
        pos += n;
        return n;
      },
      [&](std::string_view chunk) -> Status {
        seen += chunk.size();
        if (seen > 1000000) return err("too much");
        return {};
      });
  EXPECT_EQ(st.error(), "too much");
  EXPECT_LT(seen, 2000000u);
}

}  // namespace
}  // namespace fenro::zip
