#pragma once
// The running shell's state, shared by its parts (window, bridge, operations).  Main thread
// only, except `events` (any thread).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "src/platform/endpoints.h"
#include "src/shell/call_router.h"
#include "src/shell/dialog_answers.h"
#include "src/shell/page_queue.h"
#include "src/shell/plugins.h"
#include "src/shell/prepared_pages.h"
#include "src/shell/shell.h"
#include "src/shell/window_state.h"

namespace fenro {

// The page's event channel: numbered events into the page queue.  Outlives the window: the
// back end may still emit after it has closed (and is told so).
struct EventChannel {
  explicit EventChannel(PageQueue::DeliverEvents deliver) : queue(std::move(deliver)) {}
  PageQueue queue;
  std::atomic<std::uint64_t> next_id{1};
  Status emit(std::string_view event, std::string_view payload_json);
};

// Automation mode only: the page emitting kEventBurstSeam with a count n makes a worker thread
// send n events kEventBurstEvent (payloads 1..n) through the back end's event channel.
inline constexpr std::string_view kEventBurstSeam = "fenro-test:burst";
inline constexpr std::string_view kEventBurstEvent = "fenro-test:burst-event";

struct PendingReply {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
};

struct Shell {
  AppContext context;
  ShellHooks hooks;
  ShellOptions options;
  Endpoints endpoints;
  PluginEnv plugin_env;

  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* web_context = nullptr;
  bool view_handed_to_automation = false;
  bool inspector_open = false;

  // The start page's first responses, made while the web process starts.
  std::unique_ptr<PreparedPages> prepared;

  std::shared_ptr<EventChannel> events;
  std::map<std::uint64_t, PendingReply> replies;
  std::uint64_t next_reply = 1;

  // Page calls that arrive before the setup hook has returned wait here.
  bool setup_done = false;
  std::vector<std::function<void()>> waiting_calls;

  // The last button press on the web view while its button is down (for start_dragging).
  GdkEvent* held_press = nullptr;

  // Event listeners registered through "plugin:event|listen" (id -> event name).
  std::map<std::uint64_t, std::string> listeners;
  std::uint64_t next_listener = 1;

  // What the page was last told of the window's focus and visibility (window_state.h).
  std::optional<WindowAttention> told_attention;

  std::unique_ptr<DialogAnswers> scripted_dialogs;
  bool bench_first_paint = false;  // FENRO_BENCH_FIRST_PAINT=1  // automation mode with FENRO_DIALOG_ANSWERS
  ShellOutcome outcome;
  bool running = false;
};

// Answers one call through the page queue (any thread).
CallReply reply_through_queue(Shell& shell, std::uint64_t reply_id, json::Value call_id);

// The window's own operations ("window", "webview", "event", "shell" plugins).  Returns false
// for an operation it does not have.
bool window_operation(Shell& shell, std::string_view plugin, std::string_view operation,
                      const json::Value& args, const CallReply& reply);

// "dialog" plugin operations; false for an operation it does not have.
bool dialog_operation(Shell& shell, std::string_view operation, const json::Value& args,
                      const CallReply& reply);

// Opens the address with the system's default handler when the shell plugin may open it:
//   "opening addresses is not allowed by the configuration"
//   "address not allowed to open: {}" (it does not match the open pattern)
//   "failed to open {}: {}" (the system's error)
Status open_with_system(const Shell& shell, std::string_view address);

// Shows or hides the web view's developer tools.
void toggle_developer_tools(Shell& shell);

// Asks the window to close (the event loop then ends).
void close_main_window(Shell& shell);

}  // namespace fenro
