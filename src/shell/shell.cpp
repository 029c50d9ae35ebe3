// The shell's life cycle: the web context, the window and its web view, the setup hook, the
// event loop, and the order in which everything is let go.  The parts below it (page scheme,
// bridge, navigation policy, window frame, operations) never call back up.
#include "src/shell/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

#include "src/platform/log.h"
#include "src/shell/bridge.h"
#include "src/shell/dialog_answers.h"
#include "src/shell/event_channel.h"
#include "src/shell/main_window.h"
#include "src/shell/navigation.h"
#include "src/shell/navigation_policy.h"
#include "src/shell/operation_table.h"
#include "src/shell/page_scheme.h"
#include "src/shell/page_scripts.h"
#include "src/shell/plugins.h"
#include "src/shell/scoped_gobject.h"
#include "src/shell/single_instance.h"
#include "src/shell/window_frame.h"
#include "src/shell/window_identity.h"
#include "src/shell/window_operations.h"
#include "src/shell/window_state.h"

namespace fenro {

namespace {

// Everything one run of the shell owns. Members are initialised in declaration order, so main and
// events must stand before window_env, and operations before bridge. The events callback names
// bridge, which is made later; that works because it captures this and reads bridge only when
// events are delivered. Signal handlers and callbacks keep the object's address, so it must not
// move.
struct Shell {
  explicit Shell(AppContext app_context, ShellHooks shell_hooks, ShellOptions shell_options)
      : context(std::move(app_context)),
        hooks(std::move(shell_hooks)),
        options(shell_options),
        endpoints(load_endpoints()),
        events(std::make_shared<EventChannel>(
            [this](const std::vector<std::string>& details) { deliver_events(bridge, details); })),
        window_env(main, events, context.configuration),
        bridge(context.permissions, operations, main),
        page_source(context.assets, endpoints) {}

  AppContext context;
  ShellHooks hooks;
  ShellOptions options;
  Endpoints endpoints;
  PluginEnv plugin_env;

  MainWindow main;
  ScopedGObject<WebKitWebContext> web_context;
  // Set at the first hand-over and not cleared again, so a second request for a view gets null.
  bool view_handed_to_automation = false;

  std::shared_ptr<EventChannel> events;
  WindowEnv window_env;
  WindowStateWatch window_watch;
  OperationTable operations;
  Bridge bridge;
  PageSource page_source;

  ShellOutcome outcome;
  // True only while gtk_main runs; on_destroy reads it to decide whether there is a loop to quit.
  bool running = false;
};

bool registered(const Shell& shell, std::string_view plugin) {
  for (const std::string& name : shell.hooks.plugins) {
    if (name == plugin) return true;
  }
  return false;
}

gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  logger("shell")->warn("The page's web process ended ({}); reloading the page",
                        reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory");
  // Loads the start address and not the one last shown, so the page begins again from its entry
  // point.
  webkit_web_view_load_uri(view, std::string(kStartAddress).c_str());
  return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  // GTK frees the widgets after this signal, so the pointers are cleared here; run_shell and the
  // automation handler test them for null before use. The handler also runs when run_shell
  // destroys the window itself, outside the event loop, and then there is nothing to quit.
  shell.main.window = nullptr;
  shell.main.view = nullptr;
  if (shell.running) gtk_main_quit();
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.view_handed_to_automation || !shell.main.view) return nullptr;  // one window only
  shell.view_handed_to_automation = true;
  return shell.main.view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  // The session takes its own reference to the info, so this one can be dropped when the handler
  // returns.
  GUnique<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), shell.context.configuration.product_name.c_str());
  const SemVer& version = shell.context.package.version;
  webkit_application_info_set_version(info.get(), static_cast<guint64>(version.major),
                                      static_cast<guint64>(version.minor),
                                      static_cast<guint64>(version.patch));
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), &shell);
}

// For example, base "/home/u/.cache" and identifier "org.demo" give
// "/home/u/.cache/org.demo/webview".
std::string app_folder(const char* base, const std::string& identifier) {
  return (std::filesystem::path(base) / identifier / "webview").string();
}

