#pragma once
// The operations that need the window: "window", "webview", "event", "shell" (open) and
// "dialog".  Each adds its handlers to the operation table; they reach the window only through
// the WindowEnv they are given, never the shell around it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "config/app_context.h"
#include "model/result.h"
#include "src/shell/dialog_answers.h"
#include "src/shell/event_channel.h"
#include "src/shell/main_window.h"
#include "src/shell/operation_table.h"

namespace fenro {

// What the window's operations reach.  Main thread only, except `events`.
struct WindowEnv {
  WindowEnv(MainWindow& main, std::shared_ptr<EventChannel> events, const AppConfiguration& configuration)
      : main(main), events(std::move(events)), configuration(configuration) {}
  MainWindow& main;
  std::shared_ptr<EventChannel> events;
  const AppConfiguration& configuration;  // the shell plugin's settings, the product name
  bool automation = false;                // the event burst seam answers only then
  // Scripted answers stand in for the user's (automation mode with FENRO_DIALOG_ANSWERS).
  std::unique_ptr<DialogAnswers> scripted_dialogs;
  // Event listeners registered through "plugin:event|listen" (id -> event name).
  std::map<std::uint64_t, std::string> listeners;
  std::uint64_t next_listener = 1;
};

// "window", "webview", "event" and "shell" open.  `env` must outlive the table.
void add_window_operations(OperationTable& table, WindowEnv& env);

// "dialog": open, save, message, ask, confirm; each answers when the user closes its dialog.
void add_dialog_operations(OperationTable& table, WindowEnv& env);

// Opens the address with the system's default handler when the shell plugin may open it:
//   "opening addresses is not allowed by the configuration"
//   "address not allowed to open: {}" (it does not match the open pattern)
//   "failed to open {}: {}" (the system's error)
Status open_with_system(const AppConfiguration& configuration, std::string_view address);

}  // namespace fenro
