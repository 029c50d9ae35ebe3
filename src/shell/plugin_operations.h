#pragma once
// One entry per plugin: runs `operation` of the call, answering "Command {} not found" for an
// operation the plugin does not have. plugins.h describes every operation's arguments and answers.

#include <string>
#include <string_view>

#include "model/result.h"
#include "src/shell/plugin_args.h"
#include "src/shell/plugins.h"

namespace fenro {

Result<std::string> run_fs_operation(const PluginEnv& env, const PluginCall& call, std::string_view operation);
Result<std::string> run_store_operation(const PluginEnv& env, const PluginCall& call, std::string_view operation);
Result<std::string> run_path_operation(const PluginEnv& env, const PluginCall& call, std::string_view operation);
Result<std::string> run_os_operation(const PluginCall& call, std::string_view operation);
Result<std::string> run_app_operation(const PluginEnv& env, const PluginCall& call, std::string_view operation);
Result<std::string> run_process_operation(const PluginEnv& env, const PluginCall& call, std::string_view operation);
Result<std::string> run_image_operation(const PluginEnv& env, const PluginCall& call, std::string_view operation);
// http, tray and menu: the operations that cannot work here, with their reasons.
Result<std::string> run_http_operation(const PluginCall& call, std::string_view operation);
Result<std::string> run_tray_operation(std::string_view operation);
Result<std::string> run_menu_operation(std::string_view operation);

}  // namespace fenro
