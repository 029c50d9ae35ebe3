/*
 * Makes random record ids and formats times as UTC text. An id is sixteen random bytes with the
 * version and variant bits overwritten, then spelled out in hex. The time-point overload splits
 * its argument into whole seconds and nanoseconds and passes them to the integer overload, which
 * does the calendar arithmetic and picks the fraction's width. No state is kept between calls.
 */
#include "src/platform/ids.h"

#include <fmt/format.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdlib>

namespace fenro {
namespace {

void fill_random(unsigned char* out, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    // getrandom may deliver fewer bytes than asked, so each pass resumes at the first unfilled
    // byte.
    ssize_t n = getrandom(out + got, size - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Without the kernel's random source no identifier can be trusted to be unique.
      std::abort();
    }
    got += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string new_uuid_v4() {
  std::array<unsigned char, 16> b{};
  fill_random(b.data(), b.size());
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // variant 10xx
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    // A dash before bytes 4, 6, 8 and 10 gives the 8-4-4-4-12 digit groups.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[b[i] >> 4]);
    out.push_back(hex[b[i] & 0x0f]);
  }
  return out;
}

std::string format_rfc3339(std::int64_t seconds, std::uint32_t nanos) {
  using namespace std::chrono;
  seconds += nanos / 1'000'000'000u;
  nanos %= 1'000'000'000u;
  const sys_seconds t{std::chrono::seconds(seconds)};
  // Rounding down keeps the time of day non-negative before 1970: second -1 is day -1 at 23:59:59.
  const sys_days day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss<std::chrono::seconds> hms{t - day};
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0) {
      out += fmt::format(".{:03}", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      out += fmt::format(".{:06}", nanos / 1'000);
    } else {
      out += fmt::format(".{:09}", nanos);
    }
  }
  out += "+00:00";
  return out;
}

std::string format_rfc3339(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  // Rounding down here keeps the fraction fit for an unsigned: -1 ms becomes second -1 plus
  // 999,000,000 ns.
  const auto secs = floor<seconds>(t);
  const auto frac = duration_cast<nanoseconds>(t - secs);
  return format_rfc3339(static_cast<std::int64_t>(secs.time_since_epoch().count()),
                        static_cast<std::uint32_t>(frac.count()));
}

}  // namespace fenro
