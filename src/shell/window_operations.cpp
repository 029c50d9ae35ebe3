// The operations that need the window: "window", "webview", "event" and "shell" (open).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>

#include "src/shell/navigation.h"
#include "src/shell/shell_state.h"

namespace fenro {

namespace {

json::Value number(int value) { return json::Value(value); }

json::Value size_value(int width, int height) {
  return json::Object{{"width", number(width)}, {"height", number(height)}};
}
json::Value position_value(int x, int y) { return json::Object{{"x", number(x)}, {"y", number(y)}}; }

int scale_of(const Shell& shell) { return shell.window ? gtk_widget_get_scale_factor(shell.window) : 1; }

GdkWindowState window_state(const Shell& shell) {
  GdkWindow* gdk_window = shell.window ? gtk_widget_get_window(shell.window) : nullptr;
  return gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState(0);
}

json::Value monitor_value(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle geometry{}, work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return json::Object{
      {"name", model ? json::Value(model) : json::Value(nullptr)},
      {"size", size_value(geometry.width * scale, geometry.height * scale)},
      {"position", position_value(geometry.x * scale, geometry.y * scale)},
      {"workArea", json::Object{{"position", position_value(work.x * scale, work.y * scale)},
                                {"size", size_value(work.width * scale, work.height * scale)}}},
      {"scaleFactor", number(scale)}};
}

GdkDisplay* display_of(const Shell& shell) {
  return shell.window ? gtk_widget_get_display(shell.window) : gdk_display_get_default();
}

GdkMonitor* current_monitor(const Shell& shell) {
  GdkWindow* gdk_window = shell.window ? gtk_widget_get_window(shell.window) : nullptr;
  GdkDisplay* display = display_of(shell);
  if (!display) return nullptr;
  return gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                    : gdk_display_get_primary_monitor(display);
}

std::optional<double> number_arg(const json::Value& args, std::string_view key) {
  const json::Value* value = args.find(key);
  if (!value) return std::nullopt;
  if (value->is_u64()) return static_cast<double>(value->as_u64());
  if (value->is_i64()) return static_cast<double>(value->as_i64());
  if (value->is_double()) return value->as_double();
  return std::nullopt;
}

void fail(const CallReply& reply, std::string text) { reply({false, std::move(text)}); }

bool no_window(const Shell& shell, const CallReply& reply) {
  if (shell.window) return false;
  fail(reply, "the window is closed");
  return true;
}

void toggle_maximize(Shell& shell) {
  if (window_state(shell) & GDK_WINDOW_STATE_MAXIMIZED) {
    gtk_window_unmaximize(GTK_WINDOW(shell.window));
  } else {
    gtk_window_maximize(GTK_WINDOW(shell.window));
  }
}

bool window_plugin(Shell& shell, std::string_view op, const json::Value& args, const CallReply& reply) {
  GtkWindow* window = shell.window ? GTK_WINDOW(shell.window) : nullptr;
  int scale = scale_of(shell);
  // Operations answered without the window.
  if (op == "get_all_windows") return answer(reply, json::Array{"main"}), true;
  if (op == "available_monitors") {
    json::Array monitors;
    if (GdkDisplay* display = display_of(shell)) {
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        monitors.push_back(monitor_value(gdk_display_get_monitor(display, i)));
      }
    }
    return answer(reply, monitors), true;
  }
  if (op == "primary_monitor") {
    GdkDisplay* display = display_of(shell);
    return answer(reply, monitor_value(display ? gdk_display_get_primary_monitor(display) : nullptr)), true;
  }
  if (op == "monitor_from_point") {
    auto x = number_arg(args, "x"), y = number_arg(args, "y");
    if (!x || !y)
      return fail(reply,
                  "invalid args for command plugin:window|monitor_from_point: x and y must be numbers"),
             true;
    GdkDisplay* display = display_of(shell);
    GdkMonitor* monitor =
        display ? gdk_display_get_monitor_at_point(display, static_cast<int>(std::lround(*x / scale)),
                                                   static_cast<int>(std::lround(*y / scale)))
                : nullptr;
    return answer(reply, monitor_value(monitor)), true;
  }
  if (op == "cursor_position") {
    GdkDisplay* display = display_of(shell);
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail(reply, "cursor position unavailable: no pointer device"), true;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return answer(reply, position_value(x * scale, y * scale)), true;
  }

