/*
 * Turns the focus, state and map signals of one GTK window into a single event for the page. Each
 * handler works out a fresh pair of focused and visible and hands it to tell_page, which drops it
 * when it equals the last pair kept in the watch. The signals overlap, so that stored pair keeps
 * one change from being told twice.
 */
#include "src/shell/window_state.h"

#include <gtk/gtk.h>

#include "model/json.h"

namespace fenro {

namespace {

void tell_page(WindowStateWatch& watch, WindowAttention now) {
  // `told` is empty until the first signal, so the first pair goes out even when both flags are
  // false.
  if (watch.told && *watch.told == now) return;
  watch.told = now;
  // A page that is gone hears nothing more; that is all a failed delivery means here.
  (void)watch.events->emit(kWindowStateEvent, window_state_json(now));
}

bool shown(GtkWidget* window, GdkWindowState state) {
  return gtk_widget_get_mapped(window) &&
         (state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) == 0;
}

GdkWindowState state_of(GtkWidget* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  // A widget that is not realized has no GdkWindow yet; it counts as withdrawn, hence not visible.
  return gdk_window ? gdk_window_get_state(gdk_window) : GDK_WINDOW_STATE_WITHDRAWN;
}

void on_active_changed(GObject* window, GParamSpec*, gpointer data) {
  GtkWidget* widget = GTK_WIDGET(window);
  tell_page(*static_cast<WindowStateWatch*>(data),
            {gtk_window_is_active(GTK_WINDOW(widget)) != FALSE, shown(widget, state_of(widget))});
}

gboolean on_state_event(GtkWidget* window, GdkEventWindowState* event, gpointer data) {
  tell_page(*static_cast<WindowStateWatch*>(data),
            {gtk_window_is_active(GTK_WINDOW(window)) != FALSE, shown(window, event->new_window_state)});
  // FALSE lets the other handlers of this event run too.
  return FALSE;
}

void on_mapped_changed(GtkWidget* window, gpointer data) {
  tell_page(*static_cast<WindowStateWatch*>(data),
            {gtk_window_is_active(GTK_WINDOW(window)) != FALSE, shown(window, state_of(window))});
}

}  // namespace

std::string window_state_json(WindowAttention attention) {
  return json::to_compact(json::Value(json::Object{{"focused", json::Value(attention.focused)},
                                                   {"visible", json::Value(attention.visible)}}));
}

void watch_window_state(GtkWidget* window, WindowStateWatch& watch) {
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active_changed), &watch);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_state_event), &watch);
  g_signal_connect(window, "map", G_CALLBACK(on_mapped_changed), &watch);
  g_signal_connect(window, "unmap", G_CALLBACK(on_mapped_changed), &watch);
}

}  // namespace fenro
