// The compact and pretty writers, the naming of offending values in error
// texts, and the generic value's few out-of-line members.

#include <charconv>
#include <cmath>
#include <cstdio>

#include "model/json.h"
#include "model/utf8.h"

namespace fenro::json {

// A null result covers two cases: this value is not an object, or it is an object without the key.
// A non-null pointer refers to the member inside this value's own storage, so it must not outlive
// that member.
const Value* Value::find(std::string_view key) const {
  const auto* object = std::get_if<Object>(&v_);
  if (object == nullptr) return nullptr;
  const auto it = object->find(std::string(key));
  return it == object->end() ? nullptr : &it->second;
}

Result<Value> parse(std::string_view text) { return from_text<Value>(text); }

}  // namespace fenro::json

namespace fenro::json::detail {
namespace {

// Bytes the writer escapes: the quote, the backslash and the control bytes.
constexpr std::array<bool, 256> make_escape_table() {
  // Starts all false, so bytes from 0x80 up stay unmarked and multi-byte UTF-8 passes through
  // Writer::string unchanged. 0x7F is not marked either.
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}
constexpr std::array<bool, 256> kEscape = make_escape_table();

constexpr char kHex[] = "0123456789abcdef";

// Characters that are named by their code rather than shown: control
// characters, the invisible formatting characters and the common combining
// marks (which would otherwise join the quote or backslash before them).
bool shown_as_code(std::uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  switch (cp) {
    case 0xAD:
    case 0x61C:
    case 0x6DD:
    case 0x70F:
    case 0x180E:
    case 0x2028:
    case 0x2029:
    case 0xFEFF:
      return true;
    default:
      break;
  }
  if ((cp >= 0x300 && cp <= 0x36F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) ||
      (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xFE20 && cp <= 0xFE2F) ||
      (cp >= 0xE0000 && cp <= 0xE0FFF)) {
    return true;
  }
  // Private use and the two noncharacters at the end of the basic plane.
  if ((cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000 || cp == 0xFFFE || cp == 0xFFFF) {
    return true;
  }
  // Zero-width and text-direction characters, which could hide or reorder the text of a message.
  // Whatever reaches this line and falls outside these ranges is shown as itself.
  return (cp >= 0x600 && cp <= 0x605) || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0x2066 && cp <= 0x206F) || (cp >= 0xFFF9 && cp <= 0xFFFB);
}

void append_code(std::string& out, std::uint32_t cp) {
  char digits[8];
  const auto result = std::to_chars(digits, digits + sizeof digits, cp, 16);
  out += "\\u{";
  out.append(digits, result.ptr);
  out += '}';
}

}  // namespace

// ---- naming ----------------------------------------------------------------------

std::string format_double(double d) {
  // NaN and the infinities have to leave here, because the steps below rely on an exponent marker
  // being present. Writer::f64 filters them out beforehand, so these spellings serve messages such
  // as those of unexpected_name.
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[40];
  // Without a precision argument to_chars gives the shortest digits that read back as the same
  // double. The longest such text, with sign, 17 digits, point and a three-digit exponent, is 24
  // characters, well within the buffer.
  const auto result = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const std::string_view text(buf, static_cast<std::size_t>(result.ptr - buf));
  std::string out;
  std::size_t i = 0;
  if (text[0] == '-') {
    out += '-';
    i = 1;
  }
  const std::size_t e = text.find('e');
  std::string digits;
  // Gathers the significant digits without the point: 1.25e+01 gives "125", with the exponent 1
  // read separately below.
  for (std::size_t j = i; j < e; ++j) {
    if (text[j] != '.') digits += text[j];
  }
  int exp10 = 0;
  std::size_t k = e + 1;
  // from_chars accepts a minus sign but not a plus, so without this skip a positive exponent would
  // fail to parse and exp10 would stay 0.
  if (text[k] == '+') ++k;
  std::from_chars(text.data() + k, text.data() + text.size(), exp10);

  // The layout of the shortest round-trip form: plain decimals for moderate
  // magnitudes (a whole number with ".0"), an exponent beyond them.
  const int length = static_cast<int>(digits.size());
  const int kk = exp10 + 1;  // 10^(kk-1) <= |d| < 10^kk
  // How many zeros must follow the digits to reach the decimal point; negative when some digits
  // lie after it. For 1500 the digits are "15" and kk is 4, so zeros is 2 and the result is
  // "1500.0".
  const int zeros = kk - length;
  if (zeros >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(zeros), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    // Here kk is smaller than the digit count, so the fraction is never empty: "125" with kk 2
    // becomes "12.5".
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out += '.';
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    // For 0.00125, kk is -2, so two zeros go between the point and "125". The smallest magnitude
    // written this way is 0.00001; 0.000001 has kk -5 and becomes "1e-6".
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    // A lone digit gets no point, so 1e16 is written "1e16", while 1.5e-7 keeps its fraction.
    if (length > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

std::string unexpected_string(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Sequence step = decode_utf8(s.substr(i));
    const std::size_t length = step.length;
    const std::uint32_t cp = step.code_point;
    if (length == 0) {
      // Not text: named by the byte's value.
      append_code(out, static_cast<unsigned char>(s[i]));
      // Advances by a single byte, since adding the zero length would loop forever. Decoding then
      // resumes at the next byte, so valid text after a bad byte is still shown normally.
      ++i;
      continue;
    }
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (shown_as_code(cp)) {
          append_code(out, cp);
        } else {
          // Copies the original bytes of the sequence, so nothing has to be encoded again.
          out.append(s, i, length);
        }
    }
    i += length;
  }
  out += '"';
  return out;
}

// The result becomes the "unexpected" part of the invalid type and invalid value texts. Scalars
// include their value, while arrays and objects are named by kind alone, which keeps messages
// short however large the container is.
std::string unexpected_name(const Value& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, std::nullptr_t>) {
          return "null";
        } else if constexpr (std::is_same_v<X, bool>) {
          return x ? "boolean `true`" : "boolean `false`";
        } else if constexpr (std::is_same_v<X, std::uint64_t> || std::is_same_v<X, std::int64_t>) {
          return "integer `" + std::to_string(x) + "`";
        } else if constexpr (std::is_same_v<X, double>) {
          return "floating point `" + format_double(x) + "`";
        } else if constexpr (std::is_same_v<X, std::string>) {
          return "string " + unexpected_string(x);
        } else if constexpr (std::is_same_v<X, Array>) {
          return "sequence";
        } else {
          return "map";
        }
      },
      v.storage());
}

