#pragma once
// New identifiers and creation times.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace fenro {

// A random UUID version 4 in canonical form: 36 characters, lower-case hex in groups 8-4-4-4-12.
// The bytes come from the kernel's cryptographic random source.
std::string new_uuid_v4();

// UTC time as RFC 3339 text: "YYYY-MM-DDTHH:MM:SS", then a fraction only when it is not zero
// (exactly 3 digits for whole milliseconds, else 6 for whole microseconds, else 9), then "+00:00".
std::string format_rfc3339(std::chrono::system_clock::time_point t);
// The same from seconds since the Unix epoch and the nanoseconds within that second
// (nanos of a second or more carry into the seconds).
std::string format_rfc3339(std::int64_t seconds, std::uint32_t nanos);

// The two sources of new records, replaceable in tests.
struct IdSource {
  std::function<std::string()> new_id = new_uuid_v4;
  std::function<std::chrono::system_clock::time_point()> now = std::chrono::system_clock::now;
};

}  // namespace fenro
