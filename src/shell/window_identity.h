#pragma once
// How the desktop knows the program's windows: the task bar and the window switcher match a
// window to the installed desktop entry by its class (WM_CLASS: the identifier, as the entry's
// file is named, and the product name, as its StartupWMClass says) and show its title and icon.

#include "config/app_context.h"

namespace fenro {

// Sets the process's program name to the identifier ("dev.orlimet.fenroclient"), its program
// class and application name to the product name ("FenroClient").  Call once GTK is initialised
// (initialising sets the class from the program name) and before the first window is realised:
// windows take their class from these then.
void set_program_identity(const AppConfiguration& configuration);

}  // namespace fenro
