// The program's entry point: the desktop shell with its plugins, the back end's
// setup hook and command handler, the application context built on a thread of
// its own, and the window's event loop.
//
// One launcher per data folder: a start while another launcher holds the folder
// brings that one's window to the front (over the session bus) and ends with 0;
// where it cannot (no session bus), it says so on standard error and ends with 0.
// A start that cannot lock the folder at all says so (standard error and the log)
// and ends with 0 likewise, rather than risk a second launcher on it.
//
// Exit status: 0 when the window closes (or the code the page's process plugin
// asked for); 101 after a fatal start-up failure, with its message on standard
// error.  Flags: --automation (the web view is driven by WebKitWebDriver; see
// src/shell/shell.h for the test seams it enables).  Test seams of start-up:
//   FENRO_TEST_FAIL_CONTEXT=1   building the context fails (exit 101, no window);
//   FENRO_TEST_FAIL_SETUP=1     the setup hook fails ("Failed to setup app: ...", exit 101);
//   FENRO_TEST_SETUP_GATE=file  (--automation only) the setup hook first runs the event loop
//                               until the file exists, so the page's first calls come before it.
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_context.h"
#include "src/app/application.h"
#include "src/core/launcher_version.h"
#include "src/platform/data_dir.h"
#include "src/platform/folder_lock.h"
#include "src/platform/log.h"
#include "src/shell/context_thread.h"
#include "src/shell/shell.h"
#include "src/shell/single_instance.h"

namespace {

using namespace fenro;

constexpr int kFatalExit = 101;

bool env_is(const char* name, std::string_view value) {
  const char* set = std::getenv(name);
  return set && std::string_view(set) == value;
}

// Runs the event loop (the window, the page and its calls) until `file` exists.
void run_event_loop_until_exists(const std::filesystem::path& file) {
  guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  std::error_code error;
  while (!std::filesystem::exists(file, error)) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
}

struct ContextJob {
  AssetTable assets;
  std::optional<AppContext> context;
  std::string error;
};

// Builds the context on its own named thread with an 8 MiB stack while this thread waits.
// A thread that cannot be created, or a context that fails to build, ends the process (101).
AppContext generate_context_on_thread(AssetTable assets) {
  ContextJob job{assets, std::nullopt, {}};
  Status started = run_on_context_thread([&job] {
    try {
      if (env_is("FENRO_TEST_FAIL_CONTEXT", "1")) {
        job.error = "FENRO_TEST_FAIL_CONTEXT is set";
        return;
      }
      job.context = generate_app_context(job.assets);
    } catch (const std::exception& e) {
      job.error = e.what();
    }
  });
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().c_str());
    std::exit(kFatalExit);
  }
  if (!job.context) {
    std::fprintf(stderr, "the generated application context failed during its creation: %s\n",
                 job.error.c_str());
    std::fflush(stderr);
    std::_Exit(kFatalExit);
  }
  return std::move(*job.context);
}

// Runs the application; the error is the message of a fatal failure.
Result<ShellOutcome> run_application(bool automation) {
  // Taken before anything else touches the data folder, held until the process ends.
  const std::filesystem::path data_dir = default_data_dir();
  auto taken = lock_folder(data_dir);
  AppContext context = generate_context_on_thread(embedded_asset_table());
  // The shell answers the page with these; the back end's own are the ones that count (the
  // update check, the log folder), so the page never reports other values than they use.
  context.configuration.version = std::string(launcher_version());
  context.configuration.identifier = kApplicationIdentifier;
  if (!taken) {
    // Without the lock nothing tells whether another launcher works on the folder, and two at once
    // lose what each writes: this start ends here, bringing forward the one the lock file names.
    init_logging(default_log_dir(kApplicationIdentifier));
    logger("shell")->error("The data folder {} cannot be locked ({}); this start ends here",
                           data_dir.string(), taken.error());
    std::fprintf(stderr, "FenroClient cannot lock the data folder %s (%s); this start ends here\n",
                 data_dir.c_str(), taken.error().c_str());
    if (const int holder = folder_lock_holder(data_dir); holder > 0) {
      (void)present_running_window(context.configuration.identifier, holder);
    }
    return ShellOutcome{};
  }
  if (!*taken) {
    // Another launcher holds the folder: this start ends here, with nothing of the folder touched.
    const int holder = folder_lock_holder(data_dir);
    if (!present_running_window(context.configuration.identifier, holder)) {
      const std::string process = holder > 0 ? " (process " + std::to_string(holder) + ")" : "";
      std::fprintf(stderr, "FenroClient is already running with the data folder %s%s; this start ends here\n",
                   data_dir.c_str(), process.c_str());
    }
    return ShellOutcome{};
  }
  auto folder_lock = std::make_shared<FolderLock>(std::move(**taken));

  ShellHooks hooks;
  hooks.plugins = {"shell", "fs", "http", "store", "os", "process", "dialog"};

  // The back end lives as long as the application; it is made by the setup hook.
  auto backend = std::make_shared<std::unique_ptr<Backend>>();
  hooks.setup = [backend, automation, folder_lock](EventSink events) -> Status {
    if (const char* gate = std::getenv("FENRO_TEST_SETUP_GATE"); automation && gate && *gate) {
      run_event_loop_until_exists(gate);
    }
    if (env_is("FENRO_TEST_FAIL_SETUP", "1")) return err("FENRO_TEST_FAIL_SETUP is set");
    try {
      BackendOptions options = application_options(std::move(events));
      options.folder_lock = folder_lock;
      *backend = std::make_unique<Backend>(std::move(options));
    } catch (const std::exception& e) {
      return err(e.what());
    }
    return {};
  };
  hooks.dispatch = [backend](std::string name, json::Value args, AnswerFn answer) {
    (*backend)->call_value_async(std::move(name), std::move(args), std::move(answer));
  };

  ShellOptions options;
  options.automation = automation;
  auto outcome = run_shell(std::move(context), std::move(hooks), options);
  backend->reset();  // waits for running commands; their answers go nowhere now
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") automation = true;
  }
  Result<ShellOutcome> outcome = run_application(automation);
  if (!outcome) {
    std::fprintf(stderr, "%s\n", outcome.error().c_str());
    return kFatalExit;
  }
  if (outcome->restart) {
    std::fflush(nullptr);
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "failed to restart the application: %s\n", std::strerror(errno));
    return kFatalExit;
  }
  return outcome->exit_code;
}
