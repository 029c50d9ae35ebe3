/*
 * Judges names by their text alone, without looking at the file system; the full check combines
 * the drive and ".." tests with its own.
 */
#include "src/platform/contained_path.h"

namespace fenro {

bool starts_with_drive(std::string_view name) {
  if (name.size() < 2 || name[1] != ':') return false;
  const char c = name[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool has_dot_dot_part(std::string_view name, std::string_view separators) {
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of(separators, start);
    // The last part has no separator after it. Left at npos, `end + 1` would wrap to 0 and the
    // loop would start over.
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool is_contained_relative_path(std::string_view name) {
  return !name.empty() && name.front() != '/' && !starts_with_drive(name) &&
         name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
         !has_dot_dot_part(name);
}

}  // namespace fenro
