// The operations that need the window: "window", "webview", "event" and "shell" (open).
#include "src/shell/window_operations.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "model/result_macros.h"
#include "src/shell/call_router.h"
#include "src/shell/navigation.h"

namespace fenro {

namespace {

json::Value number(int value) { return json::Value(value); }

json::Value size_value(int width, int height) {
  return json::Object{{"width", number(width)}, {"height", number(height)}};
}
json::Value position_value(int x, int y) { return json::Object{{"x", number(x)}, {"y", number(y)}}; }

// GTK counts in logical pixels and the page is answered in device pixels, so sizes and positions
// are multiplied by this factor: 800 wide at scale 2 is reported as 1600. Without a window it is
// 1, which leaves values as they are.
int scale_of(const MainWindow& main) { return main.window ? gtk_widget_get_scale_factor(main.window) : 1; }

// No flags are set while the window is gone or not yet realised, so a test of a single flag then
// gives false.
GdkWindowState window_state(const MainWindow& main) {
  GdkWindow* gdk_window = main.window ? gtk_widget_get_window(main.window) : nullptr;
  return gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState(0);
}

// A null monitor becomes JSON null, so callers pass on what GDK gave them without a test of their
// own. The monitor's own scale is used, not the window's: 1920 x 1080 at scale 2 is reported as
// 3840 x 2160.
json::Value monitor_value(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle geometry{}, work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  int scale = gdk_monitor_get_scale_factor(monitor);
  // GDK may know no model name; the name is then null in the answer.
  const char* model = gdk_monitor_get_model(monitor);
  return json::Object{
      {"name", model ? json::Value(model) : json::Value(nullptr)},
      {"size", size_value(geometry.width * scale, geometry.height * scale)},
      {"position", position_value(geometry.x * scale, geometry.y * scale)},
      {"workArea", json::Object{{"position", position_value(work.x * scale, work.y * scale)},
                                {"size", size_value(work.width * scale, work.height * scale)}}},
      {"scaleFactor", number(scale)}};
}

// The default display stands in once the window has gone, which lets the monitor and cursor
// operations go on answering. It can still be null, so callers test it.
GdkDisplay* display_of(const MainWindow& main) {
  return main.window ? gtk_widget_get_display(main.window) : gdk_display_get_default();
}

// The monitor is found through the GDK window, which exists only once the window is realised;
// before that the primary monitor is the answer.
GdkMonitor* current_monitor(const MainWindow& main) {
  GdkWindow* gdk_window = main.window ? gtk_widget_get_window(main.window) : nullptr;
  GdkDisplay* display = display_of(main);
  if (!display) return nullptr;
  return gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                    : gdk_display_get_primary_monitor(display);
}

// Takes a number in whichever of the three forms the JSON value holds it: 5, -5 and 5.5 all come
// out as doubles. A missing key and a value of another type, such as the text "5", both give
// nullopt.
std::optional<double> number_arg(const json::Value& args, std::string_view key) {
  const json::Value* value = args.find(key);
  if (!value) return std::nullopt;
  if (value->is_u64()) return static_cast<double>(value->as_u64());
  if (value->is_i64()) return static_cast<double>(value->as_i64());
  if (value->is_double()) return value->as_double();
  return std::nullopt;
}

// The pointer leads into args and is good only as long as they are; null stands for a missing key
// as well as for a value that is not text.
const std::string* text_arg(const json::Value& args, std::string_view key) {
  const json::Value* value = args.find(key);
  return value && value->is_string() ? &value->as_string() : nullptr;
}

// The one place where a Result becomes a reply: a value goes through answer, an error is sent as
// its text with the success flag false.
void reply_with(const CallReply& reply, Result<json::Value> result) {
  if (result) {
    answer(reply, *result);
  } else {
    reply({false, result.error()});
  }
}

// The code of an operation on the window: its answer, or its error text.
using WindowCode = std::function<Result<json::Value>(WindowEnv& env, const json::Value& args)>;

// Registers operations in layers: action and query wrap their code for on_window, which adds the
// window test and hands over to always, which puts the entry in the table. The registrar may be a
// local variable, since the stored entries refer to env and not to it; env therefore has to
// outlive the table's use of them.
class WindowRegistrar {
 public:
  WindowRegistrar(OperationTable& table, WindowEnv& env, std::string_view plugin)
      : table_(table), env_(env), plugin_(plugin) {}

