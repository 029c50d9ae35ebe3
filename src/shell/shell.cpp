#include "src/shell/shell.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "src/platform/log.h"
#include "src/shell/bridge_message.h"
#include "src/shell/navigation.h"
#include "src/shell/page_scripts.h"
#include "src/shell/page_server.h"
#include "src/shell/shell_state.h"
#include "src/shell/single_instance.h"
#include "src/shell/window_identity.h"
#include "src/shell/window_state.h"

namespace fenro {

namespace {

constexpr int kResizeBorder = 6;  // pixels at the window's edges that resize it

std::shared_ptr<spdlog::logger> shell_log() { return logger("shell"); }

// ---- the page server ---------------------------------------------------------

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!uri || !is_app_address(uri)) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page origin");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  std::optional<std::optional<PageResponse>> prepared =
      shell.prepared ? shell.prepared->take(path ? path : "/") : std::nullopt;
  std::optional<PageResponse> response =
      prepared ? std::move(*prepared)
               : page_response(shell.context.assets, path ? path : "/", shell.endpoints);
  if (!response) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such file: %s", path ? path : "/");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  std::string_view requested = path ? path : "/";
  if (response->key != requested &&
      !(response->key == "/index.html" && (requested == "/" || requested.empty()))) {
    shell_log()->debug("No file {} in the page's assets; answered with {}", json::debug_quoted(requested),
                       response->key);
  }
  gsize size = response->bytes.size();
  GBytes* bytes = g_bytes_new(response->bytes.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(answer, response->content_type.c_str());
  webkit_uri_scheme_response_set_status(answer, 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", response->content_type.c_str());
  if (!response->content_security_policy.empty()) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                response->content_security_policy.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// ---- the bridge ----------------------------------------------------------------

bool plugin_registered(const Shell& shell, std::string_view plugin) {
  for (const std::string& name : shell.hooks.plugins) {
    if (name == plugin) return true;
  }
  return false;
}

// The shell's core plugins are always there; the others only when registered.
bool plugin_available(const Shell& shell, std::string_view plugin) {
  static constexpr std::string_view registrable[] = {"shell", "fs",      "http",  "store",
                                                     "os",    "process", "dialog"};
  for (std::string_view name : registrable) {
    if (name == plugin) return plugin_registered(shell, plugin);
  }
  return true;
}

void answer_now(Shell& shell, std::uint64_t reply_id, const std::string& detail) {
  auto found = shell.replies.find(reply_id);
  if (found == shell.replies.end()) return;
  PendingReply pending = found->second;
  shell.replies.erase(found);
  JSCValue* value = jsc_value_new_string(pending.context, detail.c_str());
  webkit_script_message_reply_return_value(pending.reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(pending.reply);
  g_object_unref(pending.context);
}

void handle_call(Shell& shell, std::uint64_t reply_id, const std::string& text) {
  PageCall call = parse_page_call(text);
  CallReply reply = reply_through_queue(shell, reply_id, call.id);
  if (!call.error.empty()) {
    reply({false, call.error});
    return;
  }
  CallHandlers handlers;
  handlers.shell_operation = [&shell](std::string_view plugin, std::string_view operation,
                                      const json::Value& args, const CallReply& answer) {
    if (!plugin_available(shell, plugin)) return false;
    if (plugin == "dialog") return dialog_operation(shell, operation, args, answer);
    return window_operation(shell, plugin, operation, args, answer);
  };
  handlers.plugin_operation = [&shell](std::string_view plugin, std::string_view operation,
                                       const json::Value& args) -> Result<std::string> {
    if (!plugin_available(shell, plugin)) return err(command_not_found(operation));
    return run_plugin_operation(shell.plugin_env, plugin, operation, args);
  };
  handlers.command = [&shell](std::string name, const json::Value& args, CallReply answer) {
    if (!shell.hooks.dispatch) {
      answer({false, command_not_found(name)});
      return;
    }
    shell.hooks.dispatch(std::move(name), json::to_compact(args), std::move(answer));
  };
  route_call(shell.context.permissions, CallOrigin{}, call.cmd, call.args, handlers, reply);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  std::uint64_t reply_id = shell.next_reply++;
  shell.replies[reply_id] = PendingReply{webkit_script_message_reply_ref(reply),
                                         JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
  std::string text;
  bool is_text = jsc_value_is_string(value);
  if (is_text) {
    char* chars = jsc_value_to_string(value);
    text = chars ? chars : "";
    g_free(chars);
  }
  if (shell.bench_first_paint && text == kFirstPaintMessage) {
    std::fputs("fenro-first-paint\n", stdout);
    std::fflush(stdout);
    reply_through_queue(shell, reply_id, nullptr)({true, "null"});
    return TRUE;
  }
  auto run = [&shell, reply_id, text = std::move(text), is_text] {
    if (!is_text) {
      reply_through_queue(shell, reply_id, nullptr)({false, "call refused: the call is not JSON text"});
      return;
    }
    handle_call(shell, reply_id, text);
  };
  if (shell.setup_done) {
    run();
  } else {
    shell.waiting_calls.push_back(std::move(run));
  }
  return TRUE;
}

void deliver_events(Shell& shell, const std::vector<std::string>& details) {
  if (!shell.view) return;
  std::string script = deliver_events_script(details);
  webkit_web_view_evaluate_javascript(shell.view, script.data(), static_cast<gssize>(script.size()),
                                      std::string(kBridgeWorld).c_str(), nullptr, nullptr, nullptr, nullptr);
}

void add_user_scripts(Shell& shell, WebKitUserContentManager* content) {
  const std::string app_pages = std::string(kAppOrigin) + "/*";
  const char* allow[] = {app_pages.c_str(), nullptr};
  std::string bridge = bridge_script(plugin_registered(shell, "shell"));
  WebKitUserScript* bridge_user_script = webkit_user_script_new_for_world(
      bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      std::string(kBridgeWorld).c_str(), allow, nullptr);
  webkit_user_content_manager_add_script(content, bridge_user_script);
  webkit_user_script_unref(bridge_user_script);

  if (shell.bench_first_paint) {
    std::string paint = first_paint_script();
    WebKitUserScript* paint_script = webkit_user_script_new_for_world(
        paint.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
        std::string(kBridgeWorld).c_str(), allow, nullptr);
    webkit_user_content_manager_add_script(content, paint_script);
    webkit_user_script_unref(paint_script);
  }

  std::string page = page_world_script(endpoints_script(shell.endpoints), plugin_registered(shell, "dialog"));
  WebKitUserScript* page_user_script =
      webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, page_user_script);
  webkit_user_script_unref(page_user_script);
}

// ---- navigation policy -------------------------------------------------------------

const char* action_uri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

void open_outside(Shell& shell, const char* uri) {
  if (!new_window_goes_to_browser(uri)) {
    shell_log()->warn("Refused to open a new window for {}", json::debug_quoted(uri));
    return;
  }
  if (Status opened = open_with_system(shell, uri); !opened) shell_log()->warn("{}", opened.error());
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      const char* uri = action_uri(webkit_navigation_policy_decision_get_navigation_action(navigation));
      if (navigation_allowed(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        shell_log()->warn("Refused a navigation to {}", json::debug_quoted(uri));
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      open_outside(shell, action_uri(webkit_navigation_policy_decision_get_navigation_action(navigation)));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);  // never a download
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  open_outside(*static_cast<Shell*>(data), action_uri(action));
  return nullptr;  // nothing opens inside the shell
}

// ---- the window --------------------------------------------------------------------

// The window edge under a point of the web view, when the window may be resized there.
bool edge_at(Shell& shell, double x, double y, GdkWindowEdge& edge) {
  GdkWindow* gdk_window = gtk_widget_get_window(shell.window);
  if (!gdk_window || !gtk_window_get_resizable(GTK_WINDOW(shell.window))) return false;
  if (gdk_window_get_state(gdk_window) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN))
    return false;
  int width = gtk_widget_get_allocated_width(GTK_WIDGET(shell.view));
  int height = gtk_widget_get_allocated_height(GTK_WIDGET(shell.view));
  bool left = x < kResizeBorder, right = x >= width - kResizeBorder;
  bool top = y < kResizeBorder, bottom = y >= height - kResizeBorder;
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
  auto& shell = *static_cast<Shell*>(data);
  GdkWindowEdge edge;
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY &&
      edge_at(shell, event->x, event->y, edge)) {
    gtk_window_begin_resize_drag(GTK_WINDOW(shell.window), edge, static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                                 event->time);
    return TRUE;
  }
  if (shell.held_press) gdk_event_free(shell.held_press);
  shell.held_press = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
  return FALSE;  // the page gets the press too
}

gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.held_press) {
    gdk_event_free(shell.held_press);
    shell.held_press = nullptr;
  }
  return FALSE;
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  constexpr guint mods = GDK_CONTROL_MASK | GDK_SHIFT_MASK;
  if ((event->state & mods) == mods && (event->keyval == GDK_KEY_I || event->keyval == GDK_KEY_i)) {
    toggle_developer_tools(shell);
    return TRUE;
  }
  return FALSE;
}

void on_inspector_closed(WebKitWebInspector*, gpointer data) {
  static_cast<Shell*>(data)->inspector_open = false;
}

void on_view_close(WebKitWebView*, gpointer data) { close_main_window(*static_cast<Shell*>(data)); }

gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  shell_log()->warn("The page's web process ended ({}); reloading the page",
                    reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory");
  webkit_web_view_load_uri(view, std::string(kStartAddress).c_str());
  return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  shell.window = nullptr;
  shell.view = nullptr;
  if (shell.running) gtk_main_quit();
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.view_handed_to_automation || !shell.view) return nullptr;  // one window only
  shell.view_handed_to_automation = true;
  return shell.view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell.context.configuration.product_name.c_str());
  const SemVer& version = shell.context.package.version;
  webkit_application_info_set_version(info, static_cast<guint64>(version.major),
                                      static_cast<guint64>(version.minor),
                                      static_cast<guint64>(version.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), &shell);
}

