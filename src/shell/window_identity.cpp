#include "src/shell/window_identity.h"

#include <gtk/gtk.h>

namespace fenro {

void set_program_identity(const AppConfiguration& configuration) {
  g_set_prgname(configuration.identifier.c_str());
  gdk_set_program_class(configuration.product_name.c_str());
  // GLib warns when the name is set twice; a second shell in one process keeps the first.
  if (g_strcmp0(g_get_application_name(), configuration.product_name.c_str()) != 0) {
    g_set_application_name(configuration.product_name.c_str());
  }
}

}  // namespace fenro
