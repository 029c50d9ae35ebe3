/*
 * Returns the version text that the build supplies through the FENRO_LAUNCHER_VERSION macro.
 */
#include "src/core/launcher_version.h"

namespace fenro {

std::string_view launcher_version() { return FENRO_LAUNCHER_VERSION; }

}  // namespace fenro