  // An operation that answers also while there is no window.
  void always(std::string_view operation, WindowCode code) {
    // The capture binds to the WindowEnv itself. Capturing this instead would leave the entry
    // pointing at a registrar that is gone when add_window_plugin returns.
    table_.add(plugin_, operation,
               [&env = env_, code = std::move(code)](const PluginCall& call, const CallReply& reply) {
                 reply_with(reply, code(env, call.args));
               });
  }

  // An operation on the window itself: "the window is closed" once it has gone.
  void on_window(std::string_view operation, WindowCode code) {
    always(operation,
           [code = std::move(code)](WindowEnv& env, const json::Value& args) -> Result<json::Value> {
             // Tested at each call, not at registration, because the window can close while the
             // table lives on. The code behind it may use env.main.window without a test.
             if (!env.main.window) return err("the window is closed");
             return code(env, args);
           });
  }

  // An operation on the window that answers null.
  void action(std::string_view operation, std::function<void(WindowEnv& env, GtkWindow* window)> code) {
    on_window(operation, [code = std::move(code)](WindowEnv& env, const json::Value&) -> Result<json::Value> {
      code(env, GTK_WINDOW(env.main.window));
      return json::Value(nullptr);
    });
  }

  // An operation that answers one fact of the window.
  void query(std::string_view operation, std::function<json::Value(WindowEnv& env, GtkWindow* window)> code) {
    on_window(operation, [code = std::move(code)](WindowEnv& env, const json::Value&) -> Result<json::Value> {
      return code(env, GTK_WINDOW(env.main.window));
    });
  }

 private:
  OperationTable& table_;
  WindowEnv& env_;
  std::string_view plugin_;
};

// A window of fixed size is left as it is, and the operation still answers null. Otherwise the
// current state decides the direction.
void toggle_maximize(WindowEnv& env, GtkWindow* window) {
  if (!gtk_window_get_resizable(window)) return;
  if (window_state(env.main) & GDK_WINDOW_STATE_MAXIMIZED) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

// The window's frame (its decorations included), once it is shown.
Result<GdkRectangle> frame_of(const MainWindow& main) {
  // The caller must have made sure that main.window is set, as on_window does. A window not yet
  // realised has no GDK window, and so no frame to measure.
  GdkWindow* gdk_window = gtk_widget_get_window(main.window);
  if (!gdk_window) return err("the window is not shown");
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk_window, &frame);
  return frame;
}

bool is_dark_theme() {
  gboolean dark = FALSE;
  gchar* theme_name = nullptr;
  // g_object_get hands over a copy of the theme name, which theme frees on return.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name",
               &theme_name, nullptr);
  GUnique<gchar, g_free> theme(theme_name);
  // The preference alone is enough. Otherwise the theme's name decides, and as find heeds case
  // both spellings are tried: "Adwaita-dark" is dark, "Adwaita" is light.
  return dark || (theme && std::string(theme.get()).find("dark") != std::string::npos) ||
         (theme && std::string(theme.get()).find("Dark") != std::string::npos);
}

void add_window_plugin(OperationTable& table, WindowEnv& env) {
  WindowRegistrar add(table, env, "window");
  // Answered without the window.
  add.always("get_all_windows", [](WindowEnv&, const json::Value&) -> Result<json::Value> {
    return json::Value(json::Array{"main"});
  });
  add.always("available_monitors", [](WindowEnv& env, const json::Value&) -> Result<json::Value> {
    json::Array monitors;
    // Without a display the list is empty, not an error.
    if (GdkDisplay* display = display_of(env.main)) {
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        monitors.push_back(monitor_value(gdk_display_get_monitor(display, i)));
      }
    }
    return json::Value(std::move(monitors));
  });
  add.always("primary_monitor", [](WindowEnv& env, const json::Value&) -> Result<json::Value> {
    GdkDisplay* display = display_of(env.main);
    return monitor_value(display ? gdk_display_get_primary_monitor(display) : nullptr);
  });
  add.always("monitor_from_point", [](WindowEnv& env, const json::Value& args) -> Result<json::Value> {
    auto x = number_arg(args, "x"), y = number_arg(args, "y");
    if (!x || !y)
      return err("invalid args for command plugin:window|monitor_from_point: x and y must be numbers");
    // The page sends device pixels while GDK expects logical ones, so the point is divided before
    // it is rounded: (3001, 500) at scale 2 becomes (1500.5, 250) and then (1501, 250).
    int scale = scale_of(env.main);
    GdkDisplay* display = display_of(env.main);
    GdkMonitor* monitor =
        display ? gdk_display_get_monitor_at_point(display, static_cast<int>(std::lround(*x / scale)),
                                                   static_cast<int>(std::lround(*y / scale)))
                : nullptr;
    return monitor_value(monitor);
  });
  add.always("cursor_position", [](WindowEnv& env, const json::Value&) -> Result<json::Value> {
    GdkDisplay* display = display_of(env.main);
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    // The seat and the device can each be missing, and both cases end here as an error, since no
    // position could stand for "unknown".
    if (!pointer) return err("cursor position unavailable: no pointer device");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    int scale = scale_of(env.main);
    return position_value(x * scale, y * scale);
  });

