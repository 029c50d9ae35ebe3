#pragma once
// The main window around the web view, as the window settings describe it: title, sizes,
// decorations, transparency where a compositor can show it, the application's icon.  A
// frameless window is moved and resized by the shell itself: a primary press within a few
// pixels of an edge starts a resize, and every other press is kept while its button is down
// for the page's start_dragging.  Ctrl+Shift+I toggles the developer tools; the page's
// window.close() closes the window.

#include <gtk/gtk.h>

#include "config/app_context.h"
#include "src/shell/main_window.h"

namespace fenro {

// Creates the window (main.window) holding main.view and connects its input; `main` must
// outlive the window.  The window is not shown yet.
void create_window_frame(MainWindow& main, const WindowSettings& settings, const RgbaIcon& icon);

}  // namespace fenro