std::string app_folder(const char* base, const std::string& identifier) {
  return (std::filesystem::path(base) / identifier / "webview").string();
}

WebKitWebContext* make_web_context(Shell& shell) {
  const std::string& identifier = shell.context.configuration.identifier;
  // The page's storage (local storage among it) lives in the program's own folders, so
  // what the page stores survives a restart.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", app_folder(g_get_user_data_dir(), identifier).c_str(), "base-cache-directory",
      app_folder(g_get_user_cache_dir(), identifier).c_str(), nullptr);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(web_context, std::string(kAppScheme).c_str(), serve_request, &shell,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAppScheme).c_str());
  if (shell.options.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), &shell);
  }
  return web_context;
}

void set_icon(Shell& shell) {
  const RgbaIcon& icon = shell.context.default_window_icon;
  if (icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4 || icon.width <= 0) return;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  gtk_window_set_icon(GTK_WINDOW(shell.window), pixbuf);
  g_object_unref(pixbuf);
  g_bytes_unref(bytes);
}

void create_main_window(Shell& shell, const WindowSettings& settings) {
  if (!shell.prepared)
    shell.prepared = std::make_unique<PreparedPages>(shell.context.assets, shell.endpoints);
  shell.web_context = make_web_context(shell);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, std::string(kMessageHandler).c_str(), std::string(kBridgeWorld).c_str());
  std::string signal = "script-message-with-reply-received::" + std::string(kMessageHandler);
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), &shell);
  add_user_scripts(shell, content);

  WebKitSettings* web_settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(web_settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(web_settings, FALSE);

  shell.view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context, "user-content-manager", content, "settings",
      web_settings, "is-controlled-by-automation", shell.options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  g_object_unref(web_settings);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  shell.window = window;
  gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), settings.width, settings.height);
  if (settings.min_width || settings.min_height) {
    GdkGeometry hints{};
    hints.min_width = settings.min_width.value_or(0);
    hints.min_height = settings.min_height.value_or(0);
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (settings.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(GTK_WINDOW(window), settings.decorations ? TRUE : FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window), settings.resizable ? TRUE : FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(window), settings.always_on_top ? TRUE : FALSE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), settings.skip_taskbar ? TRUE : FALSE);
  set_icon(shell);

  // Transparent only where a compositor can show what lies behind the window.
  GdkScreen* screen = gtk_widget_get_screen(window);
  GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
  if (settings.transparent && rgba && gdk_screen_is_composited(screen)) {
    gtk_widget_set_visual(window, rgba);
    gtk_widget_set_app_paintable(window, TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(shell.view, &clear);
  } else {
    GdkRGBA page_background{14 / 255.0, 14 / 255.0, 14 / 255.0, 1};  // the page's own --bg
    webkit_web_view_set_background_color(shell.view, &page_background);
  }

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(shell.view));
  gtk_widget_add_events(GTK_WIDGET(shell.view), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(shell.view, "button-press-event", G_CALLBACK(on_button_press), &shell);
  g_signal_connect(shell.view, "button-release-event", G_CALLBACK(on_button_release), &shell);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), &shell);
  g_signal_connect(shell.view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(shell.view, "create", G_CALLBACK(on_create), &shell);
  g_signal_connect(shell.view, "close", G_CALLBACK(on_view_close), &shell);
  g_signal_connect(shell.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &shell);
  g_signal_connect(webkit_web_view_get_inspector(shell.view), "closed", G_CALLBACK(on_inspector_closed),
                   &shell);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &shell);
  watch_window_state(shell);

  webkit_web_view_load_uri(shell.view, std::string(kStartAddress).c_str());
  if (settings.maximized) gtk_window_maximize(GTK_WINDOW(window));
  if (settings.visible) gtk_widget_show_all(window);
}

