/*
 * Builds the GTK window around a web view that already exists and turns raw input into window
 * actions. create_window_frame applies the settings, then connects handlers that share one
 * MainWindow through their data pointer. A press on the view either becomes a resize, when edge_at
 * finds an edge under it, or is copied into held_press until a button is released, so that a drag
 * request arriving in between can use it.
 */
#include "src/shell/window_frame.h"

#include <webkit2/webkit2.h>

#include <cstddef>

#include "src/shell/scoped_gobject.h"

namespace fenro {

namespace {

constexpr int kResizeBorder = 6;  // pixels at the window's edges that resize it

// The window edge under a point of the web view, when the window may be resized there.
bool edge_at(const MainWindow& main, double x, double y, GdkWindowEdge& edge) {
  GdkWindow* gdk_window = gtk_widget_get_window(main.window);
  if (!gdk_window || !gtk_window_get_resizable(GTK_WINDOW(main.window))) return false;
  // A maximised or fullscreen window has no edge to drag, so presses at its border go to the page.
  if (gdk_window_get_state(gdk_window) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN))
    return false;
  int width = gtk_widget_get_allocated_width(GTK_WIDGET(main.view));
  int height = gtk_widget_get_allocated_height(GTK_WIDGET(main.view));
  // With a width of 800, x below 6 is left and x from 794 on is right; the band between is
  // neither.
  bool left = x < kResizeBorder, right = x >= width - kResizeBorder;
  bool top = y < kResizeBorder, bottom = y >= height - kResizeBorder;
  // Corners come before sides, because a corner point also passes the single tests: (3, 3) must
  // give NORTH_WEST, not NORTH.
  if (top && left)
    edge = GDK_WINDOW_EDGE_NORTH_WEST;
  else if (top && right)
    edge = GDK_WINDOW_EDGE_NORTH_EAST;
  else if (bottom && left)
    edge = GDK_WINDOW_EDGE_SOUTH_WEST;
  else if (bottom && right)
    edge = GDK_WINDOW_EDGE_SOUTH_EAST;
  else if (top)
    edge = GDK_WINDOW_EDGE_NORTH;
  else if (bottom)
    edge = GDK_WINDOW_EDGE_SOUTH;
  else if (left)
    edge = GDK_WINDOW_EDGE_WEST;
  else if (right)
    edge = GDK_WINDOW_EDGE_EAST;
  else
    return false;
  return true;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& main = *static_cast<MainWindow*>(data);
  GdkWindowEdge edge;
  // GDK reports a double click as a further event of type GDK_2BUTTON_PRESS; the type test keeps
  // it from starting a second resize.
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY &&
      edge_at(main, event->x, event->y, edge)) {
    gtk_window_begin_resize_drag(GTK_WINDOW(main.window), edge, static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                                 event->time);
    return TRUE;
  }
  // GTK owns the event only for the length of the signal, so a copy is kept; reset frees the one
  // held before.
  main.held_press.reset(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
  return FALSE;  // the page gets the press too
}

gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer data) {
  // The release of whichever button ends the hold, after which start_dragging is refused.
  static_cast<MainWindow*>(data)->held_press.reset();
  return FALSE;
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  constexpr guint mods = GDK_CONTROL_MASK | GDK_SHIFT_MASK;
  // Both modifiers must be down, others are ignored. Shift yields I, or i with Caps Lock on, so
  // both are accepted.
  if ((event->state & mods) == mods && (event->keyval == GDK_KEY_I || event->keyval == GDK_KEY_i)) {
    toggle_developer_tools(*static_cast<MainWindow*>(data));
    return TRUE;
  }
  return FALSE;
}

void on_inspector_closed(WebKitWebInspector*, gpointer data) {
  static_cast<MainWindow*>(data)->inspector_open = false;
}

void on_view_close(WebKitWebView*, gpointer data) { close_main_window(*static_cast<MainWindow*>(data)); }

void set_icon(GtkWindow* window, const RgbaIcon& icon) {
  // Four bytes a pixel: 32 x 32 needs exactly 4096. An empty 0 x 0 icon passes the size test,
  // hence the width test. A refused icon leaves the window without one.
  if (icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4 || icon.width <= 0) return;
  // g_bytes_new copies the pixels, so the caller's icon need not outlive this call.
  GUnique<GBytes, g_bytes_unref> bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  ScopedGObject<GdkPixbuf> pixbuf = TakeGObject(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
  gtk_window_set_icon(window, pixbuf.get());
}

}  // namespace

void create_window_frame(MainWindow& main, const WindowSettings& settings, const RgbaIcon& icon) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  main.window = widget;
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, settings.title.c_str());
  gtk_window_set_default_size(window, settings.width, settings.height);
  if (settings.min_width || settings.min_height) {
    GdkGeometry hints{};
    hints.min_width = settings.min_width.value_or(0);
    hints.min_height = settings.min_height.value_or(0);
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (settings.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(window, settings.decorations ? TRUE : FALSE);
  gtk_window_set_resizable(window, settings.resizable ? TRUE : FALSE);
  gtk_window_set_keep_above(window, settings.always_on_top ? TRUE : FALSE);
  gtk_window_set_skip_taskbar_hint(window, settings.skip_taskbar ? TRUE : FALSE);
  set_icon(window, icon);

  // Transparent only where a compositor can show what lies behind the window.
  GdkScreen* screen = gtk_widget_get_screen(widget);
  GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
  if (settings.transparent && rgba && gdk_screen_is_composited(screen)) {
    // The visual must be set before the window is realised. App-paintable keeps GTK from drawing
    // the theme's background behind the clear page.
    gtk_widget_set_visual(widget, rgba);
    gtk_widget_set_app_paintable(widget, TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(main.view, &clear);
  } else {
    GdkRGBA page_background{14 / 255.0, 14 / 255.0, 14 / 255.0, 1};  // the page's own --bg
    webkit_web_view_set_background_color(main.view, &page_background);
  }

  gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(main.view));
  // The view's GDK window delivers only the events in its mask, and both button handlers depend on
  // these two.
  gtk_widget_add_events(GTK_WIDGET(main.view), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(main.view, "button-press-event", G_CALLBACK(on_button_press), &main);
  g_signal_connect(main.view, "button-release-event", G_CALLBACK(on_button_release), &main);
  g_signal_connect(widget, "key-press-event", G_CALLBACK(on_key_press), &main);
  g_signal_connect(main.view, "close", G_CALLBACK(on_view_close), &main);
  g_signal_connect(webkit_web_view_get_inspector(main.view), "closed", G_CALLBACK(on_inspector_closed),
                   &main);
}

}  // namespace fenro
