/*
 * Connects WebKit's two policy signals to the address checks and carries out their answers. Each
 * navigation, new window or response is either used or ignored on the spot, within the signal
 * handler. Requests for new windows can arrive through both signals, and both lead to the same
 * function, which hands the address to the system or logs a refusal.
 */
#include "src/shell/navigation_policy.h"

#include <memory>

#include "model/json.h"
#include "src/platform/log.h"
#include "src/shell/navigation.h"
#include "src/shell/window_operations.h"

namespace fenro {

namespace {

std::shared_ptr<spdlog::logger> navigation_log() { return logger("shell"); }

// Gives "" instead of null when the action, its request or its address is missing, so callers can
// build a string_view from it. The empty address passes neither the navigation check nor the new
// window check, so it ends as a refusal.
const char* action_uri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

void open_outside(const AppConfiguration& configuration, const char* uri) {
  if (!new_window_goes_to_browser(uri)) {
    // The address comes from the page, so it is logged in quoted form.
    navigation_log()->warn("Refused to open a new window for {}", json::debug_quoted(uri));
    return;
  }
  if (Status opened = open_with_system(configuration, uri); !opened)
    navigation_log()->warn("{}", opened.error());
}

// Returning TRUE tells WebKit that the decision has been dealt with here; FALSE leaves a kind this
// switch does not know to WebKit's default handling.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  const auto& configuration = *static_cast<const AppConfiguration*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      const char* uri = action_uri(webkit_navigation_policy_decision_get_navigation_action(navigation));
      if (navigation_allowed(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        navigation_log()->warn("Refused a navigation to {}", json::debug_quoted(uri));
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      open_outside(configuration,
                   action_uri(webkit_navigation_policy_decision_get_navigation_action(navigation)));
      // Ignored in both cases: if the address was acceptable, it has already been handed to the
      // system.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      // A type the view cannot show is ignored rather than turned into a download.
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

// Null tells WebKit that no new view was made, so the page's request ends here.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  open_outside(*static_cast<const AppConfiguration*>(data), action_uri(action));
  return nullptr;  // nothing opens inside the shell
}

}  // namespace

void apply_navigation_policy(WebKitWebView* view, const AppConfiguration& configuration) {
  // Signal data is an untyped, non-const pointer, so the const is cast away here and put back in
  // the handlers.
  auto* data = const_cast<AppConfiguration*>(&configuration);  // only read by the handlers
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), data);
  g_signal_connect(view, "create", G_CALLBACK(on_create), data);
}

}  // namespace fenro