// The context keeps its own reference to the data manager, so the local holder may let go on
// return. The scheme handler refers to shell.page_source, which therefore has to outlive the
// context.
ScopedGObject<WebKitWebContext> make_web_context(Shell& shell) {
  const std::string& identifier = shell.context.configuration.identifier;
  // The page's storage (local storage among it) lives in the program's own folders, so
  // what the page stores survives a restart.
  ScopedGObject<WebKitWebsiteDataManager> data = TakeGObject(webkit_website_data_manager_new(
      "base-data-directory", app_folder(g_get_user_data_dir(), identifier).c_str(), "base-cache-directory",
      app_folder(g_get_user_cache_dir(), identifier).c_str(), nullptr));
  ScopedGObject<WebKitWebContext> web_context =
      TakeGObject(webkit_web_context_new_with_website_data_manager(data.get()));
  register_page_scheme(web_context.get(), shell.page_source);
  if (shell.options.automation) {
    webkit_web_context_set_automation_allowed(web_context.get(), TRUE);
    // Connected before a view exists, so a session that starts early is still given its
    // application info and its create-web-view handler.
    g_signal_connect(web_context.get(), "automation-started", G_CALLBACK(on_automation_started), &shell);
  }
  return web_context;
}

// The order matters: the view takes its context, content manager and settings as construction
// properties, so these are complete first, with the bridge already installed when the first page
// loads. The signal handlers are connected before that load begins. The local holders drop their
// references at the end, while the view keeps its own.
void create_main_window(Shell& shell, const WindowSettings& settings) {
  shell.web_context = make_web_context(shell);

  ScopedGObject<WebKitUserContentManager> content = TakeGObject(webkit_user_content_manager_new());
  install_bridge(content.get(), shell.bridge, shell.endpoints, registered(shell, "shell"),
                 registered(shell, "dialog"));

  ScopedGObject<WebKitSettings> web_settings = TakeGObject(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(web_settings.get(), TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(web_settings.get(), FALSE);

  // Floating when made: the window takes it over when the view is added to it.
  shell.main.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context.get(),
                                                 "user-content-manager", content.get(), "settings",
                                                 web_settings.get(), "is-controlled-by-automation",
                                                 shell.options.automation ? TRUE : FALSE, nullptr));
  create_window_frame(shell.main, settings, shell.context.default_window_icon);
  apply_navigation_policy(shell.main.view, shell.context.configuration);
  g_signal_connect(shell.main.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect(shell.main.window, "destroy", G_CALLBACK(on_destroy), &shell);
  watch_window_state(shell.main.window, shell.window_watch);

  webkit_web_view_load_uri(shell.main.view, std::string(kStartAddress).c_str());
  // GTK remembers this request for a window that is not shown yet, so it can open maximised
  // instead of growing after it appears.
  if (settings.maximized) gtk_window_maximize(GTK_WINDOW(shell.main.window));
  if (settings.visible) gtk_widget_show_all(shell.main.window);
}

// Entries without a string "path" are skipped without an error: {"path": "/a"}, {"path": 3} and {}
// together give just "/a".
std::vector<std::string> scope_paths(const std::vector<json::Value>& entries) {
  std::vector<std::string> paths;
  for (const json::Value& entry : entries) {
    const json::Value* path = entry.find("path");
    if (path && path->is_string()) paths.push_back(path->as_string());
  }
  return paths;
}

// The plugins' environment and the operation table of the plugins the program registered.
void prepare_operations(Shell& shell) {
  PluginEnv& env = shell.plugin_env;
  env.identifier = shell.context.configuration.identifier;
  env.version = shell.context.configuration.version;
  env.app_data_dir = default_app_data_dir(env.identifier);
  // One source for the file-system scope: the permission table's global "fs" entries.
  if (auto fs = shell.context.permissions.global_scopes.find("fs");
      fs != shell.context.permissions.global_scopes.end()) {
    env.fs_allow = scope_paths(fs->second.allow);
    env.fs_deny = scope_paths(fs->second.deny);
  }
  // The outcome is written before the window is asked to close, since closing ends the event loop
  // and run_shell then returns that outcome. The same holds for restart below.
  env.exit = [&shell](int code) {
    shell.outcome.exit_code = code;
    close_main_window(shell.main);
  };
  env.restart = [&shell] {
    shell.outcome.restart = true;
    close_main_window(shell.main);
  };
  add_plugin_operations(shell.operations, env);
  add_window_operations(shell.operations, shell.window_env);
  add_dialog_operations(shell.operations, shell.window_env);
  // Comes last so that it sees the operations of all three calls above.
  keep_registered_plugins(shell.operations, shell.hooks.plugins);
}

}  // namespace

