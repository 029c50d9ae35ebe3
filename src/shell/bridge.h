#pragma once
// The bridge between the page and the shell: the script message handler that takes the page's
// calls, routes each (call_router.h) and answers it through the page queue, the user scripts
// that give the page its side of the bridge, and the delivery of queued events to the page.
// Main thread only, except what reply_through_queue returns (any thread).

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/permissions.h"
#include "model/json.h"
#include "src/platform/endpoints.h"
#include "src/shell/call_router.h"
#include "src/shell/event_channel.h"
#include "src/shell/main_window.h"
#include "src/shell/operation_table.h"
#include "src/shell/scoped_gobject.h"

namespace fenro {

// One call the page waits for: WebKit's reply object and the script context it answers in.
// (The reply is let go before its context.)
struct PendingReply {
  ScopedGObject<JSCContext> context;
  GUnique<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply;
};

struct Bridge {
  Bridge(const PermissionTable& permissions, const OperationTable& operations, MainWindow& main)
      : permissions(permissions), operations(operations), main(main) {}
  const PermissionTable& permissions;
  const OperationTable& operations;
  MainWindow& main;                      // where events are delivered
  CommandHandlerFn command;              // the application's commands
  std::shared_ptr<EventChannel> events;  // carries the answers too
  bool bench_first_paint = false;        // FENRO_BENCH_FIRST_PAINT=1

  std::map<std::uint64_t, PendingReply> replies;
  std::uint64_t next_reply = 1;
  // Page calls that arrive before open_bridge wait here.
  bool open = false;
  std::vector<std::function<void()>> waiting_calls;
};

// Registers the message handler for the page's calls and adds the page's scripts: the bridge
// (with the links' opening when `open_links`), the first-paint notice when benchmarking, and the
// page world's script with the endpoints (and native dialogs when `native_dialogs`).
void install_bridge(WebKitUserContentManager* content, Bridge& bridge, const Endpoints& endpoints,
                    bool open_links, bool native_dialogs);

// Answers the calls that waited, and every later call as it comes.
void open_bridge(Bridge& bridge);

// Hands a run of event texts to the page (main thread; nothing while there is no web view).
void deliver_events(Bridge& bridge, const std::vector<std::string>& details);

// Answers one call through the page queue (any thread); dropped once the queue has closed.
CallReply reply_through_queue(Bridge& bridge, std::uint64_t reply_id, json::Value call_id);

}  // namespace fenro
