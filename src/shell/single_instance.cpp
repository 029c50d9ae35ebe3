#include "src/shell/single_instance.h"

#include <cstdlib>
#include <utility>

#include "src/platform/log.h"

// Last: Xlib defines names (Status among them) that would clash with the project's own.
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace fenro {

namespace {

constexpr int kCallTimeoutMs = 10000;

// Frees a GError and gives its text.
std::string take_message(GError*& error) {
  std::string text = error && error->message ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

}  // namespace

std::string application_object_path(const std::string& application_id) {
  std::string path = "/" + application_id;
  for (char& c : path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

RunningInstance::RunningInstance(const std::string& application_id, std::function<void()> present)
    : present_(std::move(present)) {
  if (!g_application_id_is_valid(application_id.c_str())) {
    logger("shell")->warn("Not registered on the session bus: {} is no valid application id", application_id);
    return;
  }
  application_ = TakeGObject(gtk_application_new(application_id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(application_.get()), nullptr, &error)) {
    logger("shell")->warn("Not registered on the session bus: {}", take_message(error));
  } else if (g_application_get_is_remote(G_APPLICATION(application_.get()))) {
    logger("shell")->info("Another launcher answers to {} on the session bus; this window runs on its own",
                          application_id);
  } else {
    g_signal_connect(application_.get(), "activate", G_CALLBACK(&RunningInstance::on_activate), this);
    return;
  }
  application_.reset();
}

// Gives the name up at once (application_ goes): a start after this one goes on its own way.
RunningInstance::~RunningInstance() = default;

void RunningInstance::on_activate(GApplication*, gpointer self) {
  auto& instance = *static_cast<RunningInstance*>(self);
  logger("shell")->info("Another start of the launcher asked for this window");
  if (instance.present_) instance.present_();
}

void present_window(GtkWidget* window) {
  if (!window) return;
  // That start brings no input event of its own; the X server's current time stands in for one
  // (a window manager ignores a request to activate a window without a time).
  guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) time = gdk_x11_get_server_time(gdk_window);
#endif
  gtk_window_present_with_time(GTK_WINDOW(window), time);
}

bool present_running_window(const std::string& application_id, int holder_pid) {
  GError* error = nullptr;
  ScopedGObject<GDBusConnection> bus = TakeGObject(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  bool presented = false;
  GUnique<GVariant, g_variant_unref> owner(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixProcessID", g_variant_new("(s)", application_id.c_str()), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error));
  if (owner) {
    guint32 pid = 0;
    g_variant_get(owner.get(), "(u)", &pid);
    // A launcher of another data folder may answer to the same id: its window is not this folder's.
    if (holder_pid <= 0 || pid == static_cast<guint32>(holder_pid)) {
      GVariantBuilder platform_data;
      g_variant_builder_init(&platform_data, G_VARIANT_TYPE("a{sv}"));
      // Lets the desktop give the window the focus this start was launched with.
      if (const char* startup = std::getenv("DESKTOP_STARTUP_ID"); startup && *startup) {
        g_variant_builder_add(&platform_data, "{sv}", "desktop-startup-id", g_variant_new_string(startup));
      }
      GUnique<GVariant, g_variant_unref> done(g_dbus_connection_call_sync(
          bus.get(), application_id.c_str(), application_object_path(application_id).c_str(),
          "org.freedesktop.Application", "Activate", g_variant_new("(a{sv})", &platform_data), nullptr,
          G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error));
      presented = done != nullptr;
    }
  }
  g_clear_error(&error);
  return presented;
}

}  // namespace fenro
