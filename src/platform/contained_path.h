#pragma once
// Names from documents and archives become paths only when they stay inside
// the folder they are joined to.  These are the checks every such place shares.

#include <string_view>

namespace fenro {

// "C:..." — a name that a Windows system reads as a drive.
bool starts_with_drive(std::string_view name);

// Whether any part between `separators` is "..".
bool has_dot_dot_part(std::string_view name, std::string_view separators = "/");

// A relative path with "/" separators that cannot leave its folder: not empty,
// not absolute, no drive, no backslash, no NUL and no ".." part.
bool is_contained_relative_path(std::string_view name);

}  // namespace fenro
