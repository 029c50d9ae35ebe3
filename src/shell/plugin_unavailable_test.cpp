// The plugins that refuse: http (no address in scope), tray and menu (not on this desktop), and
// names no plugin has.

#include <gtest/gtest.h>

#include <string>

#include "tests/testing/shell/plugin_testing.h"

namespace fenro {
namespace {

using testing::PluginTest;

class UnavailablePluginTest : public PluginTest {};

TEST_F(UnavailablePluginTest, EveryFetchIsRefusedWithItsAddress) {
  EXPECT_EQ(fails("http", "fetch",
                  {{"clientConfig", json::Object{{"url", "https://example.com/x"}, {"method", "GET"}}}}),
            "url not allowed on the configured scope: https://example.com/x");
  EXPECT_EQ(fails("http", "fetch", {{"url", "http://127.0.0.1:1/"}}),
            "url not allowed on the configured scope: http://127.0.0.1:1/");
  EXPECT_EQ(fails("http", "fetch"),
            "invalid args `url` for command `plugin:http|fetch`: command plugin:http|fetch missing required "
            "key url");
  for (const char* op : {"fetch_send", "fetch_read_body", "fetch_cancel", "fetch_cancel_body"}) {
    SCOPED_TRACE(op);
    EXPECT_EQ(
        fails("http", op, {{"rid", 4}}),
        "request 4 not found: no request can be started, every address is outside the configured scope");
  }
  EXPECT_EQ(fails("http", "get"), "Command get not found");
}

TEST_F(UnavailablePluginTest, TrayAndMenuOperationsSayWhyTheyCannotWork) {
  const std::string tray =
      "tray icons are not available on this desktop: GTK 3 has no system tray that the shell can "
      "put an icon in";
  const std::string menu =
      "menus are not available on this desktop: the window is frameless with no menu bar and "
      "GTK 3 has no application menu";
  for (const char* op :
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}) {
    SCOPED_TRACE(op);
    EXPECT_EQ(fails("tray", op), tray);
  }
  for (const char* op : {"append",
                         "create_default",
                         "get",
                         "insert",
                         "is_checked",
                         "is_enabled",
                         "items",
                         "new",
                         "popup",
                         "prepend",
                         "remove",
                         "remove_at",
                         "set_accelerator",
                         "set_as_app_menu",
                         "set_as_help_menu_for_nsapp",
                         "set_as_window_menu",
                         "set_as_windows_menu_for_nsapp",
                         "set_checked",
                         "set_enabled",
                         "set_icon",
                         "set_text",
                         "text"}) {
    SCOPED_TRACE(op);
    EXPECT_EQ(fails("menu", op), menu);
  }
  EXPECT_EQ(fails("tray", "blink"), "Command blink not found");
  EXPECT_EQ(fails("menu", "set_title"), "Command set_title not found");
}

TEST_F(UnavailablePluginTest, UnknownOperationsAndPluginsAreNotFound) {
  EXPECT_EQ(fails("resources", "open"), "Command open not found");
  EXPECT_EQ(fails("clipboard", "read_text"), "Command read_text not found");
  EXPECT_EQ(fails("fs", ""), "Command  not found");
}

TEST_F(UnavailablePluginTest, ArgumentsThatAreNoObjectReadAsMissingKeys) {
  EXPECT_EQ(run("fs", "exists", json::Value("text")).error(),
            "invalid args `path` for command `plugin:fs|exists`: command plugin:fs|exists missing required "
            "key path");
}

}  // namespace
}  // namespace fenro