  // Actions on the window.
  add.action("minimize", [](WindowEnv&, GtkWindow* window) { gtk_window_iconify(window); });
  add.action("toggle_maximize", toggle_maximize);
  add.action("internal_toggle_maximize", toggle_maximize);
  add.action("close", [](WindowEnv& env, GtkWindow*) { close_main_window(env.main); });
  // Registered through on_window and not action, because it can fail and an action has no way to
  // report an error.
  add.on_window("start_dragging", [](WindowEnv& env, const json::Value&) -> Result<json::Value> {
    // The press is stored by the view's button-press handler and dropped at the release, so a page
    // that asks too late gets this error.
    if (!env.main.held_press) return err("start_dragging needs a mouse button held down on the window");
    auto* press = reinterpret_cast<GdkEventButton*>(env.main.held_press.get());
    // The drag starts from the original press: its button, its root coordinates and its time, not
    // the pointer's position when the page's call arrives.
    gtk_window_begin_move_drag(GTK_WINDOW(env.main.window), static_cast<gint>(press->button),
                               static_cast<gint>(press->x_root), static_cast<gint>(press->y_root),
                               press->time);
    return json::Value(nullptr);
  });

  // Facts of the window.
  auto state_flag = [&add](std::string_view operation, GdkWindowState flag) {
    add.query(operation, [flag](WindowEnv& env, GtkWindow*) {
      return json::Value(bool(window_state(env.main) & flag));
    });
  };
  state_flag("is_maximized", GDK_WINDOW_STATE_MAXIMIZED);
  state_flag("is_minimized", GDK_WINDOW_STATE_ICONIFIED);
  state_flag("is_fullscreen", GDK_WINDOW_STATE_FULLSCREEN);
  // Like its neighbours this reads the state GDK has recorded for the window, not the value asked
  // for in the settings.
  state_flag("is_always_on_top", GDK_WINDOW_STATE_ABOVE);
  add.query("is_focused",
            [](WindowEnv&, GtkWindow* window) { return json::Value(bool(gtk_window_is_active(window))); });
  add.query("is_decorated", [](WindowEnv&, GtkWindow* window) {
    return json::Value(bool(gtk_window_get_decorated(window)));
  });
  add.query("is_resizable", [](WindowEnv&, GtkWindow* window) {
    return json::Value(bool(gtk_window_get_resizable(window)));
  });
  // The same test as is_resizable, in step with toggle_maximize, which does nothing on a window of
  // fixed size.
  add.query("is_maximizable", [](WindowEnv&, GtkWindow* window) {
    return json::Value(bool(gtk_window_get_resizable(window)));
  });
  add.query("is_minimizable", [](WindowEnv&, GtkWindow*) { return json::Value(true); });
  add.query("is_closable", [](WindowEnv&, GtkWindow* window) {
    return json::Value(bool(gtk_window_get_deletable(window)));
  });
  add.query("is_enabled", [](WindowEnv& env, GtkWindow*) {
    return json::Value(bool(gtk_widget_get_sensitive(env.main.window)));
  });
  add.query("is_visible", [](WindowEnv& env, GtkWindow*) {
    return json::Value(bool(gtk_widget_get_visible(env.main.window)));
  });
  add.query("title", [](WindowEnv&, GtkWindow* window) {
    // GTK gives null for a window without a title; the page gets an empty text.
    const char* title = gtk_window_get_title(window);
    return json::Value(title ? title : "");
  });
  add.query("scale_factor", [](WindowEnv& env, GtkWindow*) { return number(scale_of(env.main)); });
  add.query("theme", [](WindowEnv&, GtkWindow*) { return json::Value(is_dark_theme() ? "dark" : "light"); });
  add.query("inner_size", [](WindowEnv& env, GtkWindow*) {
    int scale = scale_of(env.main);
    return size_value(gtk_widget_get_allocated_width(env.main.window) * scale,
                      gtk_widget_get_allocated_height(env.main.window) * scale);
  });
  add.on_window("outer_size", [](WindowEnv& env, const json::Value&) -> Result<json::Value> {
    // Returns early with "the window is not shown" when there is no frame yet; the same holds for
    // outer_position.
    ASSIGN_OR_RETURN(GdkRectangle frame, frame_of(env.main));
    int scale = scale_of(env.main);
    return size_value(frame.width * scale, frame.height * scale);
  });
  add.on_window("outer_position", [](WindowEnv& env, const json::Value&) -> Result<json::Value> {
    ASSIGN_OR_RETURN(GdkRectangle frame, frame_of(env.main));
    int scale = scale_of(env.main);
    return position_value(frame.x * scale, frame.y * scale);
  });
  add.on_window("inner_position", [](WindowEnv& env, const json::Value&) -> Result<json::Value> {
    // Only the check matters here, the frame itself is not used: once it passes, the GDK window
    // used below is not null.
    RETURN_IF_ERROR(frame_of(env.main));
    int x = 0, y = 0;
    // The origin is the corner of the content in root coordinates, so it differs from
    // outer_position by the decorations the window manager draws at the left and top.
    gdk_window_get_origin(gtk_widget_get_window(env.main.window), &x, &y);
    int scale = scale_of(env.main);
    return position_value(x * scale, y * scale);
  });
  add.query("current_monitor",
            [](WindowEnv& env, GtkWindow*) { return monitor_value(current_monitor(env.main)); });
}

