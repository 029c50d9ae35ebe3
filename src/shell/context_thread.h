#pragma once
// The thread that builds the application context: named, with an 8 MiB stack (far above the
// platform's default), while the calling thread waits for it.

#include <cstddef>
#include <functional>
#include <string_view>

#include "model/result.h"

namespace fenro {

// 32 characters; the kernel keeps the first 15 ("fenro-generated").
inline constexpr std::string_view kContextThreadName = "fenro-generated-context-creation";
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Runs `work` on that thread and returns when it has finished.  Error when the thread cannot be
// created: "unable to create thread with 8MiB stack: {}" with the system's error text.
Status run_on_context_thread(const std::function<void()>& work);

}  // namespace fenro