  static constexpr std::string_view known[] = {"close",
                                               "current_monitor",
                                               "inner_position",
                                               "inner_size",
                                               "internal_toggle_maximize",
                                               "is_always_on_top",
                                               "is_closable",
                                               "is_decorated",
                                               "is_enabled",
                                               "is_focused",
                                               "is_fullscreen",
                                               "is_maximizable",
                                               "is_maximized",
                                               "is_minimizable",
                                               "is_minimized",
                                               "is_resizable",
                                               "is_visible",
                                               "minimize",
                                               "outer_position",
                                               "outer_size",
                                               "scale_factor",
                                               "start_dragging",
                                               "theme",
                                               "title",
                                               "toggle_maximize"};
  bool is_known = false;
  for (std::string_view name : known) is_known = is_known || name == op;
  if (!is_known) return false;
  if (no_window(shell, reply)) return true;

  GdkWindowState state = window_state(shell);
  if (op == "minimize") {
    gtk_window_iconify(window);
  } else if (op == "toggle_maximize" || op == "internal_toggle_maximize") {
    if (gtk_window_get_resizable(window)) toggle_maximize(shell);
  } else if (op == "close") {
    close_main_window(shell);
  } else if (op == "start_dragging") {
    if (!shell.held_press)
      return fail(reply, "start_dragging needs a mouse button held down on the window"), true;
    auto* press = reinterpret_cast<GdkEventButton*>(shell.held_press);
    gtk_window_begin_move_drag(window, static_cast<gint>(press->button), static_cast<gint>(press->x_root),
                               static_cast<gint>(press->y_root), press->time);
  } else if (op == "is_maximized") {
    return answer(reply, bool(state & GDK_WINDOW_STATE_MAXIMIZED)), true;
  } else if (op == "is_minimized") {
    return answer(reply, bool(state & GDK_WINDOW_STATE_ICONIFIED)), true;
  } else if (op == "is_fullscreen") {
    return answer(reply, bool(state & GDK_WINDOW_STATE_FULLSCREEN)), true;
  } else if (op == "is_always_on_top") {
    return answer(reply, bool(state & GDK_WINDOW_STATE_ABOVE)), true;
  } else if (op == "is_focused") {
    return answer(reply, bool(gtk_window_is_active(window))), true;
  } else if (op == "is_decorated") {
    return answer(reply, bool(gtk_window_get_decorated(window))), true;
  } else if (op == "is_resizable" || op == "is_maximizable") {
    return answer(reply, bool(gtk_window_get_resizable(window))), true;
  } else if (op == "is_minimizable") {
    return answer(reply, true), true;
  } else if (op == "is_closable") {
    return answer(reply, bool(gtk_window_get_deletable(window))), true;
  } else if (op == "is_enabled") {
    return answer(reply, bool(gtk_widget_get_sensitive(shell.window))), true;
  } else if (op == "is_visible") {
    return answer(reply, bool(gtk_widget_get_visible(shell.window))), true;
  } else if (op == "title") {
    const char* title = gtk_window_get_title(window);
    return answer(reply, title ? title : ""), true;
  } else if (op == "scale_factor") {
    return answer(reply, number(scale)), true;
  } else if (op == "theme") {
    gboolean dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name",
                 &theme, nullptr);
    bool is_dark = dark || (theme && std::string(theme).find("dark") != std::string::npos) ||
                   (theme && std::string(theme).find("Dark") != std::string::npos);
    g_free(theme);
    return answer(reply, is_dark ? "dark" : "light"), true;
  } else if (op == "inner_size") {
    return answer(reply, size_value(gtk_widget_get_allocated_width(shell.window) * scale,
                                    gtk_widget_get_allocated_height(shell.window) * scale)),
           true;
  } else if (op == "outer_size" || op == "outer_position" || op == "inner_position") {
    GdkWindow* gdk_window = gtk_widget_get_window(shell.window);
    if (!gdk_window) return fail(reply, "the window is not shown"), true;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk_window, &frame);
    if (op == "outer_size") return answer(reply, size_value(frame.width * scale, frame.height * scale)), true;
    if (op == "outer_position") return answer(reply, position_value(frame.x * scale, frame.y * scale)), true;
    int x = 0, y = 0;
    gdk_window_get_origin(gdk_window, &x, &y);
    return answer(reply, position_value(x * scale, y * scale)), true;
  } else if (op == "current_monitor") {
    return answer(reply, monitor_value(current_monitor(shell))), true;
  }
  reply({true, "null"});
  return true;
}

