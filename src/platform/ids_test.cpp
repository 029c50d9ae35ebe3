/*
 * Checks the shape and randomness of generated ids, the exact text of formatted times, and the
 * default id and clock sources. The id tests first prove their own format checker on fixed
 * strings, then apply it to fresh ids and separately gather bit statistics over many of them. The
 * time tests compare whole strings, so a change in fraction width, carry or offset shows up at
 * once.
 */
#include "src/platform/ids.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace fenro {
namespace {

// 8-4-4-4-12 lower-case hex digits, version digit 4, variant digit 8, 9, a or b.
bool canonical_v4(const std::string& id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    // These are string positions, not byte indexes: 8 digits, then a dash at 8, 4 digits, a dash
    // at 13, and so on.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = id[i];
    if (dash != (c == '-')) return false;
    if (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  // Position 14 opens the third group and holds the version; position 19 opens the fourth and
  // holds the variant.
  return id[14] == '4' && std::string_view("89ab").find(id[19]) != std::string_view::npos;
}

TEST(NewUuidV4, CanonicalLowerCaseVersion4) {
  EXPECT_TRUE(canonical_v4("0b5f2c1e-8a4d-4c7e-9f3a-1d2e3f4a5b6c"));  // the checker itself
  // The three rejected strings differ from the good one in one respect each: upper case, version
  // digit 1, variant digit 7.
  EXPECT_FALSE(canonical_v4("0B5F2C1E-8A4D-4C7E-9F3A-1D2E3F4A5B6C"));
  EXPECT_FALSE(canonical_v4("0b5f2c1e-8a4d-1c7e-9f3a-1d2e3f4a5b6c"));
  EXPECT_FALSE(canonical_v4("0b5f2c1e-8a4d-4c7e-7f3a-1d2e3f4a5b6c"));
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    std::string id = new_uuid_v4();
    ASSERT_TRUE(canonical_v4(id)) << id;
    seen.insert(id);
  }
  // The set drops duplicates, so a full count means no id was repeated.
  EXPECT_EQ(seen.size(), 2000u);
}

TEST(NewUuidV4, RandomBitsAreNotStuck) {
  // Every one of the 122 random bits must take both values across a few hundred ids;
  // a fixed or mostly-zero source fails here.
  std::string all_or(36, '0');
  // Each accumulator starts at the value that leaves its operation neutral: 0 for OR, f for AND.
  std::string all_and(36, 'f');
  auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  static constexpr char hex[] = "0123456789abcdef";
  for (int i = 0; i < 500; ++i) {
    std::string id = new_uuid_v4();
    for (std::size_t k = 0; k < id.size(); ++k) {
      if (id[k] == '-') {
        all_or[k] = all_and[k] = '-';
        continue;
      }
      all_or[k] = hex[nibble(all_or[k]) | nibble(id[k])];
      all_and[k] = hex[nibble(all_and[k]) & nibble(id[k])];
    }
  }
  // A bit seen as 1 at least once is set in all_or, and one seen as 0 at least once is clear in
  // all_and. The fixed bits show in both: the version stays 4, while the variant digits 8, 9, a
  // and b combine to b under OR and 8 under AND.
  EXPECT_EQ(all_or, "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(all_and, "00000000-0000-4000-8000-000000000000");
}

struct TimeCase {
  std::int64_t seconds;
  std::uint32_t nanos;
  const char* text;
};

TEST(FormatRfc3339, FractionDigitsFollowThePrecision) {
  const TimeCase cases[] = {
      {0, 0, "1970-01-01T00:00:00+00:00"},
      {1700000000, 0, "2023-11-14T22:13:20+00:00"},
      {1700000000, 1'000'000, "2023-11-14T22:13:20.001+00:00"},
      {1700000000, 500'000'000, "2023-11-14T22:13:20.500+00:00"},
      {1700000000, 1'500'000, "2023-11-14T22:13:20.001500+00:00"},
      {1700000000, 1'000, "2023-11-14T22:13:20.000001+00:00"},
      {1700000000, 123'456'000, "2023-11-14T22:13:20.123456+00:00"},
      {1700000000, 1, "2023-11-14T22:13:20.000000001+00:00"},
      {1700000000, 123'456'700, "2023-11-14T22:13:20.123456700+00:00"},
      {1700000000, 999'999'999, "2023-11-14T22:13:20.999999999+00:00"},
      {951782400, 0, "2000-02-29T00:00:00+00:00"},  // leap day
      {4102444799, 0, "2099-12-31T23:59:59+00:00"},
      {-1, 0, "1969-12-31T23:59:59+00:00"},
      {1700000000, 1'000'000'000, "2023-11-14T22:13:21+00:00"},  // a whole second carries over
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_rfc3339(c.seconds, c.nanos), c.text);
  }
}

TEST(FormatRfc3339, TimePointUsesUtcAndItsFraction) {
  using namespace std::chrono;
  // The cast is needed because the clock's own duration may be coarser than the sum's type, and
  // such a conversion is not implicit.
  const system_clock::time_point t = system_clock::time_point(
      duration_cast<system_clock::duration>(seconds(1700000000) + microseconds(250)));
  EXPECT_EQ(format_rfc3339(t), "2023-11-14T22:13:20.000250+00:00");
  const system_clock::time_point before_epoch =
      system_clock::time_point(duration_cast<system_clock::duration>(milliseconds(-1)));
  EXPECT_EQ(format_rfc3339(before_epoch), "1969-12-31T23:59:59.999+00:00");
}

TEST(IdSource, DefaultsAreTheRealSources) {
  IdSource source;
  EXPECT_EQ(source.new_id().size(), 36u);
  const auto before = std::chrono::system_clock::now();
  // Read after `before`, and compared with >= because both reads may land on the same tick.
  const auto t = source.now();
  EXPECT_GE(t, before);
}

}  // namespace
}  // namespace fenro
