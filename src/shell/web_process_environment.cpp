/*
 * Sets the engine option only where the environment lacks it.
 */
#include "src/shell/web_process_environment.h"

#include <cstdlib>

namespace fenro {

void prepare_web_process_environment() { setenv(kJitVariable, kJitValue, /*overwrite=*/0); }

}  // namespace fenro
