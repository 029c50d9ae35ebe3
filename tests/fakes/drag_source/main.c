/* A stand-in for a file manager in the window tests: a small window at the screen's
 * top-left corner that offers one file by drag and drop (XDND, "text/uri-list"), the
 * way a file manager hands a file to the window it is dropped on.  A test presses the
 * mouse inside it and moves to the target window (xdotool) to drop the file there.
 *
 *   fenro_drag_source <file>      prints "ready <x> <y>" (the window's middle, screen
 *                                 coordinates) once mapped; "sent <uri>" whenever the
 *                                 target has asked for the file; runs until killed
 */
#include <gtk/gtk.h>
#include <stdio.h>

static char* file_uri;

static void on_drag_data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info,
                             guint time, gpointer unused) {
  (void)widget, (void)context, (void)info, (void)time, (void)unused;
  gchar* uris[] = {file_uri, NULL};
  gtk_selection_data_set_uris(data, uris);
  printf("sent %s\n", file_uri);
  fflush(stdout);
}

static gboolean on_mapped(GtkWidget* window, GdkEvent* event, gpointer unused) {
  (void)event, (void)unused;
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(GTK_WINDOW(window), &x, &y);
  gtk_window_get_size(GTK_WINDOW(window), &width, &height);
  printf("ready %d %d\n", x + width / 2, y + height / 2);
  fflush(stdout);
  return FALSE;
}

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv) || argc != 2) {
    fputs("usage: fenro_drag_source <file> (with a display)\n", stderr);
    return 2;
  }
  GFile* file = g_file_new_for_commandline_arg(argv[1]);
  file_uri = g_file_get_uri(file);
  g_object_unref(file);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "fenro drag source");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 160);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);

  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(area);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  g_free(file_uri);
  return 0;
}
