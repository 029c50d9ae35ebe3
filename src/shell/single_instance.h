#pragma once
// One window per data folder on the desktop: the launcher that holds the folder answers to the
// application's id on the session bus (a GtkApplication, the desktop's usual way), and a later
// start on the same folder asks it to bring its window to the front instead of opening a second.

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "src/shell/scoped_gobject.h"

namespace fenro {

// Registers this process as `application_id` on the session bus while it lives, so that another
// start can reach it; `present` runs on the main thread (from the GTK event loop) whenever one
// asks.  Without a session bus, or when another process already answers to the id (a launcher of
// another data folder), nothing is registered and the window simply runs on its own.
class RunningInstance {
 public:
  RunningInstance(const std::string& application_id, std::function<void()> present);
  ~RunningInstance();
  RunningInstance(const RunningInstance&) = delete;
  RunningInstance& operator=(const RunningInstance&) = delete;

 private:
  static void on_activate(GApplication* application, gpointer self);

  ScopedGObject<GtkApplication> application_;
  std::function<void()> present_;
};

// Asks the launcher that answers to `application_id` on the session bus to bring its window to
// the front, when it is process `holder_pid` (the holder of this data folder; 0 when unknown) and
// the call reaches it.  False when there is no session bus, nobody answers to the id, or another
// process does.
bool present_running_window(const std::string& application_id, int holder_pid);

// Brings a window to the front for another start of the launcher: shown, restored when
// minimised, raised and focused.  Nothing when `window` is null (it has closed).
void present_window(GtkWidget* window);

// The object path a GApplication exports for `application_id`: "/" + the id with "." as "/" and
// "-" as "_" ("dev.orlimet.fenroclient" -> "/dev/orlimet/fenroclient").
std::string application_object_path(const std::string& application_id);

}  // namespace fenro
