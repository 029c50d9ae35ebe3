/* The start-up benchmark's baseline: the barest WebKitGTK window that loads a
 * page the way the launcher does (a custom URI scheme, "app://localhost/"),
 * here an empty page.  When the page has painted its first frame (a double
 * requestAnimationFrame, posted from an isolated script world like the
 * launcher's bridge) it writes "fenro-first-paint" on standard output.
 *
 *   bare_window                      runs until the window is closed
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char page[] = "<!doctype html><html><head><meta charset=\"UTF-8\"></head><body></body></html>";

static const char paint_script[] =
    "requestAnimationFrame(() => requestAnimationFrame(() =>"
    " window.webkit.messageHandlers.bench.postMessage(0)));";

static void serve(WebKitURISchemeRequest* request, gpointer unused) {
  (void)unused;
  GInputStream* stream = g_memory_input_stream_new_from_data(page, (gssize)strlen(page), NULL);
  webkit_uri_scheme_request_finish(request, stream, (gint64)strlen(page), "text/html");
  g_object_unref(stream);
}

static void on_painted(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer unused) {
  (void)manager, (void)result, (void)unused;
  fputs("fenro-first-paint\n", stdout);
  fflush(stdout);
}

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    fputs("bare_window: cannot open the display\n", stderr);
    return 1;
  }
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "app", serve, NULL, NULL);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  g_signal_connect(manager, "script-message-received::bench", G_CALLBACK(on_painted), NULL);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, "bench", "bench");
  WebKitUserScript* script = webkit_user_script_new_for_world(
      paint_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, "bench", NULL,
      NULL);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 750);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