namespace {

// "invalid {what}: {unexpected}, expected {expected}"
std::string mismatch_text(std::string_view what, std::string_view unexpected, std::string_view expected) {
  std::string out = "invalid ";
  out += what;
  out += ": ";
  out += unexpected;
  out += ", expected ";
  out += expected;
  return out;
}

}  // namespace

std::string invalid_type_text(std::string_view unexpected, std::string_view expected) {
  return mismatch_text("type", unexpected, expected);
}

std::string invalid_value_text(std::string_view unexpected, std::string_view expected) {
  return mismatch_text("value", unexpected, expected);
}

std::string unknown_variant_text(std::string_view name, const std::string_view* names, std::size_t count) {
  std::string out = "unknown variant `";
  out += name;
  // Returns before names is touched, so the pointer is not read when count is 0.
  if (count == 0) return out + "`, there are no variants";
  out += "`, expected ";
  if (count == 1) return out + "`" + std::string(names[0]) + "`";
  if (count == 2) return out + "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  out += "one of ";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

// ---- the writer --------------------------------------------------------------------

void Writer::u64(std::uint64_t n) {
  // The largest value has 20 digits, so the conversion always fits. to_chars writes no terminator;
  // result.ptr marks the end.
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, result.ptr);
}

void Writer::i64(std::int64_t n) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, result.ptr);
}

void Writer::f64(double d) {
  // JSON has no infinity or NaN.
  if (!std::isfinite(d)) {
    // A non-finite number therefore reads back as null, not as a number.
    null();
    return;
  }
  // The text always holds a point or an exponent, so the double 3 is written "3.0" and stays
  // distinct from an integer.
  out_ += format_double(d);
}

void Writer::string(std::string_view s) {
  out_ += '"';
  // Start of the bytes not yet copied. Plain stretches are appended in one go when an escape or
  // the end is reached: for a"b, the quote at index 1 flushes "a", run becomes 2, and the final
  // append adds "b".
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (!kEscape[c]) continue;
    out_.append(s, run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\b':
        out_ += "\\b";
        break;
      case '\t':
        out_ += "\\t";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\f':
        out_ += "\\f";
        break;
      case '\r':
        out_ += "\\r";
        break;
      default:
        out_ += "\\u00";
        out_ += kHex[c >> 4];
        out_ += kHex[c & 0xF];
    }
  }
  out_.append(s, run);
  out_ += '"';
}

// Goes before an element, never after one, so no trailing comma can appear. The indent is two
// spaces per level and uses the current depth, which must already count the container being
// filled.
void Writer::separator(bool first) {
  if (pretty_) {
    out_ += first ? "\n" : ",\n";
    out_.append(static_cast<std::size_t>(2 * depth_), ' ');
  } else if (!first) {
    out_ += ',';
  }
}

void Writer::close(char bracket, bool empty) {
  // Depth drops before the indent is computed, so the closing bracket lines up with the
  // container's own level, not with its elements. It must drop for empty containers too, to
  // balance the opening.
  --depth_;
  // An empty container had no separator and so no line break, which keeps its brackets together on
  // one line.
  if (pretty_ && !empty) {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(2 * depth_), ' ');
  }
  out_ += bracket;
}

// Calls itself for nested arrays and objects, so stack use grows with the nesting depth of the
// value.
void Codec<Value>::write(Writer& w, const Value& v) {
  std::visit(
      [&w](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, std::nullptr_t>) {
          w.null();
        } else if constexpr (std::is_same_v<X, bool>) {
          w.boolean(x);
        } else if constexpr (std::is_same_v<X, std::uint64_t>) {
          w.u64(x);
        } else if constexpr (std::is_same_v<X, std::int64_t>) {
          w.i64(x);
        } else if constexpr (std::is_same_v<X, double>) {
          w.f64(x);
        } else if constexpr (std::is_same_v<X, std::string>) {
          w.string(x);
        } else if constexpr (std::is_same_v<X, Array>) {
          w.begin_array();
          bool first = true;
          for (const Value& element : x) {
            w.array_value(first);
            first = false;
            write(w, element);
          }
          w.end_array(x.empty());
        } else {
          w.begin_object();
          bool first = true;
          for (const auto& [key, member] : x) {
            // Members come out in the object's own iteration order; nothing is sorted here.
            w.object_key(key, first);
            first = false;
            write(w, member);
          }
          w.end_object(x.empty());
        }
      },
      v.storage());
}

}  // namespace fenro::json::detail

namespace fenro::json {

std::string debug_quoted(std::string_view text) { return detail::unexpected_string(text); }

}  // namespace fenro::json
