#pragma once
// The one main window and its web view, as the window's operations and signal handlers see
// them.  Main thread only.  The widgets belong to GTK: `window` and `view` are cleared when the
// window is destroyed.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "src/shell/scoped_gobject.h"

namespace fenro {

struct MainWindow {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool inspector_open = false;
  // The last button press on the web view while its button is down (for start_dragging).
  GUnique<GdkEvent, gdk_event_free> held_press;
};

// Shows or hides the web view's developer tools.
void toggle_developer_tools(MainWindow& main);

// Asks the window to close (the event loop then ends when the window is destroyed).
void close_main_window(MainWindow& main);

}  // namespace fenro
