/*
 * Checks the generated scripts as plain text, without running them in a browser. Exact comparisons
 * pin the quoting of event batches and the output without dialogs; the other checks look for
 * fragments that must be present or absent for each plugin switch.
 */
#include "src/shell/page_scripts.h"

#include <gtest/gtest.h>

#include <string>

#include "src/shell/page_server.h"

namespace fenro {
namespace {

TEST(PageScripts, EndpointsScriptCarriesTheFourAddressesAsJson) {
  Endpoints endpoints;
  // The quotes in this address must come out escaped, or they would end the JSON string early. The
  // other three fields keep their defaults, which the checks below pin.
  endpoints.avatar = "http://127.0.0.1:1/\"quoted\"";
  std::string script = endpoints_script(endpoints);
  EXPECT_NE(script.find("\"avatar\":\"http://127.0.0.1:1/\\\"quoted\\\"\""), std::string::npos) << script;
  EXPECT_NE(script.find("\"modrinth_api\":\"https://api.modrinth.com\""), std::string::npos);
  EXPECT_NE(script.find("\"fonts\":\"https://fonts.googleapis.com\""), std::string::npos);
  EXPECT_NE(script.find("\"font_files\":\"https://fonts.gstatic.com\""), std::string::npos);
  EXPECT_TRUE(script.starts_with("Object.defineProperty(window, \"__FENRO_ENDPOINTS__\""));
}

TEST(PageScripts, EventBatchesAreOneCallWithQuotedTexts) {
  EXPECT_EQ(deliver_events_script({"{\"a\":1}", "x\"y"}),
            "window.__fenroDeliverEvents([\"{\\\"a\\\":1}\",\"x\\\"y\"]);");
  EXPECT_EQ(deliver_events_script({}), "window.__fenroDeliverEvents([]);");
}

TEST(PageScripts, PluginScriptsFollowTheRegisteredPlugins) {
  std::string with_shell = bridge_script(true);
  std::string without_shell = bridge_script(false);
  // Calls, events and the drag region must work with or without the shell plugin, and both
  // variants must end with the closure's closing line.
  for (const std::string* script : {&with_shell, &without_shell}) {
    EXPECT_NE(script->find("\"fenro:call\""), std::string::npos);
    EXPECT_NE(script->find("window.__fenroDeliverEvents"), std::string::npos);
    EXPECT_NE(script->find("data-drag-region"), std::string::npos);
    EXPECT_TRUE(script->ends_with("})();\n"));
  }
  EXPECT_NE(with_shell.find("plugin:shell|open"), std::string::npos);
  EXPECT_EQ(without_shell.find("plugin:shell|open"), std::string::npos);

  std::string with_dialogs = page_world_script("E;", true);
  EXPECT_TRUE(with_dialogs.starts_with("E;"));
  EXPECT_NE(with_dialogs.find("window.alert"), std::string::npos);
  EXPECT_NE(with_dialogs.find("plugin:dialog|confirm"), std::string::npos);
  // Without dialogs the endpoints script must come back unchanged, leaving the browser's own alert
  // and confirm in place.
  EXPECT_EQ(page_world_script("E;", false), "E;");
}

}  // namespace
}  // namespace fenro
