// The "dialog" plugin: file open and save through the desktop's native file chooser, and
// message, ask and confirm dialogs.  Every dialog is shown without blocking the event loop and
// answers its call when the user closes it.  In automation mode with FENRO_DIALOG_ANSWERS set,
// the scripted answers stand in for the user and no dialog is shown.
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "src/shell/call_router.h"
#include "src/shell/window_operations.h"

namespace fenro {

namespace {

// Returns a reference in both cases, so the fallback is a static empty object that outlives the
// call. "options" that is missing or not an object reads as no options.
const json::Value& options_of(const json::Value& args) {
  static const json::Value none = json::Object{};
  const json::Value* options = args.find("options");
  return options && options->is_object() ? *options : none;
}

// A value of another type counts as missing, so a number given for a title yields the fallback.
std::string text_or(const json::Value& object, std::string_view key, std::string fallback) {
  const json::Value* value = object.find(key);
  return value && value->is_string() ? value->as_string() : fallback;
}

// Only a JSON true counts; a missing key, 1 or "true" reads as false.
bool flag(const json::Value& object, std::string_view key) {
  const json::Value* value = object.find(key);
  return value && value->is_bool() && value->as_bool();
}

// ---- scripted answers --------------------------------------------------------------

void answer_scripted(WindowEnv& env, std::string_view op, const json::Value& args, const CallReply& reply) {
  // The line is used up here, before it is checked against the operation, so an answer of the
  // wrong kind is not offered to the next dialog.
  Result<json::Value> next = env.scripted_dialogs->next();
  if (!next) return reply({false, next.error()});
  json::Value value = std::move(next).value();
  if (op == "ask" || op == "confirm") {
    if (!value.is_bool())
      return reply({false, "scripted answer for dialog " + std::string(op) + " must be true or false"});
    return answer(reply, value);
  }
  if (op == "message") return reply({true, "null"});
  // Matches the real dialogs, where "multiple" has no effect on save.
  bool many = op == "open" && flag(options_of(args), "multiple");
  if (value.is_null()) return answer(reply, nullptr);
  // With "multiple" set, a lone "/a" is answered as ["/a"], the shape on_file_response gives for a
  // single chosen file.
  if (value.is_string()) return many ? answer(reply, json::Array{value}) : answer(reply, value);
  if (value.is_array() && many) return answer(reply, value);
  reply({false, "scripted answer for dialog " + std::string(op) + " must be a path text or null"});
}

// ---- file dialogs -----------------------------------------------------------------

struct FileDialog {
  // The record lives on the heap from show_file_dialog until the response, and its reference keeps
  // the chooser alive meanwhile, as nothing else here holds one.
  ScopedGObject<GtkFileChooserNative> chooser;
  CallReply reply;
  bool many = false;
};

void on_file_response(GtkNativeDialog* native, gint response, gpointer data) {
  // Takes back the record made in show_file_dialog; leaving this function frees it and drops the
  // chooser reference.
  std::unique_ptr<FileDialog> dialog(static_cast<FileDialog*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  // Stays null for any response but accept, which is how the page learns of a cancel.
  json::Value result = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    // The caller owns both the list and each name in it, so every name is copied and freed in the
    // loop and the list after it.
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    json::Array paths;
    for (GSList* item = files; item; item = item->next) {
      paths.push_back(std::string(static_cast<char*>(item->data)));
      g_free(item->data);
    }
    g_slist_free(files);
    if (dialog->many) {
      result = std::move(paths);
    } else if (!paths.empty()) {
      result = std::move(paths.front());
    }
  }
  answer(dialog->reply, result);
}

void add_filters(GtkFileChooser* chooser, const json::Value& options) {
  const json::Value* filters = options.find("filters");
  if (!filters || !filters->is_array()) return;
  for (const json::Value& entry : filters->as_array()) {
    if (!entry.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_or(entry, "name", "").c_str());
    if (const json::Value* extensions = entry.find("extensions"); extensions && extensions->is_array()) {
      for (const json::Value& extension : extensions->as_array()) {
        // An extension comes without its dot: "zip" becomes the pattern "*.zip". Entries that are
        // not texts are skipped.
        if (extension.is_string())
          gtk_file_filter_add_pattern(filter, ("*." + extension.as_string()).c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
  }
}

void show_file_dialog(WindowEnv& env, bool save, const json::Value& options, const CallReply& reply) {
  // Saving ignores "directory", as it ignores "multiple" below.
  bool directory = !save && flag(options, "directory");
  GtkFileChooserAction action =
      save ? GTK_FILE_CHOOSER_ACTION_SAVE
           : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  std::string title =
      text_or(options, "title", save ? "Save File" : (directory ? "Open Folder" : "Open File"));
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(title.c_str(), env.main.window ? GTK_WINDOW(env.main.window) : nullptr,
                                  action, save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  bool many = !save && flag(options, "multiple");
  gtk_file_chooser_set_select_multiple(chooser, many ? TRUE : FALSE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, options);
  std::string default_path = text_or(options, "defaultPath", "");
  // An existing folder is opened as it is. For save, "/tmp/pack.zip" is split into the folder
  // "/tmp" and the suggested name "pack.zip", because the file need not exist yet; for open the
  // file itself is selected. A relative path serves only as a suggested name for save and is
  // ignored for open.
  if (!default_path.empty()) {
    if (g_path_is_absolute(default_path.c_str())) {
      if (g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
      } else if (save) {
        GUnique<gchar, g_free> folder(g_path_get_dirname(default_path.c_str()));
        GUnique<gchar, g_free> name(g_path_get_basename(default_path.c_str()));
        gtk_file_chooser_set_current_folder(chooser, folder.get());
        gtk_file_chooser_set_current_name(chooser, name.get());
      } else {
        gtk_file_chooser_set_filename(chooser, default_path.c_str());
      }
    } else if (save) {
      gtk_file_chooser_set_current_name(chooser, default_path.c_str());
    }
  }
  // Ownership of the new chooser moves into the record, and on_file_response deletes the record,
  // so neither is released here.
  auto* dialog = new FileDialog{TakeGObject(native), reply, many};
  g_signal_connect(native, "response", G_CALLBACK(on_file_response), dialog);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

// ---- message dialogs ---------------------------------------------------------------

struct MessageDialog {
  CallReply reply;
  // True for ask and confirm, which answer true or false; message answers null whichever way it is
  // closed.
  bool question = false;
};

// Only the OK and Yes buttons count as agreement: closing the window sends a different response
// and so answers false.
void on_message_response(GtkDialog* widget, gint response, gpointer data) {
  std::unique_ptr<MessageDialog> dialog(static_cast<MessageDialog*>(data));
  if (dialog->question) {
    answer(dialog->reply, response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
  } else {
    dialog->reply({true, "null"});
  }
  // GTK leaves a dialog on screen after its response, so it has to be destroyed here.
  gtk_widget_destroy(GTK_WIDGET(widget));
}

// The message dialogs read their fields from the arguments directly, not from "options" as the
// file dialogs do. An unknown kind shows as info.
GtkMessageType message_type(const json::Value& args) {
  std::string kind = text_or(args, "kind", "info");
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

void show_message_dialog(WindowEnv& env, std::string_view op, const json::Value& args,
                         const CallReply& reply) {
  // "kind" matters only for message; ask and confirm use the question type.
  GtkMessageType type = op == "message" ? message_type(args) : GTK_MESSAGE_QUESTION;
  // The text goes in as an argument to "%s", so a percent sign in it is shown as written and not
  // taken as a format.
  GtkWidget* widget = gtk_message_dialog_new(env.main.window ? GTK_WINDOW(env.main.window) : nullptr,
                                             GTK_DIALOG_DESTROY_WITH_PARENT, type, GTK_BUTTONS_NONE, "%s",
                                             text_or(args, "message", "").c_str());
  std::string title = text_or(args, "title", env.configuration.product_name);
  gtk_window_set_title(GTK_WINDOW(widget), title.c_str());
  gtk_window_set_modal(GTK_WINDOW(widget), TRUE);
  GtkDialog* dialog = GTK_DIALOG(widget);
  // The agreeing button is added last and made the default, so Enter chooses it. An underscore in
  // a label marks the key that works with Alt.
  if (op == "ask") {
    gtk_dialog_add_button(dialog, text_or(args, "noLabel", "_No").c_str(), GTK_RESPONSE_NO);
    gtk_dialog_add_button(dialog, text_or(args, "yesLabel", "_Yes").c_str(), GTK_RESPONSE_YES);
    gtk_dialog_set_default_response(dialog, GTK_RESPONSE_YES);
  } else if (op == "confirm") {
    gtk_dialog_add_button(dialog, text_or(args, "cancelLabel", "_Cancel").c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(dialog, text_or(args, "okLabel", "_OK").c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
  } else {
    gtk_dialog_add_button(dialog, text_or(args, "okLabel", "_OK").c_str(), GTK_RESPONSE_OK);
  }
  auto* data = new MessageDialog{reply, op != "message"};
  g_signal_connect(widget, "response", G_CALLBACK(on_message_response), data);
  gtk_widget_show_all(widget);
}

}  // namespace

void add_dialog_operations(OperationTable& table, WindowEnv& env) {
  // The views point at string literals, so the copy held by each handler stays valid after the
  // loop. `env` is held by reference and must outlive the table's handlers.
  for (std::string_view operation : {"open", "save", "message", "ask", "confirm"}) {
    table.add("dialog", operation, [&env, operation](const PluginCall& call, const CallReply& reply) {
      // Looked up at each call, not when the operations are added, so scripted answers may be set
      // in `env` afterwards.
      if (env.scripted_dialogs) {
        answer_scripted(env, operation, call.args, reply);
      } else if (operation == "open" || operation == "save") {
        show_file_dialog(env, operation == "save", options_of(call.args), reply);
      } else {
        show_message_dialog(env, operation, call.args, reply);
      }
    });
  }
}

}  // namespace fenro