bool webview_plugin(Shell& shell, std::string_view op, const CallReply& reply) {
  if (op == "get_all_webviews") {
    return answer(reply, json::Array{json::Object{{"label", "main"}, {"windowLabel", "main"}}}), true;
  }
  if (op != "internal_toggle_devtools" && op != "webview_position" && op != "webview_size") return false;
  if (no_window(shell, reply)) return true;
  int scale = scale_of(shell);
  if (op == "internal_toggle_devtools") {
    toggle_developer_tools(shell);
    reply({true, "null"});
  } else if (op == "webview_position") {
    // The web view fills the window.
    answer(reply, position_value(0, 0));
  } else {
    GtkWidget* view = GTK_WIDGET(shell.view);
    answer(reply, size_value(gtk_widget_get_allocated_width(view) * scale,
                             gtk_widget_get_allocated_height(view) * scale));
  }
  return true;
}

const std::string* text_arg(const json::Value& args, std::string_view key) {
  const json::Value* value = args.find(key);
  return value && value->is_string() ? &value->as_string() : nullptr;
}

// Automation-mode seam for window tests: the page emits kEventBurstSeam with a count n, and a
// worker thread sends the events kEventBurstEvent with the payloads 1..n through the same
// channel as the back end's events.
void start_event_burst(Shell& shell, const json::Value* payload) {
  std::uint64_t count =
      payload && payload->is_u64() ? std::min<std::uint64_t>(payload->as_u64(), 1'000'000) : 0;
  std::thread([events = shell.events, count] {
    for (std::uint64_t i = 1; i <= count; ++i) {
      if (!events->emit(kEventBurstEvent, std::to_string(i))) return;
    }
  }).detach();
}

bool event_plugin(Shell& shell, std::string_view op, const json::Value& args, const CallReply& reply) {
  const std::string* event = text_arg(args, "event");
  auto bad_name = [&] {
    fail(reply, "invalid args `event` for command `plugin:event|" + std::string(op) +
                    "`: the event name must be a non-empty text");
  };
  if (op == "listen") {
    if (!event || event->empty()) return bad_name(), true;
    std::uint64_t id = shell.next_listener++;
    shell.listeners[id] = *event;
    return answer(reply, json::Value(id)), true;
  }
  if (op == "unlisten") {
    if (!event || event->empty()) return bad_name(), true;
    auto id = number_arg(args, "eventId");
    if (!id)
      return fail(reply, "invalid args `eventId` for command `plugin:event|unlisten`: a number is needed"),
             true;
    auto found = shell.listeners.find(static_cast<std::uint64_t>(*id));
    if (found != shell.listeners.end() && found->second == *event) shell.listeners.erase(found);
    return reply({true, "null"}), true;
  }
  if (op == "emit" || op == "emit_to") {
    if (!event || event->empty()) return bad_name(), true;
    if (op == "emit_to") {
      // The one window and web view are labelled "main"; events for any other target reach nobody.
      const json::Value* target = args.find("target");
      const json::Value* label = target && target->is_object() ? target->find("label") : target;
      if (label && label->is_string() && label->as_string() != "main") return reply({true, "null"}), true;
    }
    const json::Value* payload = args.find("payload");
    if (shell.options.automation && *event == kEventBurstSeam) {
      start_event_burst(shell, payload);
      return reply({true, "null"}), true;
    }
    Status sent = shell.events->emit(*event, payload ? json::to_compact(*payload) : "null");
    return sent ? reply({true, "null"}) : fail(reply, sent.error()), true;
  }
  return false;
}

}  // namespace

Status open_with_system(const Shell& shell, std::string_view address) {
  if (!shell_open_allowed(shell.context.configuration))
    return err("opening addresses is not allowed by the configuration");
  if (!address_matches_open_pattern(address))
    return err("address not allowed to open: " + std::string(address));
  GError* error = nullptr;
  std::string uri(address);
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string text = "failed to open " + uri + ": " + (error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return err(text);
  }
  return {};
}

bool window_operation(Shell& shell, std::string_view plugin, std::string_view operation,
                      const json::Value& args, const CallReply& reply) {
  if (plugin == "window") return window_plugin(shell, operation, args, reply);
  if (plugin == "webview") return webview_plugin(shell, operation, reply);
  if (plugin == "event") return event_plugin(shell, operation, args, reply);
  if (plugin == "shell" && operation == "open") {
    const std::string* path = text_arg(args, "path");
    if (!path)
      return fail(reply, "invalid args `path` for command `plugin:shell|open`: the address must be a text"),
             true;
    Status opened = open_with_system(shell, *path);
    return opened ? reply({true, "null"}) : fail(reply, opened.error()), true;
  }
  return false;
}

}  // namespace fenro