void add_webview_plugin(OperationTable& table, WindowEnv& env) {
  WindowRegistrar add(table, env, "webview");
  add.always("get_all_webviews", [](WindowEnv&, const json::Value&) -> Result<json::Value> {
    return json::Value(json::Array{json::Object{{"label", "main"}, {"windowLabel", "main"}}});
  });
  add.action("internal_toggle_devtools",
             [](WindowEnv& env, GtkWindow*) { toggle_developer_tools(env.main); });
  // The web view fills the window.
  add.query("webview_position", [](WindowEnv&, GtkWindow*) { return position_value(0, 0); });
  // Measures the view's own allocation, but takes the scale from the window that holds it.
  add.query("webview_size", [](WindowEnv& env, GtkWindow*) {
    GtkWidget* view = GTK_WIDGET(env.main.view);
    int scale = scale_of(env.main);
    return size_value(gtk_widget_get_allocated_width(view) * scale,
                      gtk_widget_get_allocated_height(view) * scale);
  });
}

// Automation-mode seam for window tests: the page emits kEventBurstSeam with a count n, and a
// worker thread sends the events kEventBurstEvent with the payloads 1..n through the same
// channel as the back end's events.
void start_event_burst(const WindowEnv& env, const json::Value* payload) {
  // Only an unsigned number counts: 3 sends "1", "2" and "3", while a missing, negative or text
  // payload sends nothing. The cap keeps one request to a million events.
  std::uint64_t count =
      payload && payload->is_u64() ? std::min<std::uint64_t>(payload->as_u64(), 1'000'000) : 0;
  // The worker takes its own copy of events and count, so it does not touch env, which belongs to
  // the calling thread. It is detached: nobody waits for it, and the page's call is answered while
  // events may still be going out.
  std::thread([events = env.events, count] {
    for (std::uint64_t i = 1; i <= count; ++i) {
      // The first event that cannot be sent ends the burst.
      if (!events->emit(kEventBurstEvent, std::to_string(i))) return;
    }
  }).detach();
}

// The event name every event operation reads.
Result<std::string> event_name(const PluginCall& call) {
  // A missing name, one that is not text and an empty one share the same error, which carries the
  // command's name so that the page can tell which call failed.
  const std::string* event = text_arg(call.args, "event");
  if (!event || event->empty()) {
    return err("invalid args `event` for command `" + call.name +
               "`: the event name must be a non-empty text");
  }
  return *event;
}

