#pragma once
// The page's two launch commands: launch_game (the whole launch of one
// profile) and detect_java (the Java runtimes found on this machine).

#include "src/core/dispatch.h"
#include "src/minecraft/launch_pipeline.h"

namespace fenro {

void register_launch_commands(CommandTable& table, LaunchEnvironment environment = {});

}  // namespace fenro
