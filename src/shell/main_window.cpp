/*
 * Acts on the main window's widgets only while they exist: once the pointers are cleared, both
 * calls return without doing anything and leave the flag alone.
 */
#include "src/shell/main_window.h"

namespace fenro {

void toggle_developer_tools(MainWindow& main) {
  if (!main.view) return;
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(main.view);
  if (main.inspector_open) {
    webkit_web_inspector_close(inspector);
    main.inspector_open = false;
  } else {
    webkit_web_inspector_show(inspector);
    main.inspector_open = true;
  }
}

void close_main_window(MainWindow& main) {
  if (main.window) gtk_window_close(GTK_WINDOW(main.window));
}

}  // namespace fenro
