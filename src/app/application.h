#pragma once
// The whole back end as the program runs it: every subsystem's commands, the
// real service addresses (or the FENROCLIENT_ENDPOINTS override), the desktop's
// credential store, and the platform's data and log folders.

#include <functional>
#include <vector>

#include "src/core/backend.h"

namespace fenro {

// The identifier names the application's per-user folders (its log folder among them).
inline constexpr const char* kApplicationIdentifier = "dev.orlimet.fenroclient";

// The command registrars of sign-in, game versions and launch, in that order
// (the core's own commands are always registered by the Backend).
std::vector<std::function<void(CommandTable&)>> subsystem_registrars();

// Options for the real program: default folders, endpoints and credential store.
BackendOptions application_options(EventSink events);

}  // namespace fenro