std::vector<std::string> scope_paths(const std::vector<json::Value>& entries) {
  std::vector<std::string> paths;
  for (const json::Value& entry : entries) {
    const json::Value* path = entry.find("path");
    if (path && path->is_string()) paths.push_back(path->as_string());
  }
  return paths;
}

}  // namespace

Status EventChannel::emit(std::string_view event, std::string_view payload_json) {
  return queue.post(PageMessage{event_detail(event, next_id++, payload_json), {}});
}

CallReply reply_through_queue(Shell& shell, std::uint64_t reply_id, json::Value call_id) {
  std::weak_ptr<EventChannel> channel = shell.events;
  Shell* target = &shell;
  return [channel, target, reply_id, call_id = std::move(call_id)](CommandAnswer answer) {
    std::string detail =
        answer.ok ? reply_ok_detail(call_id, answer.text) : reply_error_detail(call_id, answer.text);
    if (auto live = channel.lock()) {
      // Dropped when the window has closed; the shell then answers nothing more.
      (void)live->queue.post(PageMessage{
          {}, [target, reply_id, detail = std::move(detail)] { answer_now(*target, reply_id, detail); }});
    }
  };
}

void toggle_developer_tools(Shell& shell) {
  if (!shell.view) return;
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(shell.view);
  if (shell.inspector_open) {
    webkit_web_inspector_close(inspector);
    shell.inspector_open = false;
  } else {
    webkit_web_inspector_show(inspector);
    shell.inspector_open = true;
  }
}