// Serves both emit and emit_to. The target is checked first, so an event for another target
// neither reaches the channel nor starts a burst, and yet is answered with null like one that was
// sent.
Result<json::Value> emit(WindowEnv& env, const PluginCall& call, bool targeted) {
  ASSIGN_OR_RETURN(std::string event, event_name(call));
  if (targeted) {
    // The one window and web view are labelled "main"; events for any other target reach nobody.
    const json::Value* target = call.args.find("target");
    // The target may be an object with a label or the bare label: {"label": "main"} and "main"
    // mean the same. With no target, or no text label in it, the event is sent as if for "main".
    const json::Value* label = target && target->is_object() ? target->find("label") : target;
    if (label && label->is_string() && label->as_string() != "main") return json::Value(nullptr);
  }
  const json::Value* payload = call.args.find("payload");
  // Outside automation mode this name is an ordinary event and goes down the usual path below.
  if (env.automation && event == kEventBurstSeam) {
    start_event_burst(env, payload);
    return json::Value(nullptr);
  }
  // The channel takes the payload as JSON text, so an absent one is sent as the literal null.
  RETURN_IF_ERROR(env.events->emit(event, payload ? json::to_compact(*payload) : "null"));
  return json::Value(nullptr);
}

void add_event_plugin(OperationTable& table, WindowEnv& env) {
  // These operations need the whole call, whose name goes into their error texts, so they bypass
  // WindowRegistrar. That also means no window test: they answer after the window has closed.
  auto add = [&](std::string_view operation,
                 std::function<Result<json::Value>(WindowEnv&, const PluginCall&)> code) {
    table.add("event", operation,
              [&env, code = std::move(code)](const PluginCall& call, const CallReply& reply) {
                reply_with(reply, code(env, call));
              });
  };
  add("listen", [](WindowEnv& env, const PluginCall& call) -> Result<json::Value> {
    ASSIGN_OR_RETURN(std::string event, event_name(call));
    // Each listen takes a fresh number, even for an event already listened to, so two listeners on
    // one event can be removed one at a time.
    std::uint64_t id = env.next_listener++;
    env.listeners[id] = event;
    return json::Value(id);
  });
  add("unlisten", [](WindowEnv& env, const PluginCall& call) -> Result<json::Value> {
    ASSIGN_OR_RETURN(std::string event, event_name(call));
    auto id = number_arg(call.args, "eventId");
    if (!id) return err("invalid args `eventId` for command `plugin:event|unlisten`: a number is needed");
    auto found = env.listeners.find(static_cast<std::uint64_t>(*id));
    // The number and the event name must both match. With 7 registered for "a", a call with 7 and
    // "b" removes nothing; it is still answered with null, as is a second unlisten of the same
    // number.
    if (found != env.listeners.end() && found->second == event) env.listeners.erase(found);
    return json::Value(nullptr);
  });
  add("emit", [](WindowEnv& env, const PluginCall& call) { return emit(env, call, false); });
  add("emit_to", [](WindowEnv& env, const PluginCall& call) { return emit(env, call, true); });
}

}  // namespace

// Two gates stand before the launch: the configuration must allow opening at all, then the address
// must match the pattern. The desktop's handler is asked only when both pass, and each refusal has
// its own text.
Status open_with_system(const AppConfiguration& configuration, std::string_view address) {
  if (!shell_open_allowed(configuration)) return err("opening addresses is not allowed by the configuration");
  if (!address_matches_open_pattern(address))
    return err("address not allowed to open: " + std::string(address));
  GError* raw_error = nullptr;
  // GLib needs a terminated string, which a string_view does not promise.
  std::string uri(address);
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw_error)) {
    // Takes over the GError, so it is freed after its message has been copied into the returned
    // text.
    GUnique<GError, g_error_free> error(raw_error);
    return err("failed to open " + uri + ": " + (error ? error->message : "unknown error"));
  }
  return {};
}

// Fills the table once for all four groups. The entries keep a reference to env, so it must stay
// alive and in place for as long as the table can be called.
void add_window_operations(OperationTable& table, WindowEnv& env) {
  add_window_plugin(table, env);
  add_webview_plugin(table, env);
  add_event_plugin(table, env);
  table.add("shell", "open", [&env](const PluginCall& call, const CallReply& reply) {
    const std::string* path = text_arg(call.args, "path");
    // A missing path and one that is not text are told apart from a refused address by this
    // message, and open_with_system is not called.
    if (!path)
      return reply(
          {false, "invalid args `path` for command `plugin:shell|open`: the address must be a text"});
    Status opened = open_with_system(env.configuration, *path);
    // Exactly one reply is sent on either branch; success carries the JSON text null, as there is
    // nothing to report.
    opened ? reply({true, "null"}) : reply({false, opened.error()});
  });
}

}  // namespace fenro
