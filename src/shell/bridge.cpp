/*
 * Carries calls from the page to the application's commands and sends answers and events back. A
 * script message is filed in bridge.replies under a fresh number, then run at once or kept until
 * open_bridge. The answer is posted to the event channel's queue under that number, and answer_now
 * uses it to find and complete WebKit's reply. WebKit objects are touched only on the main thread;
 * what crosses threads is the number and plain text.
 */
#include "src/shell/bridge.h"

#include <cstdio>
#include <utility>

#include "src/shell/bridge_message.h"
#include "src/shell/navigation.h"
#include "src/shell/page_scripts.h"
#include "src/shell/page_server.h"

namespace fenro {

namespace {

// The entry is taken out of the map before replying, so a number is answered once at most; a
// second answer for it finds nothing and returns.
void answer_now(Bridge& bridge, std::uint64_t reply_id, const std::string& detail) {
  auto found = bridge.replies.find(reply_id);
  if (found == bridge.replies.end()) return;
  PendingReply pending = std::move(found->second);
  bridge.replies.erase(found);
  ScopedGObject<JSCValue> value = TakeGObject(jsc_value_new_string(pending.context.get(), detail.c_str()));
  webkit_script_message_reply_return_value(pending.reply.get(), value.get());
}

// The reply function is made first so that a call that failed to parse is answered the same way as
// a routed one, with the id the parser gave.
void handle_call(Bridge& bridge, std::uint64_t reply_id, const std::string& text) {
  PageCall call = parse_page_call(text);
  CallReply reply = reply_through_queue(bridge, reply_id, call.id);
  if (!call.error.empty()) {
    reply({false, call.error});
    return;
  }
  route_call(bridge.permissions, CallOrigin{}, call.cmd, std::move(call.args), bridge.operations,
             bridge.command, reply);
}

// Runs for each message on the bridge's handler. Returning TRUE tells WebKit that the reply will
// be handled here, even though it is usually sent after this function has returned.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto& bridge = *static_cast<Bridge*>(data);
  std::uint64_t reply_id = bridge.next_reply++;
  PendingReply pending{WrapGObject(jsc_value_get_context(value)), {}};
  // Takes a reference of its own, because the answer comes later than the signal that lent the
  // reply.
  pending.reply.reset(webkit_script_message_reply_ref(reply));
  bridge.replies.emplace(reply_id, std::move(pending));
  std::string text;
  // Remembered apart from the text, so that a value of another type is refused and not confused
  // with an empty string.
  bool is_text = jsc_value_is_string(value);
  if (is_text) {
    GUnique<char, g_free> chars(jsc_value_to_string(value));
    text = chars ? chars.get() : "";
  }
  // Handled ahead of the open check, so the notice is printed at once even while ordinary calls
  // are still waiting.
  if (bridge.bench_first_paint && text == kFirstPaintMessage) {
    std::fputs("fenro-first-paint\n", stdout);
    std::fflush(stdout);
    reply_through_queue(bridge, reply_id, nullptr)({true, "null"});
    return TRUE;
  }
  // Owns its text and number, since it may run long after the signal; the bridge is held by
  // reference and must outlive it.
  auto run = [&bridge, reply_id, text = std::move(text), is_text] {
    if (!is_text) {
      reply_through_queue(bridge, reply_id, nullptr)({false, "call refused: the call is not JSON text"});
      return;
    }
    handle_call(bridge, reply_id, text);
  };
  if (bridge.open) {
    run();
  } else {
    bridge.waiting_calls.push_back(std::move(run));
  }
  return TRUE;
}

using ScopedUserScript = GUnique<WebKitUserScript, webkit_user_script_unref>;

void add_script(WebKitUserContentManager* content, ScopedUserScript script) {
  webkit_user_content_manager_add_script(content, script.get());
}

}  // namespace

// The signal keeps a bare pointer to the bridge, so the bridge must outlive the content manager's
// signals. bench_first_paint and the handler's name are read here, so the flag must be set
// beforehand.
void install_bridge(WebKitUserContentManager* content, Bridge& bridge, const Endpoints& endpoints,
                    bool open_links, bool native_dialogs) {
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, std::string(kMessageHandler).c_str(), std::string(kBridgeWorld).c_str());
  std::string signal = "script-message-with-reply-received::" + std::string(kMessageHandler);
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), &bridge);

  // Limits the scripts to the top frame's pages under the app's own origin; the list must end in a
  // null pointer.
  const std::string app_pages = std::string(kAppOrigin) + "/*";
  const char* allow[] = {app_pages.c_str(), nullptr};
  const std::string world(kBridgeWorld);
  std::string bridge_text = bridge_script(open_links);
  add_script(content, ScopedUserScript(webkit_user_script_new_for_world(
                          bridge_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), allow, nullptr)));
  if (bridge.bench_first_paint) {
    std::string paint = first_paint_script();
    add_script(content, ScopedUserScript(webkit_user_script_new_for_world(
                            paint.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, world.c_str(), allow, nullptr)));
  }
  std::string page = page_world_script(endpoints_script(endpoints), native_dialogs);
  // Created without a world name, so it runs in the page's own world, while the message handler is
  // registered for kBridgeWorld only.
  add_script(content, ScopedUserScript(webkit_user_script_new(
                          page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr)));
}

// The flag is set before the backlog runs, so nothing more joins the list, and the calls run in
// order of arrival from a list already detached from the bridge.
void open_bridge(Bridge& bridge) {
  bridge.open = true;
  for (auto& call : std::exchange(bridge.waiting_calls, {})) call();
}

void deliver_events(Bridge& bridge, const std::vector<std::string>& details) {
  if (!bridge.main.view) return;
  std::string script = deliver_events_script(details);
  webkit_web_view_evaluate_javascript(bridge.main.view, script.data(), static_cast<gssize>(script.size()),
                                      std::string(kBridgeWorld).c_str(), nullptr, nullptr, nullptr, nullptr);
}

// The returned function builds the answer text on the calling thread and leaves the bridge alone
// there; the pointer is used only in the posted action. The weak reference keeps a slow command
// from holding the channel alive.
CallReply reply_through_queue(Bridge& bridge, std::uint64_t reply_id, json::Value call_id) {
  std::weak_ptr<EventChannel> channel = bridge.events;
  Bridge* target = &bridge;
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

}  // namespace fenro
