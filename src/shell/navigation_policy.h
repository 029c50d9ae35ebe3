#pragma once
// The web view's navigation policy (navigation.h decides, this applies it): the page stays on
// its own origin, a new window's address goes to the system's browser when it may
// (open_with_system), nothing is ever downloaded, and nothing opens inside the shell.

#include <webkit2/webkit2.h>

#include "config/app_context.h"

namespace fenro {

// Connects the view's policy signals; `configuration` must outlive the view.
void apply_navigation_policy(WebKitWebView* view, const AppConfiguration& configuration);

}  // namespace fenro