Result<ShellOutcome> run_shell(AppContext context, ShellHooks hooks, ShellOptions options) {
  // gtk_init_check reports a missing display by returning false, where gtk_init would end the
  // process, so the caller gets an error it can print.
  if (!gtk_init_check(nullptr, nullptr)) {
    return err(
        "error while running the application: cannot open the display: GTK could not be initialised "
        "(is DISPLAY or WAYLAND_DISPLAY set?)");
  }
  // Must read the configuration before the next line moves the context away; from there on it is
  // reached through shell->context.
  set_program_identity(context.configuration);
  // Kept on the heap so that its address stays the same for the callbacks that hold it.
  auto shell = std::make_unique<Shell>(std::move(context), std::move(hooks), options);
  prepare_operations(*shell);
  shell->window_watch.events = shell->events;
  shell->window_env.automation = options.automation;
  shell->bridge.events = shell->events;
  shell->bridge.command = shell->hooks.dispatch;
  // Only the exact value "1" turns this on; "true" or an empty value does not.
  if (const char* bench = std::getenv(kFirstPaintVariable); bench && std::string_view(bench) == "1") {
    shell->bridge.bench_first_paint = true;
  }
  if (options.automation) {
    // Read in automation mode only, and an empty variable counts as unset.
    if (const char* answers = std::getenv(kDialogAnswersVariable); answers && *answers) {
      shell->window_env.scripted_dialogs = std::make_unique<DialogAnswers>(answers);
    }
  }

  // Only the launcher that holds the data folder gets here; a later start on it asks this one for
  // its window instead of opening a second (src/shell/single_instance.h).  Given up as soon as the
  // window has closed.
  Shell* raw = shell.get();
  // Declared after shell, so on the early return below it is destroyed first and its callback
  // cannot run with a dangling raw pointer.
  auto instance = std::make_unique<RunningInstance>(shell->context.configuration.identifier,
                                                    [raw] { present_window(raw->main.window); });

  std::vector<WindowSettings> windows = shell->context.configuration.windows;
  for (const WindowSettings& settings : windows) {
    if (settings.create) create_main_window(*shell, settings);
  }

  std::weak_ptr<EventChannel> channel = shell->events;
  // The sink holds the channel weakly, so a back-end thread may keep it for as long as it likes
  // without keeping the channel alive. Once the channel is gone the lock fails and the caller gets
  // an error; while an event is being sent, live keeps the channel in place.
  EventSink sink = [channel](std::string_view event, std::string_view payload) -> Status {
    auto live = channel.lock();
    if (!live) return err("the window is closed");
    return live->emit(event, payload);
  };
  shell->plugin_env.events = sink;  // file watchers report through the same channel
  if (shell->hooks.setup) {
    if (Status setup = shell->hooks.setup(sink); !setup) {
      // Runs on_destroy, which clears the window pointers; running is still false, so no loop is
      // asked to quit.
      if (shell->main.window) gtk_widget_destroy(shell->main.window);
      // The context's scheme handler points at the page source: let the context go first.
      shell->web_context.reset();
      return err("Failed to setup app: " + setup.error());
    }
  }
  // The failure path above returns before this, so a back end whose setup failed is not handed the
  // page's calls.
  open_bridge(shell->bridge);

  // With no window, because none was configured to be created or it was closed during setup,
  // nothing would ever quit the loop, so it is skipped and the outcome is returned as it stands.
  if (shell->main.window) {
    // Must be set before gtk_main, or closing the window would leave the loop running.
    shell->running = true;
    gtk_main();
    shell->running = false;
  }

  // Goes first, so that a later start can no longer ask for a window that is being taken down.
  instance.reset();
  // Nothing reaches the page any more; late answers and events are dropped (and told so).
  shell->events->queue.close();
  shell->bridge.replies.clear();
  shell->main.held_press.reset();
  // After an ordinary close on_destroy has already set this to null; the check keeps the window
  // from being destroyed twice.
  if (shell->main.window) gtk_widget_destroy(shell->main.window);
  // Left to the destructor, the members would go in reverse order, and page_source, declared last,
  // would vanish before the context whose scheme handler uses it.
  shell->web_context.reset();
  return shell->outcome;
}

}  // namespace fenro
