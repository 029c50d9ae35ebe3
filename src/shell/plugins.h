#pragma once
// The page's plugin operations that need no window. Each plugin adds its operations to the shell's
// operation table (operation_table.h); the shell checks a call against the permission table first
// and runs a passing "plugin:<plugin>|<operation>" call through the table.
//
// Every answer is the compact JSON of the result, or an error text. Texts common to all plugins:
//   "Command {} not found"                          the plugin has no such operation (the operation name)
//   "invalid args `{key}` for command `{name}`: {reason}"   an argument is missing or of the wrong kind;
//       {name} is the full "plugin:<plugin>|<operation>"; {reason} is "command {name} missing required
//       key {key}" or the JSON reader's text
//   "resource {} not found"                         no open resource has that id
//   "resource {} is not {kind}"                     the id names another kind of resource
//   "Command {name} failed unexpectedly: {what}"    an operation threw (out of memory); logged too
// Arguments are one JSON object; the keys each operation reads are listed below. Byte data travels
// as arrays of numbers 0..255. A resource id ("rid") is a number handed out by the operation that
// opened the resource; "plugin:resources|close" {"rid"} closes any of them.
//
// fs: every path must be absolute and lie inside the file-system scope: a path must match an allow
// entry and no deny entry, matched after ".." parts are folded and every symbolic link that exists
// on the way has been followed (both the folded and the followed form must match); the operation
// then opens the folded path from the scope's root one name at a time, following a link only while
// it stays below that root, so what it touches is what was checked (plugin_fs_scope.h). Otherwise,
// and when a link takes a checked name before the operation opens it, "forbidden path: {}" with the
// path as the page gave it. Entries are "$APPDATA" (the folder itself) or "$APPDATA/**" (anything
// below it); "$APPDATA" is PluginEnv::app_data_dir. lstat, remove, rename and mkdir take a link at the
// end as itself, the others where it leads; either way that place must lie in the scope.
//   exists {path} -> bool
//   stat {path}, lstat {path} -> FileInfo; fstat {rid} -> FileInfo
//       FileInfo = {"isFile","isDirectory","isSymlink": bool, "size": bytes, "mtime","atime": ms since
//                   1970, "mode": the permission bits, "readonly": bool}
//   mkdir {path, options?: {recursive?: bool}} -> null
//   read_dir {path} -> [{"name","isFile","isDirectory","isSymlink"}] sorted by name
//   read_file {path} -> bytes;  read_text_file {path} -> text ("file is not valid UTF-8: {path}")
//   read_text_file_lines {path} -> rid of a line reader
//   read_text_file_lines_next {rid} -> {"line": text without its line end, or null at the end, "done": bool}
//   write_file {path, data: bytes, options?: {append?, create?: bool (default true)}} -> null
//   write_text_file {path, data: text, options?: {append?, create?}} -> null
//   create {path} -> rid (created or emptied, open for reading and writing)
//   open {path, options?: {read?, write?, append?, truncate?, create?, createNew?: bool}} -> rid
//       (read alone when none is set); truncate, create or createNew without write or append:
//       "failed to open file {path}: truncate, create and createNew need write or append"
//   read {rid, len} -> bytes (fewer at the end, none past it)
//   write {rid, data: bytes} -> number of bytes written
//   seek {rid, offset: integer, whence: 0 start | 1 current | 2 end} -> the new position
//   ftruncate {rid, len?: 0}, truncate {path, len?: 0} -> null
//   remove {path, options?: {recursive?: bool}} -> null
//   rename {oldPath, newPath}, copy_file {fromPath, toPath} -> null (both paths in scope)
//   watch {paths: [text], options?: {recursive?: bool}} -> rid; every change then comes as the event
//       "fs-watch" with {"rid", "kind": "create" | "remove" | "modify" | "attributes" | "rename-from" |
//       "rename-to" | "overflow" (changes were dropped; path "") | "ended" (the last: the path no longer
//       leads to what was watched, plugin_fs_watch.h), "path" (below the scope's folder, with the links
//       on the way followed)}; recursive also watches every folder below (and folders made later), never
//       through a link. Without PluginEnv::events: "file watching needs the shell's event channel, and
//       this window has none". unwatch {rid} -> null (stops it; so does resources close).
//   System errors read "{what} {path}: {system text} (os error N)", e.g.
//   "failed to open file /x/y: No such file or directory (os error 2)".
//   Only regular files are opened to be read or written, and only folders to be listed (read_dir), so
//   no operation waits on what another program does: a FIFO, a device or a socket is refused without
//   being read or written, "{what} {path}: not a regular file but a FIFO" (or "a character device",
//   "a block device", "a socket"); a folder where a file is asked for, "{what} {path}: Is a directory
//   (os error 21)"; anything but a folder given to read_dir, "failed to read directory {path}: Not a
//   directory (os error 20)".  {what} is "failed to read file" (read_file, read_text_file), "failed to
//   open file" (write_file, write_text_file, create, open, read_text_file_lines) or "failed to
//   truncate" (truncate); copy_file answers "failed to copy {from} to {to}: {path} is not a regular
//   file but a FIFO" with the path that is one.
//   One read takes at most kMaxPageReadBytes (16777216 bytes): a larger file, "failed to read file
//   {path}: larger than 16777216 bytes"; a longer line, "failed to read file {path}: a line is longer
//   than 16777216 bytes"; a larger len, "invalid args `len` for command `plugin:fs|read`: at most
//   16777216 bytes at once".
// http: fetch {clientConfig: {url}} or {url} -> "url not allowed on the configured scope: {}" (the
//   address); fetch_send, fetch_read_body, fetch_cancel, fetch_cancel_body {rid} -> "request {} not
//   found: no request can be started, every address is outside the configured scope".
// store: a key-value store per JSON file; the file is pretty JSON written atomically on save.
//   load {path, options?: {defaults?: object}} -> rid (a relative path is under $APPDATA; the fs scope
//       applies; the same file loaded twice answers the same rid). A file that is not a JSON object:
//       "failed to load store {path}: {reason}" and the file is left as it is.
//   get_store {path} -> the rid of a loaded store or null
//   set {rid, key, value} -> null; get {rid, key} -> [value or null, exists: bool]; has {rid, key} -> bool
//   delete {rid, key} -> whether it existed; clear {rid} -> null (empty); reset {rid} -> null (defaults)
//   keys, values, entries ([[key, value]]), length {rid} -> in key order
//   save {rid} -> null ("failed to save store {path}: {reason}"); reload {rid} -> null (the file again)
//   A store's file is read as the fs operations read one: "failed to load store {path}: not a regular
//   file but a FIFO" (or another kind), "failed to load store {path}: larger than 16777216 bytes".
// os: arch (the machine, e.g. "x86_64"), exe_extension "", family "unix", locale (BCP 47 from
//   LC_ALL, LC_MESSAGES, LANG; null for none, "C" or "POSIX"), os_type "linux", platform "linux",
//   version (the kernel release)
// path: basename {path, ext?} (ext removed when it ends the name), dirname {path}, extname {path}
//   ("" for none), is_absolute {path}, join {paths: [text]}, normalize {path}, resolve {paths: [text]}
//   (against the current folder), resolve_directory {directory, path?} with directory one of
//   "AppData", "AppLocalData", "AppConfig", "AppCache", "AppLog", "Data", "LocalData", "Config",
//   "Cache", "State", "Home", "Temp", "Runtime" (else "unknown base directory: {}";
//   "base directory {} is not set" when its variable is missing). dirname of "/" or a bare name:
//   "path {} has no parent"; basename of "/": "path {} has no base name".
// app: name "FenroClient", version "0.1.0", identifier "dev.orlimet.fenroclient", shell_version (the
//   shell's own version, "0.1.0": the shell is part of the program), bundle_type null (not installed
//   from a bundle); register_listener {event, handler: number} -> null; remove_listener {event,
//   channelId} -> null or "listener {channelId} is not registered for event {event}" (no application
//   event happens on this desktop, so a listener is only held).
// process: exit {code?: 0} and restart -> env.exit / env.restart; "process {} is not available in this
//   window" when the shell set no callback.
// resources: close {rid} -> null.
// image: new {rgba: bytes, width, height} -> rid ("image data has {} bytes, {}x{} needs {}");
//   from_bytes {bytes} and from_path {path: fs scope} -> rid (PNG, JPEG, ICO, ... through gdk-pixbuf;
//   "failed to decode image: {}"); rgba {rid} -> bytes (4 a pixel, rows top to bottom); size {rid} ->
//   {"width","height"}.  from_path reads the file as fs read_file does, with its texts ("failed to
//   read file {path}: not a regular file but a FIFO", "...: larger than 16777216 bytes").
// tray: every granted operation -> "tray icons are not available on this desktop: GTK 3 has no
//   system tray that the shell can put an icon in".
// menu: every granted operation -> "menus are not available on this desktop: the window is frameless
//   with no menu bar and GTK 3 has no application menu".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/event_sink.h"
#include "model/json.h"
#include "model/result.h"
#include "src/shell/operation_table.h"

