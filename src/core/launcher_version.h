#pragma once
// The launcher's own version, as the build names it (the project version).

#include <string_view>

namespace fenro {

std::string_view launcher_version();

}  // namespace fenro
