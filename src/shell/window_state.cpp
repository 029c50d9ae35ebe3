#include "src/shell/window_state.h"

#include <gtk/gtk.h>

#include "model/json.h"
#include "src/shell/shell_state.h"

namespace fenro {

namespace {

void tell_page(Shell& shell, WindowAttention now) {
  if (shell.told_attention && *shell.told_attention == now) return;
  shell.told_attention = now;
  // A page that is gone hears nothing more; that is all a failed delivery means here.
  (void)shell.events->emit(kWindowStateEvent, window_state_json(now));
}

bool shown(GtkWidget* window, GdkWindowState state) {
  return gtk_widget_get_mapped(window) &&
         (state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) == 0;
}

GdkWindowState state_of(GtkWidget* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  return gdk_window ? gdk_window_get_state(gdk_window) : GDK_WINDOW_STATE_WITHDRAWN;
}

void on_active_changed(GObject* window, GParamSpec*, gpointer data) {
  GtkWidget* widget = GTK_WIDGET(window);
  tell_page(*static_cast<Shell*>(data),
            {gtk_window_is_active(GTK_WINDOW(widget)) != FALSE, shown(widget, state_of(widget))});
}

gboolean on_state_event(GtkWidget* window, GdkEventWindowState* event, gpointer data) {
  tell_page(*static_cast<Shell*>(data),
            {gtk_window_is_active(GTK_WINDOW(window)) != FALSE, shown(window, event->new_window_state)});
  return FALSE;
}

void on_mapped_changed(GtkWidget* window, gpointer data) {
  tell_page(*static_cast<Shell*>(data),
            {gtk_window_is_active(GTK_WINDOW(window)) != FALSE, shown(window, state_of(window))});
}

}  // namespace

std::string window_state_json(WindowAttention attention) {
  return json::to_compact(json::Value(json::Object{{"focused", json::Value(attention.focused)},
                                                   {"visible", json::Value(attention.visible)}}));
}

void watch_window_state(Shell& shell) {
  g_signal_connect(shell.window, "notify::is-active", G_CALLBACK(on_active_changed), &shell);
  g_signal_connect(shell.window, "window-state-event", G_CALLBACK(on_state_event), &shell);
  g_signal_connect(shell.window, "map", G_CALLBACK(on_mapped_changed), &shell);
  g_signal_connect(shell.window, "unmap", G_CALLBACK(on_mapped_changed), &shell);
}

}  // namespace fenro