namespace fenro {

// The resources the page holds open (files, line readers, stores, images) and its registered
// listeners. The shell keeps one for the window's lifetime; safe to use from several threads.
class PluginState;
std::shared_ptr<PluginState> make_plugin_state();

struct PluginEnv {
  std::string identifier;              // the application's, from its context
  std::string version;                 // the program's, from its context
  std::filesystem::path app_data_dir;  // $APPDATA = XDG_DATA_HOME/<identifier>
  std::function<void(int)> exit;       // set by the shell
  std::function<void()> restart;       // set by the shell
  EventSink events;                    // set by the shell: fs watchers report through it (any thread)
  // The file-system scope's entries ("$APPDATA" and "$APPDATA/**" allowed, nothing denied).
  std::vector<std::string> fs_allow = {"$APPDATA", "$APPDATA/**"};
  std::vector<std::string> fs_deny;
  std::shared_ptr<PluginState> state = make_plugin_state();
};

// The most one read of the page's takes from a file (read_file, read_text_file, a line of
// read_text_file_lines, read's len, a store's file, image from_path): whatever the page writes in
// one call (kMaxCallBytes) reads back whole, and so do the files it keeps (stores, profile icons of
// at most 1 MiB), while a file that would swamp the window's thread, or a device that never ends,
// is refused.
inline constexpr std::uint64_t kMaxPageReadBytes = 16 * 1024 * 1024;

// $XDG_DATA_HOME (else ~/.local/share) + "/" + identifier.
std::filesystem::path default_app_data_dir(std::string_view identifier);

// Adds the operations of every window-free plugin (fs, store, path, os, app, process, image, http,
// tray, menu, resources); each answers at once with the compact JSON of its result or its error
// text.  `env` must outlive the table.
void add_plugin_operations(OperationTable& table, const PluginEnv& env);

}  // namespace fenro
