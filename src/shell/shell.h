#pragma once
// The desktop shell: one GTK 3 window holding a WebKitGTK web view that shows the embedded
// page at app://localhost/, carries the page's calls to the plugins' operations and to the
// application's command handler, and delivers the back end's events to the page.
//
// run_shell creates the main window, calls the setup hook once (page calls are answered only
// after it has returned), then runs the GTK event loop on the calling thread until the window
// closes or the process plugin asks to exit or restart.

#include <functional>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "model/command_answer.h"
#include "model/event_sink.h"
#include "model/json.h"
#include "model/result.h"

namespace fenro {

struct ShellHooks {
  // Plugin names, registered in this order (their page scripts are installed in this order).
  std::vector<std::string> plugins;
  // Runs once on the main thread after the window has been created; `events` delivers to the
  // page from any thread and reports a failed delivery ("the window is closed").
  std::function<Status(EventSink events)> setup;
  // The application's command handler: every page call without the "plugin:" prefix, with its
  // argument object as the page sent it.  Must answer exactly once, from any thread
  // ("Command {} not found" for unknown names).
  std::function<void(std::string name, json::Value args, AnswerFn answer)> dispatch;
};

struct ShellOptions {
  // The web view is created for WebKitWebDriver (--automation): automation allowed on the web
  // context and the view controlled by automation.  Only then are test seams read, e.g.
  // FENRO_DIALOG_ANSWERS (scripted dialog answers, see dialog_operations.h).
  bool automation = false;
};

struct ShellOutcome {
  int exit_code = 0;
  bool restart = false;  // the process plugin asked for a restart
};

// Errors (the program stops with them and exit status 101):
//   "cannot open the display: GTK could not be initialised (is DISPLAY or WAYLAND_DISPLAY set?)"
//   "Failed to setup app: {}"  (the setup hook's error)
Result<ShellOutcome> run_shell(AppContext context, ShellHooks hooks, ShellOptions options);

}  // namespace fenro
