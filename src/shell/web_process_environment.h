#pragma once
// What WebKit's helper processes find in their environment.  WebKit starts its web and
// network processes with this process's environment, and JavaScriptCore reads its options
// from "JSC_" variables there, so this is the one place to tune the engine that runs the page.

namespace fenro {

// The variables the page's engine is started with, each set only where the environment does
// not already name it (so a developer can still ask for another value):
//   JSC_useJIT=false  the page runs in JavaScriptCore's interpreter.  The page is a small
//                     interface; without the just-in-time compilers its web process holds
//                     about 10 MiB less (keeping only the baseline compiler saves 6), and its
//                     first paint is the same within what bench/startup can tell apart.
inline constexpr const char* kJitVariable = "JSC_useJIT";
inline constexpr const char* kJitValue = "false";

// Call once, first thing in main: setenv is only safe while no other thread runs.
void prepare_web_process_environment();

}  // namespace fenro
