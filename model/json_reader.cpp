// The streaming reader over JSON text: white space, strings, numbers, the
// generic value, skipped values, and the error texts with their positions.

#include <charconv>
#include <cstring>
#include <limits>

#include "model/json.h"
#include "model/utf8.h"

namespace fenro::json::detail {
namespace {

// Each code has one fixed text, and error_text adds the position afterwards. The tests compare
// whole messages, so changing a word here breaks them.
constexpr std::string_view code_text(Code code) {
  switch (code) {
    case Code::eof_list:
      return "EOF while parsing a list";
    case Code::eof_object:
      return "EOF while parsing an object";
    case Code::eof_string:
      return "EOF while parsing a string";
    case Code::eof_value:
      return "EOF while parsing a value";
    case Code::expected_colon:
      return "expected `:`";
    case Code::expected_list_comma_or_end:
      return "expected `,` or `]`";
    case Code::expected_object_comma_or_end:
      return "expected `,` or `}`";
    case Code::expected_ident:
      return "expected ident";
    case Code::expected_value:
      return "expected value";
    case Code::invalid_escape:
      return "invalid escape";
    case Code::invalid_number:
      return "invalid number";
    case Code::number_out_of_range:
      return "number out of range";
    case Code::invalid_unicode:
      return "invalid unicode code point";
    case Code::control_character:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case Code::key_must_be_a_string:
      return "key must be a string";
    case Code::lone_leading_surrogate:
      return "lone leading surrogate in hex escape";
    case Code::trailing_comma:
      return "trailing comma";
    case Code::trailing_characters:
      return "trailing characters";
    case Code::unexpected_end_of_hex_escape:
      return "unexpected end of hex escape";
    case Code::recursion_limit:
      return "recursion limit exceeded";
  }
  return "";
}

// Takes an int so that the -1 which peek_ws gives at the end of the text can be passed in and is
// simply not a digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Gives 0 to 15 for a hex digit in either letter case and -1 for any other byte, which hex4 in
// parse_string turns into an invalid escape.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes that a string holds as they are: printable ASCII but the quote and
// the backslash.  Everything else needs a closer look.
constexpr std::array<bool, 256> make_plain_table() {
  // The entries start out false, so control bytes and the bytes from 0x80 up stop the scan and get
  // their own check in parse_string. 0x7F lies inside the loop's range and counts as plain.
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x80; ++c) table[c] = c != '"' && c != '\\';
  return table;
}
// Built at compile time and indexed by an unsigned byte. A plain char could be negative and would
// index outside the table.
constexpr std::array<bool, 256> kPlain = make_plain_table();

// Returns the first byte from p on that is not plain, or end. It tests eight bytes at a time while
// that many remain, then single bytes, so it does not read past end.
const char* skip_plain(const char* p, const char* end) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  while (end - p >= 8) {
    std::uint64_t x;
    // memcpy allows p to have any alignment. The byte order of the machine does not matter,
    // because the test only asks whether some byte in the word is special.
    std::memcpy(&x, p, 8);
    // XOR turns each matching byte into zero, which the subtraction below can detect: a quote,
    // 0x22, becomes 0x00, and 0x00 - 1 sets the high bit.
    const std::uint64_t quote = x ^ (ones * '"');
    const std::uint64_t backslash = x ^ (ones * '\\');
    // The high bit of a byte gets set for values below 0x20, for a quote, for a backslash, and
    // through the final x for bytes from 0x80 up. For example, 0x1F - 0x20 gives 0xFF, while 'A',
    // 0x41 - 0x20, gives 0x21 and stays clear. A borrow can only start at a byte that is special
    // itself, so a word of plain bytes does not stop the scan.
    const std::uint64_t special =
        ((x - ones * 0x20) & ~x) | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | x;
    // Some byte of this word is special, but not which one. The byte loop below finds it within
    // the next eight steps.
    if (special & highs) break;
    p += 8;
  }
  while (p < end && kPlain[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// Expects a whole code point: parse_string refuses lone surrogates and joins pairs before calling.
// The size of cp picks one to four bytes, with six bits in each byte after the first. For example,
// 0x20AC becomes E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // Four bytes are for code points from 0x10000 up, which come from a surrogate pair: 0x1F600
    // becomes F0 9F 98 80.
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Zero counts as one digit. parse_number adds the result to the exponent to judge how large a
// number is.
int decimal_digits(std::uint64_t n) {
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

// A double holds each power of ten up to 1e22 exactly, and the short path in parse_number depends
// on that. The index must stay within 0 to 22.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Names a number for an error message by its kind, so 1e3 is shown as floating point 1000.0 and
// not as an integer.
std::string number_name(const Number& n) {
  switch (n.kind) {
    case Number::u64:
      return "integer `" + std::to_string(n.u) + "`";
    case Number::i64:
      return "integer `" + std::to_string(n.i) + "`";
    case Number::f64:
      return "floating point `" + format_double(n.f) + "`";
  }
  return {};
}

}  // namespace

// ---- errors ------------------------------------------------------------------

bool TextReader::fail_at(Code code, std::size_t at) {
  // The fail functions return false so that a caller can report and leave in one return statement.
  // The position is a count of bytes from the start of the text; error_text turns it into line and
  // column.
  error_ = std::string(code_text(code));
  error_at_ = at;
  pending_ = false;
  return false;
}

// For a byte that was looked at but not eaten: the extra one makes the column point at that byte.
// In "[1 2]" the 2 is at offset 3 and is reported as column 4. At the end there is no such byte,
// so the column is the length of the text.
bool TextReader::fail_peek(Code code) { return fail_at(code, p_ < end_ ? offset() + 1 : offset()); }

// For a byte that is already eaten, so the offset counts it without an extra one.
bool TextReader::fail_here(Code code) { return fail_at(code, offset()); }

// Stores the text without a position. Until fix_position is called, error_text returns the bare
// message.
bool TextReader::fail_pending(std::string text) {
  error_ = std::move(text);
  pending_ = true;
  return false;
}

// Gives a ready-made text the current offset as its position, usually just after the value that
// was refused.
bool TextReader::fail_at_cursor(std::string text) {
  error_ = std::move(text);
  error_at_ = offset();
  pending_ = false;
  return false;
}

void TextReader::fix_position() {
  // An error that already has its position keeps it. Only a pending one takes the place where the
  // cursor stands now.
  if (pending_) {
    error_at_ = offset();
    pending_ = false;
  }
}

std::string TextReader::error_text() const {
  if (pending_) return error_;
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < error_at_; ++i) {
    if (begin_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return error_ + " at line " + std::to_string(line) + " column " + std::to_string(error_at_ - line_start);
}

// ---- scalars -------------------------------------------------------------------

bool TextReader::parse_ident(std::string_view rest) {
  // The caller has eaten the first letter, so rest is "ull" for null. What follows the word is
  // left for the caller's next step.
  for (const char expected : rest) {
    if (p_ == end_) return fail_here(Code::eof_value);
    // The byte is eaten before it is compared, so the position includes the wrong byte: "nulx"
    // fails at column 4.
    if (*p_++ != expected) return fail_here(Code::expected_ident);
  }
  return true;
}

bool TextReader::parse_number(Number& out) {
  // The cursor must stand on the minus sign or the first digit. The grammar is checked by hand
  // while the digits are gathered, and the result is then an integer, a short exact calculation,
  // or a from_chars call over the same text, which is why start is kept.
  const char* start = p_;
  bool negative = false;
  if (p_ < end_ && *p_ == '-') {
    negative = true;
    ++p_;
  }
  if (p_ == end_) return fail_here(Code::eof_value);
  const char first = *p_++;
  std::uint64_t significand = 0;
  int exponent = 0;      // value = significand * 10^exponent, as far as the digits fit
  bool dropped = false;  // digits beyond what the significand holds were left out
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // Tells whether significand * 10 + digit still fits in 64 bits without computing it. The limit
  // ends in 1615, so after 1844674407370955161 a 5 still fits and a 6 does not.
  auto fits = [&](int digit) {
    return significand < max / 10 ||
           (significand == max / 10 && static_cast<std::uint64_t>(digit) <= max % 10);
  };

  if (first == '0') {
    // A zero may not be followed by another digit. The second digit is not eaten, so "01" fails at
    // column 2.
    if (p_ < end_ && is_digit(*p_)) return fail_peek(Code::invalid_number);
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<std::uint64_t>(first - '0');
    while (p_ < end_ && is_digit(*p_)) {
      const int digit = *p_ - '0';
      // Once one digit is dropped, the later ones must be dropped too, even if they would fit, or
      // they would land in the wrong decimal place. Each dropped digit before the point raises the
      // exponent by one to keep the size right.
      if (dropped || !fits(digit)) {
        dropped = true;
        ++exponent;
      } else {
        significand = significand * 10 + static_cast<std::uint64_t>(digit);
      }
      ++p_;
    }
  } else {
    return fail_here(Code::invalid_number);
  }

  // An integer too long for 64 bits is read as a double, so 18446744073709551616 has the kind f64.
  bool is_float = dropped;
  if (p_ < end_ && *p_ == '.') {
    is_float = true;
    ++p_;
    bool any = false;
    while (p_ < end_ && is_digit(*p_)) {
      const int digit = *p_ - '0';
      // A kept fraction digit lowers the exponent, so 2.5 becomes 25 with exponent -1. A dropped
      // one needs no correction, since it lies below the digits that were kept.
      if (!dropped && fits(digit)) {
        significand = significand * 10 + static_cast<std::uint64_t>(digit);
        --exponent;
      } else {
        dropped = true;
      }
      any = true;
      ++p_;
    }
    // At least one digit must follow the point. "1." ends too early, while "1.a" is an invalid
    // number at the letter.
    if (!any) return fail_peek(p_ < end_ ? Code::invalid_number : Code::eof_value);
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    is_float = true;
    ++p_;
    bool positive_exp = true;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) positive_exp = *p_++ == '+';
    if (p_ == end_) return fail_here(Code::eof_value);
    const char lead = *p_++;
    if (!is_digit(lead)) return fail_here(Code::invalid_number);
    std::int32_t exp = lead - '0';
    bool overflow = false;
    while (p_ < end_ && is_digit(*p_)) {
      const int digit = *p_++ - '0';
      // Tests before multiplying, so exp cannot overflow. From 214748364 a next digit 7 gives
      // 2147483647 and passes, while an 8 is refused.
      if (exp > (std::numeric_limits<std::int32_t>::max() - digit) / 10) {
        overflow = true;
        break;
      }
      exp = exp * 10 + digit;
    }
    if (overflow) {
      // An exponent beyond any double: infinity is refused, the rest is zero.
      if (significand != 0 && positive_exp) return fail_here(Code::number_out_of_range);
      while (p_ < end_ && is_digit(*p_)) ++p_;
      // The remaining exponent digits have been eaten by now, so the cursor stands after the
      // number as in the other successful cases. The zero keeps its sign.
      out.kind = Number::f64;
      out.f = negative ? -0.0 : 0.0;
      return true;
    }
    // Added in 64 bits, because a long fraction together with a large negative exponent could
    // leave the 32-bit range. The clamp then brings the sum back to an int.
    const std::int64_t total =
        static_cast<std::int64_t>(exponent) + (positive_exp ? exp : -std::int64_t{exp});
    exponent = static_cast<int>(std::clamp<std::int64_t>(total, std::numeric_limits<std::int32_t>::min(),
                                                         std::numeric_limits<std::int32_t>::max()));
  }

  if (!is_float) {
    if (!negative) {
      out.kind = Number::u64;
      out.u = significand;
    } else if (significand == 0) {
      // An integer has no negative zero, so "-0" becomes a double to keep its sign. An unsigned
      // field therefore refuses it as a floating point number.
      out.kind = Number::f64;
      out.f = -0.0;
    } else if (significand <= std::uint64_t{1} << 63) {
      out.kind = Number::i64;
      // Negated as an unsigned value, where wrapping is defined. This also covers 2 to the power
      // 63, whose positive form does not fit in an int64.
      out.i = static_cast<std::int64_t>(0 - significand);
    } else {
      out.kind = Number::f64;
      // Below the smallest int64 the value is rounded to the nearest double.
      out.f = -static_cast<double>(significand);
    }
    return true;
  }

  out.kind = Number::f64;
  // Needs a complete significand of at most 2 to the power 53 and a power found in the table. For
  // 2.5e-3 the significand is 25 and the exponent -4, so the result is 25 / 10000.
  if (!dropped && significand <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
    // Both operands are exact, so one operation rounds correctly.
    double value = static_cast<double>(significand);
    value = exponent < 0 ? value / kPow10[-exponent] : value * kPow10[exponent];
    out.f = negative ? -value : value;
    return true;
  }
  double value = 0;
  // Reads the original characters again, including the minus sign and any digits the significand
  // had to drop.
  const auto result = std::from_chars(start, p_, value);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars reports numbers that are too large and too small with the same error, so the size
    // decides. 1e400 gives 1 + 400, above zero, and is refused; 1e-400 gives 1 - 400 and becomes
    // zero.
    if (significand != 0 && decimal_digits(significand) + exponent > 0) {
      return fail_here(Code::number_out_of_range);
    }
    value = negative ? -0.0 : 0.0;
  } else if (result.ec != std::errc() || result.ptr != p_) {
    return fail_here(Code::invalid_number);
  }
  out.f = value;
  return true;
}

bool TextReader::parse_string(std::string_view& out) {
  // The opening quote must already be eaten; on success the cursor stands after the closing one.
  // Without escapes, out points into the input text. With escapes it points into scratch_, which
  // the next escaped string overwrites, so the caller must use or copy it before then. run marks
  // the first byte not yet copied.
  const char* run = p_;
  bool copied = false;
  bool malformed = false;  // reported at the closing quote, after any other fault
  for (;;) {
    p_ = skip_plain(p_, end_);
    // Reaching the end before the closing quote wins over malformed bytes seen earlier.
    if (p_ == end_) return fail_here(Code::eof_string);
    const unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      if (malformed) {
        ++p_;
        return fail_here(Code::invalid_unicode);
      }
      if (copied) {
        // Adds the bytes after the last escape, which are still only in the input.
        scratch_.append(run, p_);
        out = scratch_;
      } else {
        out = std::string_view(run, static_cast<std::size_t>(p_ - run));
      }
      ++p_;
      return true;
    }
    if (c == '\\') {
      // The first escape switches to copying. The buffer has to be cleared here, because it may
      // hold an earlier string.
      if (!copied) {
        scratch_.clear();
        copied = true;
      }
      // Copies the plain bytes before the backslash in one go, without the backslash itself.
      scratch_.append(run, p_);
      ++p_;
      if (p_ == end_) return fail_here(Code::eof_string);
      const char escape = *p_++;
      switch (escape) {
        case '"':
          scratch_ += '"';
          break;
        case '\\':
          scratch_ += '\\';
          break;
        case '/':
          scratch_ += '/';
          break;
        case 'b':
          scratch_ += '\b';
          break;
        case 'f':
          scratch_ += '\f';
          break;
        case 'n':
          scratch_ += '\n';
          break;
        case 'r':
          scratch_ += '\r';
          break;
        case 't':
          scratch_ += '\t';
          break;
        case 'u': {
          auto hex4 = [this](std::uint32_t& n) {
            // With fewer than four bytes left, the text counts as ended whatever those bytes are.
            // Moving to the end makes the position the length of the text.
            if (end_ - p_ < 4) {
              p_ = end_;
              return fail_here(Code::eof_string);
            }
            n = 0;
            for (int i = 0; i < 4; ++i) {
              const int digit = hex_value(static_cast<unsigned char>(*p_++));
              // The wrong digit is already eaten, so the position includes it.
              if (digit < 0) return fail_here(Code::invalid_escape);
              n = (n << 4) | static_cast<std::uint32_t>(digit);
            }
            return true;
          };
          std::uint32_t n = 0;
          if (!hex4(n)) return false;
          if (n >= 0xDC00 && n <= 0xDFFF) return fail_here(Code::lone_leading_surrogate);
          if (n >= 0xD800 && n <= 0xDBFF) {
            if (p_ == end_) return fail_here(Code::eof_string);
            if (*p_++ != '\\') return fail_here(Code::unexpected_end_of_hex_escape);
            if (p_ == end_) return fail_here(Code::eof_string);
            if (*p_++ != 'u') return fail_here(Code::unexpected_end_of_hex_escape);
            std::uint32_t low = 0;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail_here(Code::lone_leading_surrogate);
            // Each half carries ten bits. For D83D and DE00 this is 0x3D shifted by ten, joined
            // with 0x200, which gives 0xF600, and adding 0x10000 gives 0x1F600.
            n = (((n - 0xD800) << 10) | (low - 0xDC00)) + 0x10000;
          }
          append_utf8(scratch_, n);
          break;
        }
        default:
          return fail_here(Code::invalid_escape);
      }
      // The next run begins after the escape, so its raw characters are not copied as well.
      run = p_;
      continue;
    }
    if (c < 0x20) {
      // Eaten first so that the position includes it. A raw line feed is therefore reported at
      // column 0 of the next line.
      ++p_;
      return fail_here(Code::control_character);
    }
    // Only bytes from 0x80 up get here. A valid sequence is stepped over and stays part of the
    // run.
    const std::size_t length = decode_utf8(std::string_view(p_, static_cast<std::size_t>(end_ - p_))).length;
    if (length == 0) {
      // Scanning goes on one byte further, so that a bad escape, a control byte or a missing quote
      // later in the string is reported instead.
      malformed = true;
      ++p_;
    } else {
      p_ += length;
    }
  }
}

bool TextReader::invalid_type(std::string_view expected) {
  std::string name;
  // Reads the unwanted value in order to name it. A scalar is eaten, so the error stands after it;
  // a list or map is left alone, so the error stands before its bracket. If the scalar is itself
  // malformed, that syntax error is reported instead.
  const int c = peek_ws();
  switch (c) {
    case 'n':
      eat();
      if (!parse_ident("ull")) return false;
      name = "null";
      break;
    case 't':
      eat();
      if (!parse_ident("rue")) return false;
      name = "boolean `true`";
      break;
    case 'f':
      eat();
      if (!parse_ident("alse")) return false;
      name = "boolean `false`";
      break;
    case '"': {
      eat();
      std::string_view s;
      if (!parse_string(s)) return false;
      name = "string " + unexpected_string(s);
      break;
    }
    case '[':
      name = "sequence";
      break;
    case '{':
      name = "map";
      break;
    default: {
      if (c != '-' && !is_digit(c)) return fail_peek(Code::expected_value);
      Number n;
      if (!parse_number(n)) return false;
      name = number_name(n);
    }
  }
  return fail_at_cursor(invalid_type_text(name, expected));
}

// ---- arrays and objects -----------------------------------------------------

namespace {

// The step arrays and objects share before each member: 0 at the closing bracket (not eaten);
// else 1 with `c` the member's first byte (white space and a comma skipped, -1 at the end), or -1
// after an error.
int next_member(TextReader& r, bool& first, int close, Code eof, Code expected_comma_or_end, int& c) {
  // The closing bracket gives 0 only when no comma came before it. After a comma the result is 1
  // with c set to the bracket or to -1, and the callers turn that into their own errors. A comma
  // before the first member is also returned as its first byte and fails later as a value or key.
  c = r.peek_ws();
  if (c == close) return 0;
  if (c == ',' && !first) {
    r.eat();
    c = r.peek_ws();
  } else if (c < 0) {
    r.fail_peek(eof);
    return -1;
  } else if (!first) {
    r.fail_peek(expected_comma_or_end);
    return -1;
  } else {
    first = false;
  }
  return 1;
}

// Eats the next byte (after white space) when it is `byte`.
bool eat_next(TextReader& r, int byte) {
  if (r.peek_ws() != byte) return false;
  r.eat();
  return true;
}

}  // namespace

int TextReader::next_element(bool& first) {
  int c = 0;
  const int more = next_member(*this, first, ']', Code::eof_list, Code::expected_list_comma_or_end, c);
  if (more <= 0) return more;
  // This runs after a comma was skipped if c is a bracket or the end: "[1,]" is a trailing comma
  // and "[1," a missing value. On 1, the first byte of the element is still to be read.
  if (c != ']' && c >= 0) return 1;
  fail_peek(c < 0 ? Code::eof_value : Code::trailing_comma);
  return -1;
}

int TextReader::next_key(bool& first, std::string_view& key) {
  int c = 0;
  const int more = next_member(*this, first, '}', Code::eof_object, Code::expected_object_comma_or_end, c);
  if (more <= 0) return more;
  // On success the key is read but its colon is not, so object_colon must come next. The key may
  // lie in scratch_ and has to be used before another string is read.
  if (c == '"') {
    eat();
    return parse_string(key) ? 1 : -1;
  }
  fail_peek(c == '}' ? Code::trailing_comma : c < 0 ? Code::eof_value : Code::key_must_be_a_string);
  return -1;
}

bool TextReader::object_colon() {
  // If the colon is missing, the cursor stays on the byte found there, which gives the error its
  // column.
  if (eat_next(*this, ':')) return true;
  return fail_peek(peek_ws() < 0 ? Code::eof_object : Code::expected_colon);
}

bool TextReader::end_seq() {
  if (eat_next(*this, ']')) return true;
  // A comma is eaten before the error is chosen, so the column points at what follows it: a
  // bracket means a trailing comma, anything else means too many elements.
  if (eat_next(*this, ','))
    return fail_peek(peek_ws() == ']' ? Code::trailing_comma : Code::trailing_characters);
  return fail_peek(peek_ws() < 0 ? Code::eof_list : Code::trailing_characters);
}

bool TextReader::end_map() {
  if (eat_next(*this, '}')) return true;
  // Unlike in end_seq, a comma is not eaten here, so the error points at the comma itself.
  const int c = peek_ws();
  return fail_peek(c == ',' ? Code::trailing_comma : c < 0 ? Code::eof_object : Code::trailing_characters);
}

void TextReader::settle_seq() {
  // Moves the cursor over a closing bracket, or over a comma and the white space after it, and
  // reports nothing. A pending error whose position is fixed afterwards gets this new place.
  const int c = peek_ws();
  if (c == ']') {
    eat();
  } else if (c == ',') {
    eat();
    peek_ws();
  }
}

void TextReader::settle_map() {
  if (peek_ws() == '}') eat();
}

bool TextReader::end() {
  if (peek_ws() >= 0) return fail_peek(Code::trailing_characters);
  return true;
}

// ---- whole values --------------------------------------------------------------

bool TextReader::skip_value() {
  // Checks the value as strictly as a real read would, so an unknown member cannot hide bad
  // syntax. It calls itself for nested values, and enter and leave count the depth.
  const int c = peek_ws();
  switch (c) {
    case -1:
      return fail_peek(Code::eof_value);
    case 'n':
      eat();
      return parse_ident("ull");
    case 't':
      eat();
      return parse_ident("rue");
    case 'f':
      eat();
      return parse_ident("alse");
    case '"': {
      eat();
      std::string_view s;
      return parse_string(s);
    }
    case '[': {
      // enter comes before the bracket is eaten and can refuse a level that is too deep. After
      // success, leave must be called once the members are done, or later siblings would count as
      // nested.
      if (!enter()) return false;
      eat();
      bool first = true;
      for (;;) {
        const int more = next_element(first);
        if (more < 0) return false;
        if (more == 0) break;
        if (!skip_value()) return false;
      }
      leave();
      return end_seq();
    }
    case '{': {
      if (!enter()) return false;
      eat();
      bool first = true;
      for (;;) {
        // The key is read only to check it and is then discarded.
        std::string_view key;
        const int more = next_key(first, key);
        if (more < 0) return false;
        if (more == 0) break;
        if (!object_colon() || !skip_value()) return false;
      }
      leave();
      return end_map();
    }
    default: {
      if (c != '-' && !is_digit(c)) return fail_peek(Code::expected_value);
      Number n;
      return parse_number(n);
    }
  }
}

bool TextReader::parse_value(Value& out) {
  // The first byte decides the kind. out is assigned only after the whole value has been read, so
  // a failure leaves it as it was.
  const int c = peek_ws();
  switch (c) {
    case -1:
      return fail_peek(Code::eof_value);
    case 'n':
      eat();
      if (!parse_ident("ull")) return false;
      out = Value();
      return true;
    case 't':
      eat();
      if (!parse_ident("rue")) return false;
      out = Value(true);
      return true;
    case 'f':
      eat();
      if (!parse_ident("alse")) return false;
      out = Value(false);
      return true;
    case '"': {
      eat();
      std::string_view s;
      if (!parse_string(s)) return false;
      out = Value(s);
      return true;
    }
    // Lists and maps of generic values read as any list and map does.
    case '[': {
      Array array;
      if (!Codec<Array>::read_text(*this, array)) return false;
      out = Value(std::move(array));
      return true;
    }
    case '{': {
      Object object;
      if (!Codec<Object>::read_text(*this, object)) return false;
      out = Value(std::move(object));
      return true;
    }
    default: {
      if (c != '-' && !is_digit(c)) return fail_peek(Code::expected_value);
      Number n;
      if (!parse_number(n)) return false;
      // Each kind goes to its own constructor argument type, which keeps 1 and 1.0 apart in the
      // generic value.
      switch (n.kind) {
        case Number::u64:
          out = Value(n.u);
          break;
        case Number::i64:
          out = Value(n.i);
          break;
        case Number::f64:
          out = Value(n.f);
          break;
      }
      return true;
    }
  }
}

// ---- the scalar codecs ------------------------------------------------------------

bool open_bracket(TextReader& r, int bracket, std::string_view expected) {
  // True means that the bracket is eaten and one level has been entered, so the caller owes a call
  // to leave. The end of the text is tested first, because invalid_type would report it as an
  // expected value.
  const int c = r.peek_ws();
  if (c < 0) return r.fail_peek(Code::eof_value);
  if (c != bracket) return r.invalid_type(expected);
  if (!r.enter()) return false;
  r.eat();
  return true;
}

bool read_string(TextReader& r, std::string_view& out, std::string_view expected) {
  // The view has the same short life as the one from parse_string.
  const int c = r.peek_ws();
  if (c < 0) return r.fail_peek(Code::eof_value);
  if (c != '"') return r.invalid_type(expected);
  r.eat();
  return r.parse_string(out);
}

bool Codec<std::string>::read_text(TextReader& r, std::string& out) {
  std::string_view s;
  if (!read_string(r, s, "a string")) return false;
  // Copied at once, since the view may point into the shared buffer.
  out.assign(s);
  return true;
}

bool Codec<std::string>::read_value(const Value& v, std::string& out, std::string& err) {
  if (!v.is_string()) {
    // The readers from a generic value give bare texts, as there is no position to add.
    err = invalid_type_text(unexpected_name(v), "a string");
    return false;
  }
  out = v.as_string();
  return true;
}

namespace {

// The unsigned integer kinds share their rules; only the upper bound and the
// name differ.
template <class U>
bool read_unsigned_number(const Number& n, U& out, std::string_view expected, std::string& err) {
  switch (n.kind) {
    case Number::u64:
      // The range is checked before the cast, which would otherwise cut the value: 4294967296
      // would become 0 as a u32.
      if (n.u > std::numeric_limits<U>::max()) {
        err = invalid_value_text(number_name(n), expected);
        return false;
      }
      out = static_cast<U>(n.u);
      return true;
    case Number::i64:
      // parse_number gives this kind only to numbers below zero, so it is refused without looking
      // at the value. The type is right and the value is wrong, hence the invalid value text.
      err = invalid_value_text(number_name(n), expected);
      return false;
    case Number::f64:
      // A double is refused even if it is whole, so 1.0 is not accepted as 1.
      err = invalid_type_text(number_name(n), expected);
      return false;
  }
  return false;
}

template <class U>
bool read_unsigned_text(TextReader& r, U& out, std::string_view expected) {
  const int c = r.peek_ws();
  if (c < 0) return r.fail_peek(Code::eof_value);
  // A minus sign is let through to the number parser, so that -1 is reported as an invalid value
  // and not as a wrong type.
  if (c != '-' && !is_digit(c)) return r.invalid_type(expected);
  Number n;
  if (!r.parse_number(n)) return false;
  std::string err;
  // The number is already eaten, so the error stands just after its last digit.
  if (!read_unsigned_number(n, out, expected, err)) return r.fail_at_cursor(std::move(err));
  return true;
}

template <class U>
bool read_unsigned_value(const Value& v, U& out, std::string_view expected, std::string& err) {
  // Puts the generic value back into a Number, so that text and generic values share one set of
  // rules and messages.
  Number n;
  if (v.is_u64()) {
    n.kind = Number::u64;
    n.u = v.as_u64();
  } else if (v.is_i64()) {
    n.kind = Number::i64;
    n.i = v.as_i64();
  } else if (v.is_double()) {
    n.kind = Number::f64;
    n.f = v.as_double();
  } else {
    err = invalid_type_text(unexpected_name(v), expected);
    return false;
  }
  return read_unsigned_number(n, out, expected, err);
}

}  // namespace

bool Codec<std::uint32_t>::read_text(TextReader& r, std::uint32_t& out) {
  return read_unsigned_text(r, out, "u32");
}
bool Codec<std::uint32_t>::read_value(const Value& v, std::uint32_t& out, std::string& err) {
  return read_unsigned_value(v, out, "u32", err);
}
bool Codec<std::uint64_t>::read_text(TextReader& r, std::uint64_t& out) {
  return read_unsigned_text(r, out, "u64");
}
bool Codec<std::uint64_t>::read_value(const Value& v, std::uint64_t& out, std::string& err) {
  return read_unsigned_value(v, out, "u64", err);
}

bool Codec<bool>::read_text(TextReader& r, bool& out) {
  const int c = r.peek_ws();
  if (c < 0) return r.fail_peek(Code::eof_value);
  if (c == 't') {
    r.eat();
    // Set before the rest of the word is checked, so the result counts only when the function
    // returns true.
    out = true;
    return r.parse_ident("rue");
  }
  if (c == 'f') {
    r.eat();
    out = false;
    return r.parse_ident("alse");
  }
  return r.invalid_type("a boolean");
}

bool Codec<bool>::read_value(const Value& v, bool& out, std::string& err) {
  if (!v.is_bool()) {
    err = invalid_type_text(unexpected_name(v), "a boolean");
    return false;
  }
  out = v.as_bool();
  return true;
}

}  // namespace fenro::json::detail