void close_main_window(Shell& shell) {
  if (shell.window) gtk_window_close(GTK_WINDOW(shell.window));
}

Result<ShellOutcome> run_shell(AppContext context, ShellHooks hooks, ShellOptions options) {
  if (!gtk_init_check(nullptr, nullptr)) {
    return err(
        "error while running the application: cannot open the display: GTK could not be initialised "
        "(is DISPLAY or WAYLAND_DISPLAY set?)");
  }
  set_program_identity(context.configuration);
  auto shell = std::make_unique<Shell>();
  shell->context = std::move(context);
  shell->hooks = std::move(hooks);
  shell->options = options;
  shell->endpoints = load_endpoints();
  shell->plugin_env.app_data_dir = default_app_data_dir();
  // One source for the file-system scope: the permission table's global "fs" entries.
  if (auto fs = shell->context.permissions.global_scopes.find("fs");
      fs != shell->context.permissions.global_scopes.end()) {
    shell->plugin_env.fs_allow = scope_paths(fs->second.allow);
    shell->plugin_env.fs_deny = scope_paths(fs->second.deny);
  }
  Shell* raw = shell.get();
  shell->plugin_env.exit = [raw](int code) {
    raw->outcome.exit_code = code;
    close_main_window(*raw);
  };
  shell->plugin_env.restart = [raw] {
    raw->outcome.restart = true;
    close_main_window(*raw);
  };
  shell->events = std::make_shared<EventChannel>(
      [raw](const std::vector<std::string>& details) { deliver_events(*raw, details); });
  if (const char* bench = std::getenv(kFirstPaintVariable); bench && std::string_view(bench) == "1") {
    shell->bench_first_paint = true;
  }
  if (options.automation) {
    if (const char* answers = std::getenv(kDialogAnswersVariable); answers && *answers) {
      shell->scripted_dialogs = std::make_unique<DialogAnswers>(answers);
    }
  }

  // Only the launcher that holds the data folder gets here; a later start on it asks this one for
  // its window instead of opening a second (src/shell/single_instance.h).  Given up as soon as the
  // window has closed.
  auto instance = std::make_unique<RunningInstance>(shell->context.configuration.identifier,
                                                    [raw] { present_window(raw->window); });

  std::vector<WindowSettings> windows = shell->context.configuration.windows;
  for (const WindowSettings& settings : windows) {
    if (settings.create) create_main_window(*shell, settings);
  }

  std::weak_ptr<EventChannel> channel = shell->events;
  EventSink sink = [channel](std::string_view event, std::string_view payload) -> Status {
    auto live = channel.lock();
    if (!live) return err("the window is closed");
    return live->emit(event, payload);
  };
  shell->plugin_env.events = sink;  // file watchers report through the same channel
  if (shell->hooks.setup) {
    if (Status setup = shell->hooks.setup(sink); !setup) {
      if (shell->window) gtk_widget_destroy(shell->window);
      return err("Failed to setup app: " + setup.error());
    }
  }
  shell->setup_done = true;
  for (auto& call : std::exchange(shell->waiting_calls, {})) call();

  if (shell->window) {
    shell->running = true;
    gtk_main();
    shell->running = false;
  }

  instance.reset();
  // Nothing reaches the page any more; late answers and events are dropped (and told so).
  shell->events->queue.close();
  for (auto& [id, pending] : shell->replies) {
    webkit_script_message_reply_unref(pending.reply);
    g_object_unref(pending.context);
  }
  shell->replies.clear();
  if (shell->held_press) gdk_event_free(shell->held_press);
  if (shell->window) gtk_widget_destroy(shell->window);
  if (shell->web_context) g_object_unref(shell->web_context);
  return shell->outcome;
}

}  // namespace fenro
